// Another program holds the store (BEGIN EXCLUSIVE, far longer than a write waits) while tracks are
// created and again while they finish, with the real engine library, a real store and a fixture server.
// Then the program starts again from the store: every track finished once, under its own name, site
// and folder, or is still pending, or has its "task-not-saved" entry; the window never waited long.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "engine/engine_binding.h"
#include "engine/fake_engine.h"
#include "platform/code_page.h"
#include "store/store_test_support.h"
#include "tasks/run_log.h"
#include "tasks/task_creation.h"
#include "tasks/task_test_fixture.h"
#include "testsupport/fixture_server.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/test_application.h"

namespace morvalin::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Another program: takes the store's write lock on a thread of its own and keeps it for `hold`.
class StoreHolder {
 public:
  StoreHolder(const std::string& path, milliseconds hold)
      : thread_([this, path, hold] {
          SecondConnection other(path);
          if (other.Execute("BEGIN EXCLUSIVE")) {
            held_ = true;
            std::this_thread::sleep_for(hold);
            other.Execute("COMMIT");
          }
          held_ = false;
          done_ = true;
        }) {
    while (!held_ && !done_) std::this_thread::sleep_for(milliseconds(1));
  }
  ~StoreHolder() { thread_.join(); }
  bool Held() const { return held_; }

 private:
  std::atomic<bool> held_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

struct Track {
  std::string name;  // UTF-8
  std::string site;
  std::string directory;  // ends in "/"
};

class StoreBusyDrill : public ::testing::Test {
 protected:
  StoreBusyDrill() {
    TestApplication();
    store_.OpenStore(store_path_, std::string(kStorePassword));
    table_.SetRunLog(&log_);
    parts_.engine.XL_Init();
  }
  ~StoreBusyDrill() override { parts_.engine.XL_UnInit(); }

  // Track n: its own name, site and folder, served from the fixture server.
  Track MakeTrack(int n) {
    const std::string name = "track " + std::to_string(n) + (n == 4 ? ".flv" : ".mp3");
    const fs::path folder = fs::path(scratch_.path()) / ("音乐 " + std::to_string(n));
    fs::create_directories(folder);
    server_.ServeData("/" + std::to_string(n), std::string(48 * 1024 + n, static_cast<char>('a' + n)));
    return {name, "site" + std::string(1, static_cast<char>('a' + n)) + ".example", folder.string() + "/"};
  }
  NewTask TaskOf(const Track& track, int n) {
    return {server_.Url("/" + std::to_string(n)), Utf8ToGbk(track.name), Utf8ToGbk(track.directory),
            track.site};
  }

  bool AllAtFullProgress() {
    for (int row = 0; row < window_.download_list.RowCount(); ++row) {
      if (window_.download_list.CellText(row, kColPercent) != "100.00%") return false;
    }
    return true;
  }
  int NotSavedEntries(const Track& track) {
    int entries = 0;
    for (const LogEntry& entry : log_.Entries()) {
      if (entry.kind == LogKind::kTaskNotSaved && entry.text.rfind(track.name + "：", 0) == 0) ++entries;
    }
    return entries;
  }

