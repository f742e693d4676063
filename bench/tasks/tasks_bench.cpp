// One poll tick and one restore over N tasks, for N = 100 and N = 1000:
//   tick     - PollTasks with every task downloading, on the in-memory window and on the real main
//              window (offscreen), against the bare work a tick cannot avoid: one engine query plus
//              GoToRecord and two ReadText per task;
//   restore  - RestoreSavedState of N pending and N finished records, against GoToRecord and the
//              ReadText calls of those records alone;
//   leaving  - one PollTasks in which every one of the N tasks has failed (a server that is down), so
//              that the tick removes them all, and one in which every one has finished, on the
//              in-memory window and on the real main window (offscreen), against the tick above that
//              removes nothing.
// Goals: a tick under 20 ms and a restore under 1 s at 1000 tasks, both growing linearly.
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/global_objects.h"
#include "app/main_window.h"
#include "bench/tasks/shown_main_window.h"
#include "engine/fake_engine.h"
#include "engine/task_records.h"
#include "engine_api/record_layout.h"
#include "platform/code_page.h"
#include "store/empty_store.h"
#include "store/task_store.h"
#include "tasks/memory_task_window.h"
#include "tasks/task_table.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/test_application.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace morvalin;

double MillisecondsOf(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The median of `rounds` runs.
double Median(int rounds, const std::function<double()>& run) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) times.push_back(run());
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::string Name(int i) { return Gbk("舞曲 ") + std::to_string(i) + ".mp3"; }

