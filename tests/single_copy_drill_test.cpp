// Two copies of the program started at once on one store, again and again: exactly one keeps the store
// and its main window, the other hands over and ends with 0. Between rounds the copy that stayed is ended
// by the session (SIGTERM) or killed (SIGKILL, leaving its lock and socket behind for the next round).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/file_ops.h"
#include "store/empty_store.h"
#include "store/task_store.h"
#include "tests/child_process.h"
#include "testsupport/scratch_dir.h"

namespace morvalin::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr int kRounds = 20;
constexpr auto kPatience = std::chrono::seconds(30);

// A run folder of its own: the program, its engine library and an empty store, as the build lays them.
class RunFolder {
 public:
  RunFolder() {
    const std::string build(MORVALIN_RUN_DIR);
    for (const char* file : {"/morvalin", "/p2p.so"}) {
      WriteWholeFile(scratch_.path() + file, ReadWholeFile(build + file));
      chmod((scratch_.path() + file).c_str(), 0755);
    }
    mkdir(scratch_.File("data").c_str(), 0755);
    // An empty store of its own: the run directory's may hold what a user did with the program.
    EXPECT_EQ(CreateEmptyStore(Store(), std::string(kStorePassword)), EmptyStoreResult::kCreated);
  }
  std::string Program() const { return scratch_.File("morvalin"); }
  std::string Store() const { return scratch_.File("data/Data.mdb"); }
  std::string Converter() const { return scratch_.File("zaruzuv3.exe"); }
  // The process named in the store's lock, 0 when there is no lock (or it is being written).
  pid_t LockOwner() const {
    const std::string lock = ReadWholeFile(Store() + ".lock");
    return static_cast<pid_t>(std::atoi(lock.c_str()));
  }

 private:
  ScratchDir scratch_{"morvalin-copies"};
};

std::string Output(ChildProcess& process) {
  std::string all;
  while (std::optional<std::string> line = process.ReadLine(milliseconds(1000))) all += *line + "\n";
  return all;
}

TEST(SingleCopyDrill, TwoCopiesStartedAtOnceLeaveOneWindow) {
  RunFolder run;
  ASSERT_FALSE(ReadWholeFile(run.Program()).empty());
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    DeleteFileAt(run.Converter());  // written again by the copy that builds its window
    std::array<std::unique_ptr<ChildProcess>, 2> copies;
    for (auto& copy : copies)
      copy = std::make_unique<ChildProcess>(run.Program(), std::vector<std::string>{}, true);

    // One copy hands over and ends; the other holds the lock and has built its window.
    std::array<int, 2> exit_codes = {-2, -2};
    int ended = -1;
    for (const auto deadline = steady_clock::now() + kPatience; steady_clock::now() < deadline;) {
      for (int i = 0; i < 2; ++i) {
        if (exit_codes[i] == -2 && copies[i]->Ended(exit_codes[i])) ended = ended < 0 ? i : 2;
      }
      if (ended == 0 || ended == 1) {
        if (run.LockOwner() == copies[1 - ended]->Pid() && FileExists(run.Converter())) break;
      }
      if (ended == 2) break;
      std::this_thread::sleep_for(milliseconds(10));
    }
    ASSERT_TRUE(ended == 0 || ended == 1) << "copies ended: " << exit_codes[0] << ", " << exit_codes[1];
    ChildProcess& later = *copies[ended];
    ChildProcess& owner = *copies[1 - ended];
    EXPECT_EQ(exit_codes[ended], 0);
    EXPECT_NE(Output(later).find("本程序已在运行"), std::string::npos);
    ASSERT_TRUE(owner.Running());
    ASSERT_EQ(run.LockOwner(), owner.Pid());
    ASSERT_TRUE(FileExists(run.Converter()));

    if (round % 2 == 0) {
      // The session ends it: the window closes as by the user, and the lock goes.
      ASSERT_EQ(kill(owner.Pid(), SIGTERM), 0);
      EXPECT_EQ(owner.Wait(kPatience), 0);
      EXPECT_FALSE(FileExists(run.Store() + ".lock"));
      EXPECT_FALSE(FileExists(run.Converter()));
    } else {
      // Killed: its lock and socket stay, and the next round's copies find them.
      EXPECT_TRUE(owner.Kill());
      EXPECT_TRUE(FileExists(run.Store() + ".lock"));
    }
  }
}

}  // namespace
}  // namespace morvalin::test
