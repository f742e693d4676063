// The reason a failed task reports in fail_code, through the real p2p.so against the fixture server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine_api/p2p.h"
#include "engine_api/record_layout.h"
#include "p2p/p2p_test_support.h"
#include "testsupport/fixture_server.h"
#include "testsupport/scratch_dir.h"

namespace morvalin::test {
namespace {

namespace fs = std::filesystem;
using layout::kStatFailed;
using layout::kStatFinished;

// Checks, through the real p2p.so against a fixture server, which fail_code a task reports once it
// ends. Each test builds a parameter block per task, creates and starts the task, then polls it
// with QueryUntil until Settled holds (the stat is failed or finished) and compares stat and
// fail_code. SetUp only asserts that the library loaded without an error, and TearDown calls
// UnInit after each test.
bool Settled(const InfoBlock& b) { return b.stat() == kStatFailed || b.stat() == kStatFinished; }

class P2pFailCodeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(P2p().error.empty()) << P2p().error; }
  void TearDown() override { P2p().UnInit(); }

  FixtureServer server_;
  ScratchDir scratch_{"p2p-test"};
  const fs::path dir_{scratch_.path()};
};

TEST_F(P2pFailCodeTest, FailedTaskSaysWhy) {
  const std::string data = PatternData(100000, 21);
  server_.ServeData("/track.mp3", data);
  server_.ServeBody("/forbidden.mp3", "no", "text/plain", 403);
  server_.ServeBody("/login.mp3", "no", "text/plain", 401);
  // A plain file here makes "plain-file/sub" impossible to create as a folder, which is the case
  // expected to end in XL_FAIL_FILE_WRITE.
  std::ofstream(dir_ / "plain-file") << "not a folder";

  struct Case {
    const char* what;
    std::string url;
    std::u16string name;
    fs::path dir;
    bool resume;
    std::int32_t fail_code;
  };
  const std::vector<Case> cases = {
      {"not found", server_.Url("/missing.mp3"), u"missing.mp3", dir_, true, XL_FAIL_HTTP_STATUS + 404},
      {"needs a login", server_.Url("/login.mp3"), u"login.mp3", dir_, true, XL_FAIL_HTTP_STATUS + 401},
      // aria2 does not tell which other error status it got.
      {"other status", server_.Url("/forbidden.mp3"), u"forbidden.mp3", dir_, true, XL_FAIL_HTTP_STATUS},
      {"refused", "http://127.0.0.1:1/refused.mp3", u"refused.mp3", dir_, true, XL_FAIL_NO_CONNECTION},
      {"folder cannot be made", server_.Url("/track.mp3"), u"track.mp3", dir_ / "plain-file" / "sub", true,
       XL_FAIL_FILE_WRITE},
      {"unsupported address", "file:///etc/passwd", u"local.mp3", dir_, true, XL_FAIL_UNKNOWN},
  };
  std::vector<std::uint32_t> handles;
  // Every task is created and started before any is awaited, so all the cases run at once.
  for (const Case& c : cases) {
    ParamBlock block(U16(c.url), c.name, c.dir.u16string(), /*disable_auto_rename=*/true, c.resume);
    handles.push_back(P2p().CreateTask(block.data()));
    ASSERT_NE(handles.back(), 0u) << c.what;
    EXPECT_EQ(Query(handles.back()).fail_code(), XL_FAIL_NONE) << c.what;  // paused: no reason
    P2p().StartTask(handles.back());
  }
  // handles[i] belongs to cases[i] because the handles were pushed in the order of the cases.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const InfoBlock block = QueryUntil(handles[i], Settled);
    EXPECT_EQ(block.stat(), kStatFailed) << cases[i].what;
    EXPECT_EQ(block.fail_code(), cases[i].fail_code) << cases[i].what;
  }
}

TEST_F(P2pFailCodeTest, DeletedTaskReportsRemovedAndFinishedTaskNoCode) {
  // The stalled path keeps its task running, so the delete below hits a download in progress.
  server_.ServeStall("/stall.mp3");
  server_.ServeData("/done.mp3", PatternData(20000, 22));
  ParamBlock stalled(U16(server_.Url("/stall.mp3")), u"stall.mp3", dir_.u16string());
  ParamBlock done(U16(server_.Url("/done.mp3")), u"done.mp3", dir_.u16string());
  const std::uint32_t deleted = P2p().CreateTask(stalled.data());
  const std::uint32_t finished = P2p().CreateTask(done.data());
  P2p().StartTask(deleted);
  P2p().StartTask(finished);
  ASSERT_EQ(P2p().DeleteTask(deleted), 1);
  // Queried at once, without waiting: the deleted task must already read as failed with
  // XL_FAIL_REMOVED.
  const InfoBlock gone = Query(deleted);
  EXPECT_EQ(gone.stat(), kStatFailed);
  EXPECT_EQ(gone.fail_code(), XL_FAIL_REMOVED);
  // A task that finishes normally must report XL_FAIL_NONE.
  const InfoBlock ok = QueryUntil(finished, Settled);
  EXPECT_EQ(ok.stat(), kStatFinished);
  EXPECT_EQ(ok.fail_code(), XL_FAIL_NONE);
}

}  // namespace
}  // namespace morvalin::test
