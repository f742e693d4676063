// Task creation from one batch of N resolved items (default 1000) on a real store file, with the fake
// engine, in the same run:
//   per task  - the batch host's one-task-per-call path, each task saved on its own and the records
//               renumbered after each (the baseline: what a batch cost before tasks were grouped);
//   grouped   - the program's host creating the same tasks a group per batch step, each group saved
//               in one transaction and renumbered once;
// both on the main window (offscreen), which adds the list rows; and grouped on the in-memory window,
// in steps and as one group, for the store's and the task table's share alone.
// Goal: 1000 tasks within 3 s on the main window.
// Usage: creation_bench [TASKS]
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/global_objects.h"
#include "app/main_window.h"
#include "app/task_table_batch_host.h"
#include "batch/batch_host.h"
#include "batch/resolve_worker.h"
#include "bench/tasks/shown_main_window.h"
#include "engine/fake_engine.h"
#include "platform/code_page.h"
#include "store/empty_store.h"
#include "store/task_store.h"
#include "tasks/memory_task_window.h"
#include "tasks/task_creation.h"
#include "tasks/task_table.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/test_application.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace morvalin;
namespace fs = std::filesystem;

double MillisecondsOf(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<ResolvedItemFields> Items(int count) {
  std::vector<ResolvedItemFields> items;
  for (int i = 0; i < count; ++i) {
    items.push_back({"http://media.sitea.example/dj/" + std::to_string(i) + ".mp3",
                     Gbk("舞曲 ") + std::to_string(i) + ".mp3", "sitea.example"});
  }
  return items;
}

// The items cut into the groups a batch hands its host, one per step.
std::vector<std::vector<ResolvedItemFields>> Steps(const std::vector<ResolvedItemFields>& items,
                                                   std::size_t per_step) {
  std::vector<std::vector<ResolvedItemFields>> steps;
  for (std::size_t begin = 0; begin < items.size(); begin += per_step) {
    const std::size_t end = std::min(items.size(), begin + per_step);
    steps.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(begin),
                       items.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return steps;
}

// Stops the benchmark when a run did not keep every task: its time would mean nothing.
void ExpectKept(RecordSet& pending, int count, const char* what) {
  if (pending.RecordCount() != count) {
    std::fprintf(stderr, "%s kept %d records of %d\n", what, pending.RecordCount(), count);
    std::exit(1);
  }
}

// The per-task path of the batch host: one CreateResolvedTask per item.
class PerTaskHost : public BatchHost {
 public:
  explicit PerTaskHost(TaskTableBatchHost& program) : program_(program) {}
  std::string DirectoryText() override { return program_.DirectoryText(); }
  void SetSpeedLimit(std::int32_t limit) override { program_.SetSpeedLimit(limit); }
  void RestoreSpeedLimit() override { program_.RestoreSpeedLimit(); }
  void CreateResolvedTask(const std::string& url, const std::string& name, const std::string& directory,
                          const std::string& key) override {
    program_.CreateResolvedTask(url, name, directory, key);
  }
  void ReportLineOutcome(std::size_t line_number, const std::string& line,
                         const LineOutcome& outcome) override {
    program_.ReportLineOutcome(line_number, line, outcome);
  }
  void ReportBatchSummary(const BatchSummary& summary) override { program_.ReportBatchSummary(summary); }

 private:
  TaskTableBatchHost& program_;
};

// Creates `items` on a main window over a fresh copy of the empty store, through `host_for`'s host,
// a step at a time; the milliseconds it took.
double OnMainWindow(const std::string& empty_store, const std::string& run, int count, bool grouped) {
  bench::ShownMainWindow shown(empty_store, run);
  MainWindow& window = shown.window;
  TaskTableBatchHost program(window.Tasks());
  PerTaskHost per_task(program);
  BatchHost& host = grouped ? static_cast<BatchHost&>(program) : per_task;
  const auto steps = Steps(Items(count), kBatchTasksPerStep);
  const double ms = MillisecondsOf([&] {
    for (const auto& step : steps) {
      host.CreateResolvedTasks(step);
      QApplication::processEvents();
    }
  });
  ExpectKept(window.Tasks().Pending(), count, grouped ? "main window, grouped" : "main window, per task");
  return ms;
}

// A task table over the fake engine, the in-memory window and a fresh copy of the empty store.
double OnMemoryWindow(const std::string& empty_store, const std::string& path, int count,
                      std::size_t per_step) {
  struct NoConverter : FlvConverter {
    void ConvertFlvDownload(std::string_view) override {}
  } converter;
  fs::copy_file(empty_store, path, fs::copy_options::overwrite_existing);
  test::FakeEngine engine;
  GlobalObjects globals;
  TaskStore store;
  store.OpenStore(path, std::string(kStorePassword));
  MemoryTaskWindow window;
  TaskTable table(engine, globals.task_param_block, globals.task_info_block, globals.task_handle_list, store,
                  window, converter);
  const std::string directory = Gbk("/home/dj/DJ舞曲/");
  std::vector<std::vector<NewTask>> steps;
  for (const auto& step : Steps(Items(count), per_step)) {
    steps.emplace_back();
    for (const ResolvedItemFields& item : step) {
      steps.back().push_back({item.media_url, item.file_name, directory, item.host_key});
    }
  }
  const double ms = MillisecondsOf([&] {
    for (const auto& step : steps) CreateResolvedTasks(table, step);
  });
  ExpectKept(store.记录集1, count, "in-memory window");
  return ms;
}

}  // namespace

int main(int argc, char* argv[]) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  if (count <= 0) return 2;
  test::TestApplication();
  const test::ScratchDir scratch("morvalin-creation-bench");
  const std::string empty_store = scratch.File("empty.mdb");
  if (CreateEmptyStore(empty_store, std::string(kStorePassword)) != EmptyStoreResult::kCreated) return 1;

  const double grouped = OnMainWindow(empty_store, scratch.File("run-grouped"), count, true);
  const double memory_steps =
      OnMemoryWindow(empty_store, scratch.File("steps.mdb"), count, kBatchTasksPerStep);
  const double memory_one = OnMemoryWindow(empty_store, scratch.File("one.mdb"), count, count);
  const double per_task = OnMainWindow(empty_store, scratch.File("run-per-task"), count, false);

  std::printf("%d tasks created from one batch (store on %s)\n", count, scratch.path().c_str());
  std::printf("%-46s %10.0f ms  %7.2f ms/task\n", "per task, main window (baseline)", per_task,
              per_task / count);
  std::printf("%-46s %10.0f ms  %7.2f ms/task  %6.1fx faster\n",
              ("grouped by " + std::to_string(kBatchTasksPerStep) + ", main window").c_str(), grouped,
              grouped / count, per_task / grouped);
  std::printf("%-46s %10.0f ms  %7.2f ms/task\n",
              ("grouped by " + std::to_string(kBatchTasksPerStep) + ", in-memory window").c_str(),
              memory_steps, memory_steps / count);
  std::printf("%-46s %10.0f ms  %7.2f ms/task\n", "one group, in-memory window", memory_one,
              memory_one / count);
  if (count == 1000) std::printf("goal: 1000 tasks within 3000 ms: %s\n", grouped < 3000 ? "met" : "missed");
  return 0;
}
