// The program killed with SIGKILL at random moments while small downloads finish, again and again on one
// store, with the real engine library and a fixture server: after every kill each track is either still
// pending or finished, never both and never neither, and a finished record carries its own track's site
// and folder. The finishes of one poll are one transaction, so no moment of a kill can split one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/fake_engine.h"
#include "platform/code_page.h"
#include "tasks/task_creation.h"
#include "tasks/task_test_fixture.h"
#include "tests/child_process.h"
#include "testsupport/fixture_server.h"
#include "testsupport/scratch_dir.h"

namespace morvalin::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr int kRounds = 50;
constexpr int kTracksAtOnce = 10;

struct Track {
  std::string stem;  // the file name without ".mp3"
  std::string site;
  std::string directory;  // ends in "/"
};

// One record as the drill checks it: the file name, the site and the folder.
struct Kept {
  std::string name, site, directory;
};

std::vector<Kept> ReadKept(RecordSet& records, Field name, Field site, Field directory) {
  std::vector<Kept> kept;
  const int count = records.RecordCount();
  for (int i = 0; i < count; ++i) {
    records.GoToRecord(i);
    kept.push_back({records.ReadText(name), records.ReadText(site), records.ReadText(directory)});
  }
  return kept;
}

class FinishKillDrill : public ::testing::Test {
 protected:
  // Ten new tracks, created as a batch creates them (the engine here is a stand-in: the child's real
  // engine downloads them after its restore).
  void AddTracks() {
    TaskStore store;
    store.OpenStore(store_path_, std::string(kStorePassword));
    TaskTableParts<FakeEngine> parts(store);
    std::vector<NewTask> tasks;
    for (int i = 0; i < kTracksAtOnce; ++i) {
      const int n = static_cast<int>(tracks_.size());
      const fs::path folder = fs::path(scratch_.path()) / ("folder " + std::to_string(n));
      fs::create_directories(folder);
      tracks_.push_back(
          {"kill " + std::to_string(n), "site" + std::to_string(n) + ".example", folder.string() + "/"});
      server_.ServeData("/" + std::to_string(n), std::string(4096 + n, static_cast<char>('a' + n % 26)));
      tasks.push_back({server_.Url("/" + std::to_string(n)), tracks_.back().stem + ".mp3",
                       tracks_.back().directory, tracks_.back().site});
    }
    CreateResolvedTasks(parts.table, tasks);
    ASSERT_EQ(parts.handles.size(), static_cast<std::size_t>(kTracksAtOnce));
  }

  // Every track pending or finished, once, under its own site and folder. Returns the pending count.
  int CheckStore(int round) {
    TaskStore store;
    store.OpenStore(store_path_, std::string(kStorePassword));
    EXPECT_TRUE(store.记录集1.IsOpen() && store.记录集3.IsOpen()) << "round " << round;
    const std::vector<Kept> pending =
        ReadKept(store.记录集1, Field::k下载文件名, Field::k歌曲来源, Field::k下载路径);
    const std::vector<Kept> finished =
        ReadKept(store.记录集3, Field::k文件名, Field::k歌曲来源, Field::k下载目录);
    for (const Track& track : tracks_) {
      int places = 0;
      for (const Kept& kept : pending) {
        if (kept.directory != track.directory) continue;
        ++places;
        EXPECT_EQ(kept.site, track.site) << track.stem << " pending, round " << round;
      }
      for (const Kept& kept : finished) {
        if (kept.directory != track.directory) continue;
        ++places;
        EXPECT_EQ(kept.site, track.site) << track.stem << " finished, round " << round;
        // The engine may have written it as "<stem> (2).mp3" after a kill between its end and its finish.
        EXPECT_EQ(kept.name.rfind(track.stem, 0), 0u) << kept.name << ", round " << round;
      }
      EXPECT_EQ(places, 1) << track.stem << " at round " << round;
    }
    EXPECT_EQ(pending.size() + finished.size(), tracks_.size()) << "round " << round;
    std::int32_t number = 0;
    for (int i = 0; i < store.记录集1.RecordCount(); ++i) {
      store.记录集1.GoToRecord(i);
      store.记录集1.ReadInt(Field::k编号, number);
      EXPECT_EQ(number, i + 1) << "round " << round;
    }
    return static_cast<int>(pending.size());
  }

  ScratchDir scratch_{"finish-kill-drill"};
  const std::string store_path_ = MakeEmptyStore(scratch_.path());
  FixtureServer server_;
  std::vector<Track> tracks_;
};

TEST_F(FinishKillDrill, AfterEveryKillEachTrackIsPendingOrFinishedOnce) {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> early_ms(0, 150);
  std::uniform_int_distribution<int> late_ms(0, 40);
  std::bernoulli_distribution among_finishes(0.8);
  int pending = 0;
  int finishes_seen = 0;
  int split_rounds = 0;  // kills after which some of the ten tracks were finished and some pending
  for (int round = 0; round < kRounds; ++round) {
    if (pending == 0) {
      AddTracks();
      pending = kTracksAtOnce;
    }
    {
      ChildProcess child(FINISH_DRILL_CHILD, {store_path_});
      ASSERT_TRUE(child.Running());
      const auto restored = child.ReadLine(milliseconds(30000));
      ASSERT_TRUE(restored && restored->rfind("restored ", 0) == 0) << "round " << round;
      // Most kills come among the finishes (the first one seen, then a little later); some earlier,
      // among the downloads.
      auto kill_at = std::chrono::steady_clock::now() + milliseconds(early_ms(random));
      if (among_finishes(random)) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::optional<std::string> line;
        do {
          line = child.ReadLine(milliseconds(2));
        } while (!(line && line->rfind("left ", 0) == 0) && std::chrono::steady_clock::now() < deadline);
        ++finishes_seen;
        kill_at = std::chrono::steady_clock::now() + milliseconds(late_ms(random));
      }
      while (std::chrono::steady_clock::now() < kill_at) {
        const auto line = child.ReadLine(milliseconds(1));
        if (line && line->rfind("left ", 0) == 0) ++finishes_seen;
      }
      child.Kill();
    }
    pending = CheckStore(round);
    if (HasFailure()) return;
    split_rounds += pending > 0 && pending < kTracksAtOnce;
  }
  RecordProperty("finishes_before_a_kill", finishes_seen);
  RecordProperty("rounds_killed_among_the_finishes", split_rounds);

  // Left alone, the last run finishes what is left, each track once.
  ChildProcess child(FINISH_DRILL_CHILD, {store_path_});
  std::optional<std::string> line;
  do {
    line = child.ReadLine(milliseconds(60000));
  } while (line && *line != "done");
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(child.Wait(milliseconds(30000)), 0);
  EXPECT_EQ(CheckStore(kRounds), 0);
}

}  // namespace
}  // namespace morvalin::test
