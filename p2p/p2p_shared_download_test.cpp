// Tasks that name the same file in the same folder, through the real p2p.so against the fixture server:
// the file is downloaded once, every task reports that download and ends with it, and stopping or
// deleting one of them leaves the others' download and file alone.
#include <gtest/gtest.h>

#include <filesystem>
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
using layout::kStatDownloading;
using layout::kStatFailed;
using layout::kStatFinished;
using layout::kStatPaused;

bool Settled(const InfoBlock& b) { return b.stat() == kStatFailed || b.stat() == kStatFinished; }

class P2pSharedDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(P2p().error.empty()) << P2p().error; }
  void TearDown() override { P2p().UnInit(); }

  std::uint32_t Create(const std::string& path, const std::string& name, const fs::path& dir) {
    ParamBlock block(U16(server_.Url(path)), U16(name), dir.u16string());
    const std::uint32_t handle = P2p().CreateTask(block.data());
    EXPECT_NE(handle, 0u);
    return handle;
  }
  std::uint32_t CreateAndStart(const std::string& path, const std::string& name) {
    const std::uint32_t handle = Create(path, name, dir_);
    EXPECT_EQ(P2p().StartTask(handle), 1);
    return handle;
  }
  int RequestsFor(const std::string& path) const {
    int count = 0;
    for (const auto& requested : server_.RequestedPaths()) count += requested == path ? 1 : 0;
    return count;
  }
  // Waits until the engine thread has carried out a start queued now: the request it sends comes after
  // the commands queued before it, and after the refresh that follows them.
  bool Barrier() {
    const std::string path = "/barrier" + std::to_string(++barriers_);
    server_.ServeBody(path, "x", "text/plain", 404);
    ParamBlock block(U16(server_.Url(path)), U16(path.substr(1)), dir_.u16string());
    const std::uint32_t handle = P2p().CreateTask(block.data());
    P2p().StartTask(handle);
    return WaitUntil([&] { return RequestsFor(path) > 0; });
  }
  static void ExpectSameProgress(const InfoBlock& a, const InfoBlock& b) {
    EXPECT_EQ(a.nTotalSize(), b.nTotalSize());
    EXPECT_EQ(a.nTotalDownload(), b.nTotalDownload());
    EXPECT_FLOAT_EQ(a.fPercent(), b.fPercent());
    EXPECT_EQ(a.szFilename(), b.szFilename());
  }

  FixtureServer server_;
  ScratchDir scratch_{"p2p-test"};
  const fs::path dir_{scratch_.path()};
  int barriers_ = 0;
};

TEST_F(P2pSharedDownloadTest, SameAddressThreeTimesDownloadsTheFileOnce) {
  // Small enough for a single connection, slow enough that the later tasks join a running download.
  const std::string data = PatternData(300 * 1024, 31);
  server_.ServeData("/same.mp3", data, 256 * 1024);
  std::vector<std::uint32_t> handles = {CreateAndStart("/same.mp3", "same.mp3")};
  ASSERT_EQ(QueryUntil(handles[0], [](const InfoBlock& b) { return b.nTotalDownload() > 0; }).stat(),
            kStatDownloading);
  // A second task through another route to the same folder.
  handles.push_back(CreateAndStart("/same.mp3", "same.mp3"));
  handles.push_back(Create("/same.mp3", "same.mp3", dir_ / "." / ".." / dir_.filename()));
  EXPECT_EQ(Query(handles[2]).stat(), kStatPaused);
  ASSERT_EQ(P2p().StartTask(handles[2]), 1);
  EXPECT_EQ(Query(handles[2]).stat(), kStatDownloading);

  std::vector<InfoBlock> done;
  for (std::uint32_t handle : handles) done.push_back(QueryUntil(handle, Settled));
  for (const InfoBlock& block : done) {
    EXPECT_EQ(block.stat(), kStatFinished);
    EXPECT_EQ(block.fail_code(), XL_FAIL_NONE);
    EXPECT_EQ(block.nTotalDownload(), static_cast<std::int64_t>(data.size()));
    ExpectSameProgress(block, done[0]);
  }
  EXPECT_EQ(ListDir(dir_), std::vector<fs::path>{"same.mp3"});
  EXPECT_TRUE(ReadFile(dir_ / "same.mp3") == data);
  EXPECT_EQ(RequestsFor("/same.mp3"), 1);  // one download's worth of bytes served
}

