#pragma once
// What the task-logic tests share: a task table over the fake engine, an in-memory window, a
// recording converter and, when a test asks for it, a real (empty) store file in a scratch directory.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/fake_engine.h"
#include "engine/task_records.h"
#include "platform/code_page.h"
#include "store/task_store.h"
#include "tasks/memory_task_window.h"
#include "tasks/task_table.h"
#include "testsupport/scratch_dir.h"

namespace morvalin::test {

class RecordingConverter : public FlvConverter {
 public:
  void ConvertFlvDownload(std::string_view flv_path) override { paths.emplace_back(flv_path); }
  std::vector<std::string> paths;
};

// Writes a new empty store file `directory`/Data.mdb (replacing one) and returns its path.
std::string MakeEmptyStore(const std::filesystem::path& directory);

// Ticks the table as its timer does (every `period`) until `done` holds or a generous deadline passes,
// letting the application's events run between ticks; whether `done` held.
bool PollUntil(TaskTable& table, const std::function<bool()>& done,
               std::chrono::milliseconds period = std::chrono::milliseconds(100));

// A task table with everything it refers to, over an engine of type `Engine` made from `engine_args`:
// for a test that starts the program again on a store, or drives a real engine.
template <class Engine>
struct TaskTableParts {
  template <class... EngineArgs>
  explicit TaskTableParts(TaskStore& store, EngineArgs&&... engine_args)
      : engine(std::forward<EngineArgs>(engine_args)...),
        table(engine, param, info, handles, store, window, converter) {}

  Engine engine;
  TaskParamBlock param;
  TaskInfoBlock info;
  TaskHandleList handles;
  MemoryTaskWindow window;
  RecordingConverter converter;
  TaskTable table;
};

class TaskTableTest : public ::testing::Test {
 protected:
  TaskTableTest();

  // Opens a new empty store (without it every record set stays closed).
  void OpenStore();
  // What the batch worker does for one resolved item (CreateResolvedTask), with UTF-8 texts.
  void CreateTask(const std::string& url, const std::string& name, const std::string& directory,
                  const std::string& source);
  // Sets what the engine reports for the task at `position`.
  void Report(int position, std::int32_t stat, const std::string& name, std::int32_t speed = 0,
              float percent = 0, std::int64_t received = 0, std::int64_t size = 0);
  // Column texts of a download row, as UTF-8.
  std::vector<std::string> DownloadRow(int row);
  std::vector<std::string> FinishedRow(int row);
  // The 下载记录 fields of every record, as UTF-8: name and 编号.
  std::vector<std::pair<std::string, int>> PendingNames();

  ScratchDir scratch_{"morvalin-tasks"};
  FakeEngine engine_;
  TaskParamBlock param_;
  TaskInfoBlock info_;
  TaskHandleList handles_;
  TaskStore store_;
  MemoryTaskWindow window_;
  RecordingConverter converter_;
  TaskTable table_;
};

}  // namespace morvalin::test
