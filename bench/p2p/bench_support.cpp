/*
 * Shared measurement helpers for the engine benchmarks. They time a curl download as the baseline
 * and one p2p.so download polled through Query. They also generate files whose mebibytes differ,
 * tell tmpfs from disk and compare two files. Each timing function returns seconds, or a negative
 * number when the download did not succeed.
 */
#include "bench/p2p/bench_support.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "bench/process_stats.h"
#include "engine_api/record_layout.h"
#include "p2p/p2p_test_support.h"

extern char** environ;

namespace morvalin::test {

namespace fs = std::filesystem;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Each mebibyte copies one pattern block and overwrites its first two bytes with the low 16 bits
// of its index; for i = 300 these are 44 and 1. Writing stops at the first stream failure, whose
// state is returned.
bool WriteGeneratedFile(const fs::path& path, std::size_t megabytes) {
  std::ofstream out(path, std::ios::binary);
  const std::string block = PatternData(1 << 20, 42);
  for (std::size_t i = 0; i < megabytes && out; ++i) {
    std::string chunk = block;
    chunk[0] = static_cast<char>(i);
    chunk[1] = static_cast<char>(i >> 8);
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  }
  return static_cast<bool>(out);
}

std::string FileSystemKind(const fs::path& path) {
  struct statfs info {};
  // A failed statfs gives "unknown"; any file system other than tmpfs counts as "disk".
  if (::statfs(path.c_str(), &info) != 0) return "unknown";
  return info.f_type == TMPFS_MAGIC ? "tmpfs" : "disk";
}

double EngineThreadCpuSeconds() { return bench::NamedThreadCpuSeconds("p2p-engine"); }

double TimeCurl(const std::string& url, const fs::path& target, bool sync_file, double* cpu_seconds) {
  std::vector<std::string> args = {"curl", "-s", "-o", target.string(), url};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  // posix_spawnp searches PATH for curl; wait4 reaps it and also returns its resource usage.
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  if (sync_file) {
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
  const double seconds = Seconds(Clock::now() - start);
  // User plus system CPU time of curl alone, summed from whole seconds and microseconds; it is
  // filled in even when curl failed.
  if (cpu_seconds) {
    *cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  // The time includes the fsync when sync_file is set. A spawn failure, a nonzero exit or death by
  // a signal gives -1.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double TimeEngine(const std::string& url, const fs::path& dir, const std::string& name) {
  ParamBlock block(U16(url), U16(name), dir.u16string());
  const std::uint32_t handle = P2p().CreateTask(block.data());
  // The clock starts after CreateTask, so only StartTask onward is timed.
  const auto start = Clock::now();
  P2p().StartTask(handle);
  double first_bytes = -1, all_bytes = -1;
  std::int32_t stat = 0;
  // Polled often, so that the time of the finished report is not rounded up by much.
  while (Seconds(Clock::now() - start) < 600) {
    const InfoBlock info = Query(handle);
    if (first_bytes < 0 && info.nTotalDownload() > 0) first_bytes = Seconds(Clock::now() - start);
    // all_bytes needs a known total size, since a size of 0 would match before any data.
    if (all_bytes < 0 && info.nTotalSize() > 0 && info.nTotalDownload() == info.nTotalSize()) {
      all_bytes = Seconds(Clock::now() - start);
    }
    stat = info.stat();
    if (stat == layout::kStatFinished || stat == layout::kStatFailed) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const double seconds = Seconds(Clock::now() - start);
  if (std::getenv("P2P_BENCH_VERBOSE")) {
    std::printf("  first bytes after %.3f s, all bytes after %.3f s, finished after %.3f s\n", first_bytes,
                all_bytes, seconds);
  }
  P2p().DeleteTask(handle);
  // The task is deleted in every case; only a finished task yields its time, a failure or the 600
  // s cap gives -1.
  return stat == layout::kStatFinished ? seconds : -1;
}

bool SameFiles(const fs::path& a, const fs::path& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  std::vector<char> ba(1 << 20), bb(1 << 20);
  for (;;) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    // Chunks of 1 MiB; unequal read counts mean unequal lengths, and both reading 0 means both
    // ended equal. A file that cannot be opened reads as zero bytes.
    if (fa.gcount() != fb.gcount()) return false;
    if (fa.gcount() == 0) return true;
    if (!std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
  }
}

}  // namespace morvalin::test
