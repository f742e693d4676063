// Benchmarks of p2p.so against a file server in a separate process (nginx on 127.0.0.1), run by run.sh,
// never by CTest. Files go to $TMPDIR.
//
//   p2p_bench throughput MEGABYTES ROUNDS   p2p.so against `curl -o` (and a sync of its file on a disk)
//   p2p_bench limit SECONDS RATE...         the limit held over every 10 s (and 60 s) window, SECONDS >= 10
//   p2p_bench limit-change                  a change of the limit while a download runs
//   p2p_bench first-request ROUNDS          from the start call to the request at the server
//   p2p_bench idle-cpu SECONDS              the engine thread's CPU while it waits
//   p2p_bench bad-input QUEUED              queries and memory with many queued, dribbling and failing tasks
#include <cstdio>
#include <string>
#include <vector>

#include "bench/p2p/bench_modes.h"
#include "p2p/p2p_test_support.h"

int main(int argc, char** argv) {
  using namespace morvalin::test;
  if (!P2p().error.empty()) {
    std::fprintf(stderr, "%s\n", P2p().error.c_str());
    return 1;
  }
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "throughput" && argc == 4) return Throughput(std::stoul(argv[2]), std::stoi(argv[3]));
  if (mode == "limit" && argc >= 4 && std::stoi(argv[2]) >= 10) {
    std::vector<int> rates;
    for (int i = 3; i < argc; ++i) rates.push_back(std::stoi(argv[i]));
    return Limit(rates.data(), rates.size(), std::stoi(argv[2]));
  }
  if (mode == "limit-change" && argc == 2) return LimitChange();
  if (mode == "first-request" && argc == 3) return FirstRequest(std::stoi(argv[2]));
  if (mode == "idle-cpu" && argc == 3) return IdleCpu(std::stoi(argv[2]));
  if (mode == "bad-input" && argc == 3) return BadInput(std::stoi(argv[2]));
  std::fprintf(stderr,
               "usage: p2p_bench throughput MEGABYTES ROUNDS | limit SECONDS RATE... | limit-change | "
               "first-request ROUNDS | idle-cpu SECONDS | bad-input QUEUED\n");
  return 2;
}