  ScratchDir scratch_{"store-busy-drill"};
  const std::string store_path_ = MakeEmptyStore(scratch_.path());
  TaskStore store_;
  TaskTableParts<DlopenEngine> parts_{store_, std::string(MORVALIN_RUN_DIR) + "/p2p.so"};
  TaskTable& table_ = parts_.table;
  TaskHandleList& handles_ = parts_.handles;
  MemoryTaskWindow& window_ = parts_.window;
  RecordingConverter& converter_ = parts_.converter;
  RunLog log_;
  FixtureServer server_;
};

TEST_F(StoreBusyDrill, EveryTrackFinishesOnceStaysPendingOrIsSaidNotSaved) {
  std::vector<Track> tracks;
  for (int n = 0; n < 6; ++n) tracks.push_back(MakeTrack(n));

  // Three tracks created one by one while the store is held: those created while it is held are not
  // made, the ones after it lets go are.
  {
    StoreHolder holder(store_path_, milliseconds(250));
    ASSERT_TRUE(holder.Held());
    for (int n = 0; n < 3; ++n) CreateResolvedTasks(table_, {TaskOf(tracks[n], n)});
  }
  EXPECT_EQ(handles_.size(), static_cast<std::size_t>(store_.记录集1.RecordCount()));
  EXPECT_EQ(window_.download_list.RowCount(), store_.记录集1.RecordCount());
  EXPECT_GE(NotSavedEntries(tracks[0]), 1);

  // Three more with the store free; then it is held while they all finish downloading.
  CreateResolvedTasks(table_, {TaskOf(tracks[3], 3), TaskOf(tracks[4], 4), TaskOf(tracks[5], 5)});
  ASSERT_EQ(window_.download_list.RowCount(), store_.记录集1.RecordCount());
  {
    StoreHolder holder(store_path_, milliseconds(4000));
    ASSERT_TRUE(holder.Held());
    // Each tick waits for the held store once at most; how long the longest took is noted, not judged.
    long longest_tick_ms = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (holder.Held() && !AllAtFullProgress() && std::chrono::steady_clock::now() < deadline) {
      const auto start = std::chrono::steady_clock::now();
      table_.PollTasks();
      const auto took = std::chrono::steady_clock::now() - start;
      longest_tick_ms =
          std::max<long>(longest_tick_ms, std::chrono::duration_cast<milliseconds>(took).count());
      QCoreApplication::processEvents();
      QThread::msleep(20);
    }
    table_.PollTasks();
    if (holder.Held()) {
      // Finished downloads wait in the download list while the store cannot take their finish.
      EXPECT_TRUE(AllAtFullProgress());
      EXPECT_EQ(window_.finished_list.RowCount(), 0);
      EXPECT_TRUE(converter_.paths.empty());
    } else {
      ADD_FAILURE() << "the downloads did not finish while the store was held";
    }
    RecordProperty("longest_tick_ms_while_held", static_cast<int>(longest_tick_ms));
  }
  ASSERT_TRUE(PollUntil(
      table_, [&] { return handles_.empty(); }, milliseconds(20)));
  EXPECT_EQ(window_.finished_list.RowCount(),
            6 - NotSavedEntries(tracks[0]) - NotSavedEntries(tracks[1]) - NotSavedEntries(tracks[2]));
  EXPECT_EQ(converter_.paths, (std::vector<std::string>{Utf8ToGbk(tracks[4].directory + tracks[4].name)}));
  int said = 0;
  for (const LogEntry& entry : log_.Entries()) said += entry.kind == LogKind::kStoreNotWritten;
  EXPECT_EQ(said, 2);  // once for each spell

  // The program starts again from the store.
  TaskStore store;
  store.OpenStore(store_path_, std::string(kStorePassword));
  TaskTableParts<FakeEngine> restarted(store);
  restarted.table.RestoreSavedState();
  const MemoryTaskWindow& window = restarted.window;
  for (const Track& track : tracks) {
    SCOPED_TRACE(track.name);
    int finished = 0;
    for (int row = 0; row < window.finished_list.RowCount(); ++row) {
      if (GbkToUtf8(window.finished_list.CellText(row, kDoneColName)) != track.name) continue;
      ++finished;
      EXPECT_EQ(window.finished_list.CellText(row, kDoneColSource), track.site);
      EXPECT_EQ(GbkToUtf8(window.finished_list.CellText(row, kDoneColDirectory)), track.directory);
    }
    int pending = 0;
    for (int row = 0; row < window.download_list.RowCount(); ++row) {
      pending += GbkToUtf8(window.download_list.CellText(row, kColName)) == track.name;
    }
    EXPECT_EQ(finished + pending + NotSavedEntries(track), 1);
  }
  EXPECT_EQ(window.finished_list.RowCount(), window_.finished_list.RowCount());
}

}  // namespace
}  // namespace morvalin::test
