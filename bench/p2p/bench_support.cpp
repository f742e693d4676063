#include "bench/p2p/bench_support.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine_api/record_layout.h"
#include "p2p/p2p_test_support.h"

extern char** environ;

namespace morvalin::test {

namespace fs = std::filesystem;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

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
  if (::statfs(path.c_str(), &info) != 0) return "unknown";
  return info.f_type == TMPFS_MAGIC ? "tmpfs" : "disk";
}

double EngineThreadCpuSeconds() {
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name != "p2p-engine") continue;
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the name in parentheses; utime and stime are the 14th and 15th of the line.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14 || i == 15) ticks += std::stoll(field);
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return 0;
}

double TimeCurl(const std::string& url, const fs::path& target, bool sync_file, double* cpu_seconds) {
  std::vector<std::string> args = {"curl", "-s", "-o", target.string(), url};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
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
  if (cpu_seconds) {
    *cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double TimeEngine(const std::string& url, const fs::path& dir, const std::string& name) {
  ParamBlock block(U16(url), U16(name), dir.u16string());
  const std::uint32_t handle = P2p().CreateTask(block.data());
  const auto start = Clock::now();
  P2p().StartTask(handle);
  double first_bytes = -1, all_bytes = -1;
  std::int32_t stat = 0;
  // Polled often, so that the time of the finished report is not rounded up by much.
  while (Seconds(Clock::now() - start) < 600) {
    const InfoBlock info = Query(handle);
    if (first_bytes < 0 && info.nTotalDownload() > 0) first_bytes = Seconds(Clock::now() - start);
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
  return stat == layout::kStatFinished ? seconds : -1;
}

bool SameFiles(const fs::path& a, const fs::path& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  std::vector<char> ba(1 << 20), bb(1 << 20);
  for (;;) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount()) return false;
    if (fa.gcount() == 0) return true;
    if (!std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
  }
}

}  // namespace morvalin::test