// A store file with `count` pending and `count` finished records, written in one transaction.
std::string StoreWith(const std::string& directory, int count) {
  const std::string path = directory + "/Data-" + std::to_string(count) + ".mdb";
  ::unlink(path.c_str());
  CreateEmptyStore(path, std::string(kStorePassword));
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_key(db, kStorePassword.data(), static_cast<int>(kStorePassword.size()));
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* pending = nullptr;
  sqlite3_prepare_v2(
      db, "INSERT INTO 下载记录 (文件完整地址, 下载文件名, 下载路径, 歌曲来源, 编号) VALUES (?, ?, ?, ?, ?)",
      -1, &pending, nullptr);
  sqlite3_stmt* finished = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO 完成下载 (文件名, 完成时间, 歌曲来源, 下载目录) VALUES (?, ?, ?, ?)",
                     -1, &finished, nullptr);
  for (int i = 0; i < count; ++i) {
    const std::string url = "http://media.sitea.example/dj/" + std::to_string(i) + ".mp3";
    const std::string name = GbkToUtf8(Name(i));
    sqlite3_bind_text(pending, 1, url.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(pending, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(pending, 3, "/home/dj/DJ舞曲/", -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(pending, 4, "sitea.example", -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(pending, 5, i + 1);
    sqlite3_step(pending);
    sqlite3_reset(pending);
    sqlite3_bind_text(finished, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(finished, 2, "2016年5月12日7时34分10秒", -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(finished, 3, "sitea.example", -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(finished, 4, "/home/dj/DJ舞曲/", -1, SQLITE_TRANSIENT);
    sqlite3_step(finished);
    sqlite3_reset(finished);
  }
  sqlite3_finalize(pending);
  sqlite3_finalize(finished);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return path;
}

// A task table over the fake engine, the in-memory window and a store opened on `path`.
struct MemoryTable {
  struct NoConverter : FlvConverter {
    void ConvertFlvDownload(std::string_view) override {}
  };
  explicit MemoryTable(const std::string& path) { store.OpenStore(path, std::string(kStorePassword)); }

  test::FakeEngine engine;
  GlobalObjects globals;
  TaskStore store;
  MemoryTaskWindow window;
  NoConverter converter;
  TaskTable table{
      engine,   globals.task_param_block, globals.task_info_block, globals.task_handle_list, store, window,
      converter};
};

struct Figures {
  double tick_memory = 0, tick_window = 0, tick_baseline = 0;
  double restore = 0, restore_baseline = 0;
  double fail_memory = 0, fail_window = 0, finish_memory = 0, finish_window = 0;
};

// Every task reports "downloading" under its stored name, so a tick visits them all and writes nothing.
void ReportAllDownloading(test::FakeEngine& engine, const TaskHandleList& handles) {
  for (std::size_t i = 0; i < handles.size(); ++i) {
    test::FakeEngine::TaskState state;
    state.stat = layout::kStatDownloading;
    state.szFilename = Name(static_cast<int>(i));
    state.nSpeed = 120000 + static_cast<int>(i);
    state.fPercent = 0.4567f;
    state.nTotalDownload = 3407872;
    state.nTotalSize = 5242880;
    engine.SetTaskState(handles[i], state);
  }
}

// Every task reports `stat` (failed: no connection), so the next tick removes them all.
void ReportAllLeaving(test::FakeEngine& engine, const TaskHandleList& handles, std::int32_t stat) {
  for (std::size_t i = 0; i < handles.size(); ++i) {
    test::FakeEngine::TaskState state;
    state.stat = stat;
    state.szFilename = Name(static_cast<int>(i));
    state.fail_code = stat == layout::kStatFailed ? 2 : 0;  // XL_FAIL_NO_CONNECTION
    engine.SetTaskState(handles[i], state);
  }
}

// The tick that removes `count` tasks at once, all finished or all failed (`stat`), on a fresh copy of
// the store at `path` each round: on the in-memory window (`memory_ms`) and the main window.
void MeasureLeaving(const std::string& directory, const std::string& path, int count, std::int32_t stat,
                    double& memory_ms, double& window_ms) {
  constexpr int kLeavingRounds = 3;
  const std::string copy = directory + "/leaving-" + std::to_string(count) + ".mdb";
  memory_ms = Median(kLeavingRounds, [&] {
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    MemoryTable memory(copy);
    memory.table.RestoreSavedState();
    ReportAllLeaving(memory.engine, memory.globals.task_handle_list, stat);
    const double ms = MillisecondsOf([&] { memory.table.PollTasks(); });
    if (!memory.globals.task_handle_list.empty())
      std::printf("the tick left %zu tasks\n", memory.globals.task_handle_list.size());
    return ms;
  });
  window_ms = Median(kLeavingRounds, [&] {
    bench::ShownMainWindow shown(path, directory + "/leaving-run-" + std::to_string(count));
    ReportAllLeaving(shown.engine, shown.globals.task_handle_list, stat);
    return MillisecondsOf([&] { shown.window.Tasks().PollTasks(); });
  });
}

Figures Measure(const std::string& directory, int count) {
  constexpr int kRounds = 15;
  Figures figures;
  const std::string path = StoreWith(directory, count);

  // Restore, and the ticks, on the in-memory window.
  {
    figures.restore = Median(5, [&] {
      MemoryTable memory(path);
      return MillisecondsOf([&] { memory.table.RestoreSavedState(); });
    });
    figures.restore_baseline = Median(5, [&] {
      TaskStore store;
      store.OpenStore(path, std::string(kStorePassword));
      return MillisecondsOf([&] {
        const int pending = store.记录集1.RecordCount();
        for (int i = 0; i < pending; ++i) {
          store.记录集1.GoToRecord(i);
          store.记录集1.ReadText(Field::k文件完整地址);
          store.记录集1.ReadText(Field::k下载文件名);
          store.记录集1.ReadText(Field::k下载路径);
        }
        const int finished = store.记录集3.RecordCount();
        for (int i = 0; i < finished; ++i) {
          store.记录集3.GoToRecord(i);
          store.记录集3.ReadText(Field::k文件名);
          store.记录集3.ReadText(Field::k完成时间);
          store.记录集3.ReadText(Field::k歌曲来源);
          store.记录集3.ReadText(Field::k下载目录);
        }
      });
    });

    MemoryTable memory(path);
    TaskTable& table = memory.table;
    test::FakeEngine& engine = memory.engine;
    GlobalObjects& globals = memory.globals;
    TaskStore& store = memory.store;
    table.RestoreSavedState();
    ReportAllDownloading(engine, globals.task_handle_list);
    table.PollTasks();  // the first tick fills the source column
    figures.tick_memory = Median(kRounds, [&] { return MillisecondsOf([&] { table.PollTasks(); }); });
    figures.tick_baseline = Median(kRounds, [&] {
      return MillisecondsOf([&] {
        for (std::size_t i = 0; i < globals.task_handle_list.size(); ++i) {
          engine.XL_QueryTaskInfoEx(globals.task_handle_list[i], globals.task_info_block.BlockAddress());
          store.记录集1.GoToRecord(static_cast<int>(i));
          store.记录集1.ReadText(Field::k下载文件名);
          store.记录集1.ReadText(Field::k歌曲来源);
        }
      });
    });
  }

  // The ticks on the real main window, offscreen.
  {
    bench::ShownMainWindow shown(path, directory + "/run-" + std::to_string(count));
    TaskTable& table = shown.window.Tasks();
    ReportAllDownloading(shown.engine, shown.globals.task_handle_list);
    table.PollTasks();
    figures.tick_window = Median(kRounds, [&] { return MillisecondsOf([&] { table.PollTasks(); }); });
  }
  MeasureLeaving(directory, path, count, layout::kStatFailed, figures.fail_memory, figures.fail_window);
  MeasureLeaving(directory, path, count, layout::kStatFinished, figures.finish_memory, figures.finish_window);
  return figures;
}

}  // namespace

int main() {
  test::TestApplication();
  Figures small, large;
  {
    const test::ScratchDir scratch("morvalin-tasks-bench");
    small = Measure(scratch.path(), 100);
    large = Measure(scratch.path(), 1000);
  }

  std::printf("%-34s %12s %12s %10s\n", "", "100 tasks", "1000 tasks", "growth");
  auto row = [](const char* what, double a, double b) {
    std::printf("%-34s %9.2f ms %9.2f ms %9.1fx\n", what, a, b, b / a);
  };
  row("tick, in-memory window", small.tick_memory, large.tick_memory);
  row("tick, main window (offscreen)", small.tick_window, large.tick_window);
  row("tick baseline (queries + reads)", small.tick_baseline, large.tick_baseline);
  row("restore", small.restore, large.restore);
  row("restore baseline (record reads)", small.restore_baseline, large.restore_baseline);
  row("tick removing all, failed", small.fail_memory, large.fail_memory);
  row("the same, main window (offscreen)", small.fail_window, large.fail_window);
  row("tick removing all, finished", small.finish_memory, large.finish_memory);
  row("the same, main window (offscreen)", small.finish_window, large.finish_window);
  std::printf("ratio to baseline at 1000 tasks: tick %.2fx (main window %.2fx), restore %.2fx\n",
              large.tick_memory / large.tick_baseline, large.tick_window / large.tick_baseline,
              large.restore / large.restore_baseline);
  std::printf(
      "tick removing every task against the tick removing none: failed %.1fx at 100 tasks, %.1fx at 1000 "
      "(main window %.1fx, %.1fx); finished %.1fx, %.1fx (main window %.1fx, %.1fx)\n",
      small.fail_memory / small.tick_memory, large.fail_memory / large.tick_memory,
      small.fail_window / small.tick_window, large.fail_window / large.tick_window,
      small.finish_memory / small.tick_memory, large.finish_memory / large.tick_memory,
      small.finish_window / small.tick_window, large.finish_window / large.tick_window);
  std::printf(
      "goals at 1000 tasks: tick < 20 ms: %s (main window %s); restore < 1000 ms: %s; growth 10x is linear\n",
      large.tick_memory < 20 ? "met" : "missed", large.tick_window < 20 ? "met" : "missed",
      large.restore < 1000 ? "met" : "missed");
  return 0;
}
