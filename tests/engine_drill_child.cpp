// The engine drill's child: one download through the real p2p.so, reported line by line on standard
// output so that the drill can kill it at any moment and start it again.
//
//   engine_drill_child URL DIRECTORY NAME
//
// Prints "started" once the task runs, "progress <bytes>" whenever the received count changes, and
// "finished <file name>" (exit 0, the name in ASCII) or "failed <code>" (exit 2) at the end; exit 3 when
// nothing ends in two minutes.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "engine_api/record_layout.h"
#include "p2p/p2p_test_support.h"

namespace {

namespace test = morvalin::test;

std::u16string Utf16(const std::string& utf8) {
  // The drill's addresses and paths are ASCII (temporary directories, 127.0.0.1).
  return test::U16(utf8);
}

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: engine_drill_child URL DIRECTORY NAME\n", stderr);
    return 64;
  }
  const test::P2pApi& api = test::P2p();
  if (!api.error.empty()) {
    std::fprintf(stderr, "%s\n", api.error.c_str());
    return 65;
  }
  api.Init();
  const test::ParamBlock block(Utf16(argv[1]), Utf16(argv[3]), Utf16(argv[2]));
  const std::uint32_t handle = api.CreateTask(block.data());
  if (handle == 0 || api.StartTask(handle) != 1) return 66;
  Say("started");

  std::int64_t reported = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < deadline) {
    const test::InfoBlock info = test::Query(handle);
    if (info.nTotalDownload() != reported) {
      reported = info.nTotalDownload();
      Say("progress " + std::to_string(reported));
    }
    if (info.stat() == morvalin::layout::kStatFinished) {
      api.UnInit();
      // The name written: a run killed before the engine saved its control file leaves a file that is
      // no longer known as the engine's own, and the next run takes a free name beside it.
      const std::u16string name = info.szFilename();
      Say("finished " + std::string(name.begin(), name.end()));
      return 0;
    }
    if (info.stat() == morvalin::layout::kStatFailed) {
      Say("failed " + std::to_string(info.fail_code()));
      api.UnInit();
      return 2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 3;
}
