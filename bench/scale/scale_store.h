#pragma once
// Store files for the scale benchmark, written with plain SQL in one transaction (the program's own
// write path is not what is measured).
#include <optional>
#include <string>
#include <vector>

namespace morvalin::bench {

struct StoredSettings {
  std::string speed;  // 下载速度, KB/s as text
  bool auto_start = false;
};

struct StoredTask {
  std::string url;
  std::string name;       // UTF-8
  std::string directory;  // UTF-8, ending in "/"
};

// Writes `path` afresh: the settings record when given, the pending tasks in order, and
// `finished_rows` records in 完成下载 with made-up names.
bool WriteScaleStore(const std::string& path, const std::optional<StoredSettings>& settings,
                     const std::vector<StoredTask>& pending, int finished_rows);

// The number of records in 完成下载 of the store at `path`; -1 when it cannot be read.
int CountFinished(const std::string& path);

// Milliseconds a bare read of every 完成下载 record in one statement takes, from opening the store at
// `path` on: what restoring the finished list costs the store at least. -1 on failure.
double TimeBareRead(const std::string& path);

// Milliseconds a bare "DELETE FROM 完成下载" takes on the store at `path` (keyed, with the program's
// durability setting): what emptying the finished list costs the store at least. -1 on failure.
double TimeBareClear(const std::string& path);

}  // namespace morvalin::bench
