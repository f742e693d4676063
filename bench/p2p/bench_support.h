#pragma once
// Helpers shared by the engine benchmarks: clocks and medians, generated files, CPU time of the engine
// thread, `curl -o` as the baseline, and one download through p2p.so.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/nginx_server.h"
#include "bench/report_line.h"

namespace morvalin::test {

using bench::LoggedRequest;
using bench::NginxServer;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d);
// Seconds since the epoch, comparable with the times in nginx's access log.
double WallSeconds();
using bench::Median;

// A file of `megabytes` MiB in which no two mebibytes are alike.
bool WriteGeneratedFile(const std::filesystem::path& path, std::size_t megabytes);
// "tmpfs" for a file system in memory, else "disk".
std::string FileSystemKind(const std::filesystem::path& path);

// CPU seconds used so far by the engine's own thread (named "p2p-engine"); 0 when it is not running.
double EngineThreadCpuSeconds();

// Runs `curl -s -o target url`, then, when `sync_file` is set, writes the file to disk as the engine
// does with a finished download. Returns the seconds it all took, or a negative number on failure.
double TimeCurl(const std::string& url, const std::filesystem::path& target, bool sync_file,
                double* cpu_seconds);

// Downloads `url` to `dir`/`name` through p2p.so (the file is left there). Returns the seconds from the
// start call to the query that reports the task finished, or a negative number when it failed.
double TimeEngine(const std::string& url, const std::filesystem::path& dir, const std::string& name);

bool SameFiles(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace morvalin::test
