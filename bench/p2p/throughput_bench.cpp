// p2p.so against `curl -o` on a large file served by nginx.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench/nginx_server.h"
#include "bench/p2p/bench_modes.h"
#include "bench/p2p/bench_support.h"
#include "p2p/p2p_test_support.h"
#include "testsupport/scratch_dir.h"

namespace morvalin::test {

namespace fs = std::filesystem;

int Throughput(std::size_t megabytes, int rounds) {
  ScratchDir scratch("p2p-bench");
  const fs::path dir = scratch.path();
  const fs::path www = dir / "www";
  const fs::path out = dir / "out";
  fs::create_directories(www);
  fs::create_directories(out);
  const fs::path source = www / "big.bin";
  if (scratch.path().empty() || !WriteGeneratedFile(source, megabytes)) {
    std::fprintf(stderr, "cannot write %s\n", source.c_str());
    return 1;
  }
  NginxServer server(www.string(), (dir / "nginx").string());
  if (!server.ok()) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 1;
  }
  const std::string url = server.Url("/big.bin");
  // On a disk the engine writes a finished file through to the disk; so does the baseline then.
  const std::string kind = FileSystemKind(out);
  const bool on_disk = kind != "tmpfs";
  const double goal = on_disk ? 0.90 : 0.95;
  const double mib = static_cast<double>(megabytes);
  std::printf("download %zu MiB from nginx on 127.0.0.1 to %s (%s)%s\n", megabytes, out.c_str(), kind.c_str(),
              on_disk ? ", curl followed by a sync of its file" : "");

  std::vector<double> curl_speeds, engine_speeds, ratios;
  for (int round = 1; round <= rounds; ++round) {
    const fs::path curl_file = out / "curl.bin";
    double curl = 0, curl_cpu = 0, engine = 0, engine_cpu = 0;
    bool same = false;
    // Each download starts with no dirty pages of the other to write back and with the other's file
    // gone, and the order alternates, so that neither side pays for the other's writes. (A file left
    // behind makes the next download take memory the machine has not used yet, which costs a virtual
    // machine much more: curl after a kept engine file ran at 330 MiB/s instead of 1,000.)
    auto run_curl = [&] {
      sync();
      curl = TimeCurl(url, curl_file, on_disk, &curl_cpu);
      fs::remove(curl_file);
    };
    auto run_engine = [&] {
      sync();
      const double before = EngineThreadCpuSeconds();
      engine = TimeEngine(url, out, "engine.bin");
      engine_cpu = EngineThreadCpuSeconds() - before;
      same = engine > 0 && SameFiles(source, out / "engine.bin");
      fs::remove(out / "engine.bin");
    };
    if (round % 2) {
      run_curl();
      run_engine();
    } else {
      run_engine();
      run_curl();
    }
    if (curl <= 0 || engine <= 0 || !same) {
      std::fprintf(stderr, "round %d failed (curl %.2f s, p2p.so %.2f s, identical %d)\n", round, curl,
                   engine, same);
      return 1;
    }
    curl_speeds.push_back(mib / curl);
    engine_speeds.push_back(mib / engine);
    ratios.push_back(curl / engine);
    std::printf(
        "  round %d: curl %5.0f MiB/s (CPU %.2f s), p2p.so %5.0f MiB/s (engine thread CPU %.2f s), ratio "
        "%.3f\n",
        round, mib / curl, curl_cpu, mib / engine, engine_cpu, curl / engine);
  }
  // The goal is judged on the median of the rounds' own ratios: each pair ran back to back, under much
  // the same load, which a shared machine changes from one pair to the next. The ratio of the median
  // speeds is printed beside it.
  const double ratio = Median(ratios);
  std::printf(
      "throughput on %s: median curl %.0f MiB/s, median p2p.so %.0f MiB/s; median of the rounds' ratios "
      "p2p.so/curl %.3f (goal >= %.2f) %s; ratio of the median speeds %.3f\n",
      kind.c_str(), Median(curl_speeds), Median(engine_speeds), ratio, goal,
      ratio >= goal ? "met" : "NOT MET", Median(engine_speeds) / Median(curl_speeds));
  P2p().UnInit();
  return 0;
}

}  // namespace morvalin::test
