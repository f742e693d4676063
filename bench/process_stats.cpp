#include "bench/process_stats.h"

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace morvalin::bench {

namespace {

double StatusKilobytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1));
  }
  return 0;
}

// User + system CPU seconds of the thread whose /proc/self/task/<tid>/stat this is.
double TaskStatCpuSeconds(const std::filesystem::path& stat_file) {
  std::ifstream stat(stat_file);
  std::string line;
  if (!std::getline(stat, line)) return 0;
  // Fields after the command name in parentheses, which may itself hold blanks: utime is the 14th
  // field of the line and stime the 15th.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stoll(field);
  }
  return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

double ProcessCpuSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double MainThreadCpuSeconds() {
  return TaskStatCpuSeconds("/proc/self/task/" + std::to_string(::getpid()) + "/stat");
}

double NamedThreadCpuSeconds(std::string_view name) {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string thread_name;
    std::getline(comm, thread_name);
    if (thread_name == name) return TaskStatCpuSeconds(task.path() / "stat");
  }
  return 0;
}

double ResidentMebibytes() { return StatusKilobytes("VmRSS") / 1024; }
double PeakResidentMebibytes() { return StatusKilobytes("VmHWM") / 1024; }

}  // namespace morvalin::bench
