// The run log's entries for tasks: one when a task is made, one when it finishes or fails.
#include <gtest/gtest.h>

#include "engine_api/p2p.h"
#include "engine_api/record_layout.h"
#include "tasks/run_log.h"
#include "tasks/task_creation.h"
#include "tasks/task_test_fixture.h"

namespace morvalin::test {
namespace {

// The log is attached before the store opens, so every task made in a test is logged from its
// creation.
class TaskOutcomeLogTest : public TaskTableTest {
 protected:
  TaskOutcomeLogTest() {
    table_.SetRunLog(&log_);
    OpenStore();
  }
  void Create(const std::string& name) {
    // URL, name and directory are built from name in code page 936, so the log shows the name
    // exactly as given.
    CreateResolvedTask(table_, Gbk("http://m.example/" + name), Gbk(name), Gbk("/音乐/"), "sitea.example");
  }
  // Marks the task at position as failed with the given code and engine name; at() throws for a
  // position that has no handle.
  void Fail(int position, std::int32_t fail_code, const std::string& engine_name) {
    FakeEngine::TaskState state;
    state.stat = layout::kStatFailed;
    state.fail_code = fail_code;
    state.szFilename = Gbk(engine_name);
    engine_.SetTaskState(handles_.at(static_cast<std::size_t>(position)), state);
  }
  // Reduces the log to kind and text pairs, so a whole run can be compared at once.
  std::vector<std::pair<LogKind, std::string>> Entries() const {
    std::vector<std::pair<LogKind, std::string>> entries;
    for (const LogEntry& entry : log_.Entries()) entries.emplace_back(entry.kind, entry.text);
    return entries;
  }

  RunLog log_;
};

TEST_F(TaskOutcomeLogTest, CreationCompletionAndFailureEachWriteOneEntry) {
  Create("舞曲 a.mp3");
  Create("b.mp3");
  // a.mp3 finishes and leaves in this poll, so b.mp3 moves to position 0 for the failure below.
  Report(0, layout::kStatFinished, "舞曲 a.mp3");
  table_.PollTasks();
  // The engine gives no name for the failed task: the stored one stands in.
  Fail(0, XL_FAIL_HTTP_STATUS + 404, "");
  table_.PollTasks();
  // Both tasks have left: the finished one in the first poll, the failed one in the second.
  EXPECT_TRUE(handles_.empty());
  using Entry = std::pair<LogKind, std::string>;
  EXPECT_EQ(Entries(), (std::vector<Entry>{
                           {LogKind::kTask, "舞曲 a.mp3 http://m.example/舞曲 a.mp3"},
                           {LogKind::kTask, "b.mp3 http://m.example/b.mp3"},
                           {LogKind::kFinished, "舞曲 a.mp3（/音乐/）"},
                           {LogKind::kDownloadFailed, "b.mp3：文件不存在（HTTP 404） http://m.example/b.mp3"},
                       }));
}

TEST_F(TaskOutcomeLogTest, FailureCodesBecomeWords) {
  const std::vector<std::pair<std::int32_t, std::string>> cases = {
      {XL_FAIL_HTTP_STATUS + 410, "文件不存在（HTTP 410）"},
      {XL_FAIL_HTTP_STATUS + 503, "服务器拒绝下载（HTTP 503）"},
      {XL_FAIL_NO_CONNECTION, "无法连接服务器"},
      {XL_FAIL_FILE_WRITE, "文件或其文件夹无法创建或写入"},
      {XL_FAIL_FILE_IN_USE, "文件被另一个任务占用"},
      {XL_FAIL_TOO_SLOW, "服务器几乎不发送数据"},
      {XL_FAIL_NONE, "原因不明"},  // an engine that does not say
      {77, "原因不明（代码 77）"},
  };
  // Each failure removes its task in the poll, so position 0 always holds the x.mp3 just created;
  // only the newest entry's text is checked.
  for (const auto& [code, words] : cases) {
    Create("x.mp3");
    Fail(0, code, "x.mp3");
    table_.PollTasks();
    ASSERT_FALSE(log_.Entries().empty());
    EXPECT_EQ(log_.Entries().back().text, "x.mp3：" + words + " http://m.example/x.mp3") << code;
  }
}

TEST_F(TaskOutcomeLogTest, ANameTheEngineChangedIsLoggedOnceAndTheRecordFollowsIt) {
  Create("a.mp3");
  Report(0, layout::kStatDownloading, "a (2).mp3");
  table_.PollTasks();
  // The second poll finds the record already renamed, so the rename is logged once.
  table_.PollTasks();
  using Entry = std::pair<LogKind, std::string>;
  // Nothing named so in the folder: the name was another track's, or no file name as it stood.
  EXPECT_EQ(
      Entries(),
      (std::vector<Entry>{
          {LogKind::kTask, "a.mp3 http://m.example/a.mp3"},
          {LogKind::kRenamed, "“a.mp3”改存为“a (2).mp3”：该名称正由另一首曲目的下载使用，或不能用作文件名"},
      }));
  store_.记录集1.GoToRecord(0);
  EXPECT_EQ(GbkToUtf8(store_.记录集1.ReadText(Field::k下载文件名)), "a (2).mp3");
}

TEST_F(TaskOutcomeLogTest, WithoutALogNothingIsWritten) {
  table_.SetRunLog(nullptr);
  Create("a.mp3");
  Fail(0, XL_FAIL_TIMEOUT, "a.mp3");
  table_.PollTasks();
  EXPECT_TRUE(handles_.empty());
  // The failed task still leaves, but the detached log gets no entry.
  EXPECT_TRUE(log_.Entries().empty());
}

}  // namespace
}  // namespace morvalin::test
