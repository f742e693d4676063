#pragma once
// What one run of the program holds around its task table, for the batch benchmarks: the task window in
// memory with a real poll timer, the store, the engine records and the converter.
#include <QObject>
#include <QTimer>
#include <functional>
#include <string>
#include <utility>

#include "engine/engine_binding.h"
#include "engine/task_records.h"
#include "store/task_store.h"
#include "tasks/flv_conversion.h"
#include "tasks/memory_task_window.h"
#include "tasks/task_table.h"

namespace morvalin {

// The task window in memory with the main window's poll timer: a real QTimer that the table starts at
// its first task, ticking into the table's poll.
class TimedTaskWindow : public MemoryTaskWindow {
 public:
  explicit TimedTaskWindow(std::function<void()> tick) {
    timer_.setTimerType(Qt::CoarseTimer);  // the default, as the main window's
    QObject::connect(&timer_, &QTimer::timeout, std::move(tick));
  }
  int TimerPeriod() const override { return timer_.isActive() ? timer_.interval() : 0; }
  void SetTimerPeriod(int milliseconds) override {
    if (milliseconds <= 0) {
      timer_.stop();
    } else {
      timer_.start(milliseconds);
    }
  }

 private:
  QTimer timer_;
};

// The objects one run of the program holds around its task table; `on_poll` runs after each poll.
struct ProgramRun {
  ProgramRun(DownloadEngine& engine, const std::string& store_file, const std::string& converter_file,
             std::function<void()> on_poll)
      : window([this, on_poll] {
          table.PollTasks();
          on_poll();
        }),
        converter(converter_file),
        table(engine, param_block, info_block, handles, store, window, converter) {
    store.OpenStore(store_file, std::string(kStorePassword));
  }

  TaskParamBlock param_block;
  TaskInfoBlock info_block;
  TaskHandleList handles;
  TaskStore store;
  TimedTaskWindow window;
  ProcessFlvConverter converter;
  TaskTable table;
};

}  // namespace morvalin