TEST_F(P2pSharedDownloadTest, StoppingOneLeavesTheOtherRunningAndAPausedTaskFinishesWithIt) {
  const std::string data = PatternData(256 * 1024, 32);
  server_.ServeData("/pair.mp3", data, 64 * 1024);
  const std::uint32_t first = CreateAndStart("/pair.mp3", "pair.mp3");
  const std::uint32_t second = CreateAndStart("/pair.mp3", "pair.mp3");
  const std::int64_t before =
      QueryUntil(second, [](const InfoBlock& b) { return b.nTotalDownload() > 0; }).nTotalDownload();

  ASSERT_EQ(P2p().StopTask(first), 1);
  EXPECT_EQ(Query(first).stat(), kStatPaused);
  EXPECT_EQ(Query(second).stat(), kStatDownloading);
  const InfoBlock later = QueryUntil(second, [&](const InfoBlock& b) { return b.nTotalDownload() > before; });
  EXPECT_EQ(later.stat(), kStatDownloading);
  EXPECT_GT(Query(first).nTotalDownload(), before);  // the stopped task still sees the file grow

  // With both stopped the download pauses, and both report the same progress.
  ASSERT_EQ(P2p().StopTask(second), 1);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir_ / "pair.mp3.aria2"); }));
  InfoBlock a = Query(first);
  ASSERT_TRUE(WaitUntil([&] {
    const InfoBlock again = Query(first);
    const bool still = again.nTotalDownload() == a.nTotalDownload();
    a = again;
    return still;
  }));
  ExpectSameProgress(Query(first), Query(second));
  EXPECT_EQ(Query(second).stat(), kStatPaused);

  // One of them started again: it finishes the file, and the paused one reports the end with it.
  server_.ServeData("/pair.mp3", data);
  ASSERT_EQ(P2p().StartTask(second), 1);
  EXPECT_EQ(QueryUntil(second, Settled).stat(), kStatFinished);
  EXPECT_EQ(QueryUntil(first, Settled).stat(), kStatFinished);
  ExpectSameProgress(Query(first), Query(second));
  EXPECT_TRUE(ReadFile(dir_ / "pair.mp3") == data);
}

TEST_F(P2pSharedDownloadTest, DeletingOneWithItsTempFileLeavesTheOthersFile) {
  const std::string data = PatternData(256 * 1024, 33);
  for (const bool other_paused : {false, true}) {
    SCOPED_TRACE(other_paused ? "the other task is paused" : "the other task runs");
    const std::string path = other_paused ? "/paused.mp3" : "/running.mp3";
    const std::string name = path.substr(1);
    server_.ServeData(path, data, 128 * 1024);
    const std::uint32_t deleted = CreateAndStart(path, name);
    const std::uint32_t kept = CreateAndStart(path, name);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir_ / (name + ".aria2")); }));
    ASSERT_EQ(QueryUntil(kept, [](const InfoBlock& b) { return b.nTotalDownload() > 0; }).stat(),
              kStatDownloading);
    if (other_paused) {
      ASSERT_EQ(P2p().StopTask(kept), 1);
    }

    // The program's delete command: XL_DeleteTask, then XL_DelTempFile straight away.
    ASSERT_EQ(P2p().DeleteTask(deleted), 1);
    ParamBlock image(u"", U16(name), dir_.u16string(), false, false);
    ASSERT_EQ(P2p().DelTempFile(image.data()), 1);
    EXPECT_EQ(Query(deleted).stat(), kStatFailed);
    EXPECT_EQ(Query(deleted).fail_code(), XL_FAIL_REMOVED);

    if (other_paused) {
      // Once the download has paused, the paused task's partial file is still there to resume.
      InfoBlock last = Query(kept);
      ASSERT_TRUE(WaitUntil([&] {
        const InfoBlock again = Query(kept);
        const bool still = again.nTotalDownload() == last.nTotalDownload();
        last = again;
        return still;
      }));
      // Every command before it has been carried out, and what was due to be deleted has been.
      ASSERT_TRUE(Barrier());
      ASSERT_TRUE(fs::exists(dir_ / name));
      ASSERT_TRUE(fs::exists(dir_ / (name + ".aria2")));
      server_.ServeData(path, data);
      ASSERT_EQ(P2p().StartTask(kept), 1);
    }
    const InfoBlock done = QueryUntil(kept, Settled);
    EXPECT_EQ(done.stat(), kStatFinished);
    EXPECT_EQ(done.nTotalDownload(), static_cast<std::int64_t>(data.size()));
    EXPECT_TRUE(ReadFile(dir_ / name) == data);
    EXPECT_EQ(Query(deleted).stat(), kStatFailed);  // a deleted task does not follow the download's end
  }
}

TEST_F(P2pSharedDownloadTest, TaskForTheFileAfterTheOthersWereDeletedStartsAfresh) {
  const std::string data = PatternData(64 * 1024, 34);
  server_.ServeData("/again.mp3", data);
  server_.ServeStall("/stall.mp3");
  const std::uint32_t old_task = CreateAndStart("/stall.mp3", "again.mp3");
  ASSERT_TRUE(WaitUntil([&] { return RequestsFor("/stall.mp3") > 0; }));
  ASSERT_EQ(P2p().DeleteTask(old_task), 1);
  // Paused first, so the stalled download has gone by the time this one starts.
  const std::uint32_t fresh = Create("/again.mp3", "again.mp3", dir_);
  EXPECT_EQ(Query(fresh).stat(), kStatPaused);
  ASSERT_EQ(P2p().StartTask(fresh), 1);
  EXPECT_EQ(QueryUntil(fresh, Settled).stat(), kStatFinished);
  EXPECT_TRUE(ReadFile(dir_ / "again.mp3") == data);
}

}  // namespace
}  // namespace morvalin::test
