/*
 * Builds the shared task-table test fixture: a TaskTable wired to a fake engine, an in-memory
 * window and a recording converter, with a frozen clock so any time text it produces stays the
 * same. Test texts are UTF-8 and are turned into GBK on the way in, and back to UTF-8 when rows or
 * records are read out. OpenStore must run before anything that needs the record sets. Report sets
 * what the engine returns for a handle, and PollUntil ticks the table until that state shows up.
 */
#include "tasks/task_test_fixture.h"

#include <QCoreApplication>
#include <thread>

#include "store/empty_store.h"
#include "tasks/task_creation.h"

namespace morvalin::test {

std::string MakeEmptyStore(const std::filesystem::path& directory) {
  const std::string path = (directory / "Data.mdb").string();
  // Removing first makes the new store replace any file left by an earlier run; a missing file is
  // not an error here.
  std::filesystem::remove(path);
  CreateEmptyStore(path, std::string(kStorePassword));
  return path;
}

bool PollUntil(TaskTable& table, const std::function<bool()>& done, std::chrono::milliseconds period) {
  // The deadline is fixed at 90 s whatever `period` is; at the default 100 ms that is about 900
  // ticks.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    table.PollTasks();
    // Lets queued Qt events, such as results posted from other threads, be delivered between
    // ticks.
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(period);
  }
  // Checked once more so that a condition met on the last tick still counts.
  return done();
}

TaskTableTest::TaskTableTest() : table_(engine_, param_, info_, handles_, store_, window_, converter_) {
  window_.speed_text = "9999";
  window_.directory_text = Gbk("/home/dj/DJ舞曲/");
  // tm_year counts from 1900 and tm_mon from 0, so this is 12 May 2016, 07:34:10, returned on
  // every clock read.
  std::tm fixed{};
  fixed.tm_year = 2016 - 1900;
  fixed.tm_mon = 4;
  fixed.tm_mday = 12;
  fixed.tm_hour = 7;
  fixed.tm_min = 34;
  fixed.tm_sec = 10;
  table_.SetClock([fixed] { return fixed; });
}

void TaskTableTest::OpenStore() {
  store_.OpenStore(MakeEmptyStore(scratch_.path()), std::string(kStorePassword));
  ASSERT_TRUE(store_.记录集1.IsOpen());
  ASSERT_TRUE(store_.记录集2.IsOpen());
  ASSERT_TRUE(store_.记录集3.IsOpen());
}

void TaskTableTest::CreateTask(const std::string& url, const std::string& name, const std::string& directory,
                               const std::string& source) {
  CreateResolvedTask(table_, Gbk(url), Gbk(name), Gbk(directory), Gbk(source));
}

void TaskTableTest::Report(int position, std::int32_t stat, const std::string& name, std::int32_t speed,
                           float percent, std::int64_t received, std::int64_t size) {
  FakeEngine::TaskState state;
  state.stat = stat;
  state.szFilename = Gbk(name);
  state.nSpeed = speed;
  state.fPercent = percent;
  state.nTotalDownload = received;
  state.nTotalSize = size;
  // `position` indexes handles_, and at() throws if no task was created at that position yet.
  engine_.SetTaskState(handles_.at(static_cast<std::size_t>(position)), state);
}

namespace {
std::vector<std::string> RowTexts(const TaskListView& list, int row, int columns) {
  std::vector<std::string> texts;
  for (int column = 0; column < columns; ++column) texts.push_back(GbkToUtf8(list.CellText(row, column)));
  return texts;
}
}  // namespace

std::vector<std::string> TaskTableTest::DownloadRow(int row) {
  // Download rows are read over 6 columns and finished rows over 4.
  return RowTexts(window_.download_list, row, 6);
}
std::vector<std::string> TaskTableTest::FinishedRow(int row) {
  return RowTexts(window_.finished_list, row, 4);
}

std::vector<std::pair<std::string, int>> TaskTableTest::PendingNames() {
  std::vector<std::pair<std::string, int>> result;
  RecordSet& pending = table_.Pending();
  const int count = pending.RecordCount();
  for (int i = 0; i < count; ++i) {
    // Moves the shared cursor, which is left on the last record afterwards.
    pending.GoToRecord(i);
    std::int32_t number = 0;
    pending.ReadInt(Field::k编号, number);
    result.emplace_back(GbkToUtf8(pending.ReadText(Field::k下载文件名)), number);
  }
  return result;
}

}  // namespace morvalin::test
