// The window and the poll at scale, with the real engine library against nginx on 127.0.0.1:
//
//   show     - time (and CPU) from program start to the window's first paint, and peak memory, with
//              50,000 finished rows in the store, against the same with an empty store (goals: within
//              1.5x of its time; at most 120 MiB); the time over the empty store's is set beside a bare
//              SQL read of the records, what the store's format costs at least. The program may fill
//              the finished list just after the first paint: the time until every row is in it is
//              shown beside the show time, and the peak memory is taken with every row in it;
//   clear    - "清空日志" of those 50,000 rows, from the Yes to the empty list painted (goal: 0.3 s),
//              against a bare SQL delete of the same table on a copy of the same store;
//   idle     - CPU over ten seconds with 1,000 restored paused tasks (goal: under 1% of a core) and
//              with 300 tasks restored with auto-start at 1024 KB/s, 8 downloading and the rest waiting
//              (goal: under 3%), against the program with an empty store and with 8 such tasks alone;
//   slow     - CPU over ten seconds with 8, 300 and 1,000 tasks restored with auto-start from a slow
//              distant server (20 KB/s a connection in 1 KiB writes), 8 downloading and the rest
//              waiting (goals: under 1.5% of a core, and 1,000 tasks within 1.3x of 8 alone), and the
//              most connections open to that one host at once (goal: at most 16);
//   finish   - 300 small tasks restored with auto-start: seconds from program start until all are in
//              the finished list (goal: 30 s), against the moment the engine had finished them all.
//
// Each measurement runs the program in a process of its own (this executable, "program" mode), so
// that its time, CPU and memory are its own; nginx serves from another process. A missed goal is
// printed as MISSED; the exit status is 1 only when a measurement could not be made.
//
// Usage: scale_bench RUN_DIRECTORY [show] [idle] [slow] [finish]   (the build's bin/, which holds p2p.so;
//        without parts named, all three run)
//        scale_bench program SCENARIO RUN_DIRECTORY ENGINE_LIBRARY EXPECTED   (used by the above)
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/nginx_server.h"
#include "bench/report_line.h"
#include "bench/scale/scale_program.h"
#include "bench/scale/scale_store.h"

extern char** environ;

namespace morvalin::bench {
namespace {

namespace fs = std::filesystem;
using Figures = std::map<std::string, double>;

constexpr int kFinishedRows = 50000;
constexpr int kPausedTasks = 1000;
constexpr int kAutoStartTasks = 300;
constexpr int kManyTasks = 1000;
constexpr int kDownloadingAtOnce = 8;  // the engine's concurrent downloads
constexpr int kSmallFileBytes = 64 * 1024;
constexpr int kShowRounds = 5;
constexpr int kSlowRounds = 3;
// Any one run of the program is killed after this long (a tick that never ends, a task that hangs).
constexpr double kLimitSeconds = 100;

// Runs this executable in "program" mode and reads the "key value" lines it prints. A run still going
// after `limit_seconds` is killed; its figures then hold "killed_after_s". `sample`, when given, is called
// about every 100 ms while the program runs.
Figures RunProgram(const std::string& scenario, const std::string& run_directory,
                   const std::string& engine_library, int expected, double limit_seconds,
                   const std::function<void()>& sample = {}) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string expected_text = std::to_string(expected);
  const char* argv[] = {
      self.c_str(),          "program", scenario.c_str(), run_directory.c_str(), engine_library.c_str(),
      expected_text.c_str(), nullptr};
  int out[2];
  if (::pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return {};
  }
  const auto start = std::chrono::steady_clock::now();
  std::string text;
  bool killed = false;
  for (;;) {
    pollfd ready{out[0], POLLIN, 0};
    if (::poll(&ready, 1, 100) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(out[0], buffer, sizeof(buffer));
      if (n <= 0) break;  // the program has ended (or closed its output)
      text.append(buffer, static_cast<std::size_t>(n));
    }
    if (sample) sample();
    if (!killed && std::chrono::steady_clock::now() - start > std::chrono::duration<double>(limit_seconds)) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  Figures figures;
  std::istringstream lines(text);
  std::string key;
  double value = 0;
  while (lines >> key >> value) figures[key] = value;
  if (killed) {
    figures["killed_after_s"] = limit_seconds;
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", scenario.c_str());
  }
  return figures;
}

// A run directory with `store` copied in as data/Data.mdb.
std::string RunDirectory(const fs::path& root, const std::string& label, const fs::path& store) {
  const fs::path run = root / ("run-" + label);
  fs::remove_all(run);
  fs::create_directories(run / "data");
  fs::create_directories(run / "music");
  fs::copy_file(store, run / "data" / "Data.mdb");
  return run.string();
}

std::vector<StoredTask> Tasks(const NginxServer& server, const std::string& folder, int count,
                              const fs::path& directory) {
  std::vector<StoredTask> tasks;
  for (int i = 0; i < count; ++i) {
    const std::string name = "舞曲 " + std::to_string(i) + ".mp3";
    tasks.push_back(
        {server.Url("/" + folder + "/" + std::to_string(i) + ".mp3"), name, directory.string() + "/"});
  }
  return tasks;
}

// The files nginx serves: small/<i>.mp3 (distinct small files) and big/<i>.mp3 (links to one sparse
// file far larger than any measurement downloads; slow/<i>.mp3 the same, served slowly).
bool WriteServedFiles(const fs::path& www, int count) {
  fs::create_directories(www / "small");
  fs::create_directories(www / "big");
  fs::create_directories(www / "slow");
  const fs::path big = www / "big.bin";
  { std::ofstream(big, std::ios::binary); }
  fs::resize_file(big, std::uintmax_t{4} << 30);
  for (int i = 0; i < count; ++i) {
    std::ofstream small(www / "small" / (std::to_string(i) + ".mp3"), std::ios::binary);
    std::string bytes(kSmallFileBytes, static_cast<char>('a' + i % 26));
    bytes.replace(0, std::to_string(i).size(), std::to_string(i));
    small.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::error_code ec;
    fs::create_hard_link(big, www / "big" / (std::to_string(i) + ".mp3"), ec);
    if (!ec) fs::create_hard_link(big, www / "slow" / (std::to_string(i) + ".mp3"), ec);
    if (!small || ec) return false;
  }
  return true;
}

// The three parts of the benchmark over one served folder and one set of store files.
class ScaleBench {
 public:
  ScaleBench(const fs::path& root, const NginxServer& server, std::string engine)
      : root_(root), server_(server), engine_(std::move(engine)), music_(root / "music") {
    empty_ = Store("empty", std::nullopt, {}, 0);
    finished_ = Store("finished", std::nullopt, {}, kFinishedRows);
    paused_ = Store("paused", std::nullopt, Tasks(server, "big", kPausedTasks, music_), 0);
    const StoredSettings limited{"1024", true};
    eight_ = Store("eight", limited, Tasks(server, "big", kDownloadingAtOnce, music_), 0);
    waiting_ = Store("waiting", limited, Tasks(server, "big", kAutoStartTasks, music_), 0);
    const StoredSettings unlimited{"9999", true};
    slow_eight_ = Store("slow-eight", unlimited, Tasks(server, "slow", kDownloadingAtOnce, music_), 0);
    slow_waiting_ = Store("slow-waiting", unlimited, Tasks(server, "slow", kAutoStartTasks, music_), 0);
    slow_many_ = Store("slow-many", unlimited, Tasks(server, "slow", kManyTasks, music_), 0);
    small_ = Store("small", StoredSettings{"9999", true}, Tasks(server, "small", kAutoStartTasks, music_), 0);
  }

  bool Show() {
    std::vector<double> show_empty, show_full, cpu_empty, cpu_full, rss_empty, rss_full, filled, clear,
        bare_read, bare_clear;
    bool complete = true;
    for (int round = 0; round < kShowRounds; ++round) {
      Figures e = Run("show", "show-empty", empty_);
      Figures f = Run("show", "show-full", finished_);
      show_empty.push_back(e["show_ms"]);
      show_full.push_back(f["show_ms"]);
      cpu_empty.push_back(e["show_cpu_ms"]);
      cpu_full.push_back(f["show_cpu_ms"]);
      rss_empty.push_back(e["peak_mib"]);
      // With every row in the list, which may be just after the window is shown.
      rss_full.push_back(std::max(f["peak_mib"], f["complete_peak_mib"]));
      filled.push_back(f["complete_ms"]);
      clear.push_back(f["clear_ms"]);
      const fs::path copy = root_ / "bare-clear.mdb";
      fs::copy_file(finished_, copy, fs::copy_options::overwrite_existing);
      bare_read.push_back(TimeBareRead(finished_.string()));
      bare_clear.push_back(TimeBareClear(copy.string()));
      complete = complete && f["finished_rows"] == kFinishedRows && f["rows_after_clear"] == 0;
    }
    const double ratio = Median(show_full) / Median(show_empty);
    std::printf("show and clear: medians of %d alternated runs\n", kShowRounds);
    Line("show, 50,000 finished rows", Median(show_full), "ms", Median(show_empty), "empty store",
         "ratio " + std::to_string(ratio).substr(0, 4) + "x, goal <= 1.5x", ratio <= 1.5);
    const double cpu_ratio = Median(cpu_full) / Median(cpu_empty);
    Line("  CPU until shown", Median(cpu_full), "ms", Median(cpu_empty), "empty store",
         "ratio " + std::to_string(cpu_ratio).substr(0, 4) + "x, same goal", cpu_ratio <= 1.5);
    Line("  over the empty store's", Median(show_full) - Median(show_empty), "ms", Median(bare_read),
         "bare SQL read of the records", "", true);
    Line("  every finished row in the list", Median(filled), "ms", Median(show_full), "window shown", "",
         true);
    Line("peak memory, 50,000 finished rows", Median(rss_full), "MiB", Median(rss_empty), "empty store",
         "goal <= 120 MiB", Median(rss_full) <= 120);
    Line("clear 50,000 finished rows", Median(clear), "ms", Median(bare_clear), "bare SQL delete",
         "goal <= 300 ms", Median(clear) <= 300);
    return complete;
  }

  bool Idle() {
    Figures empty = Run("idle", "idle-empty", empty_);
    Figures paused = Run("idle", "idle-paused", paused_);
    Figures eight = Run("idle", "idle-eight", eight_);
    Figures waiting = Run("idle", "idle-waiting", waiting_);
    std::printf("CPU over 10 s, 3 s after the start\n");
    Line("1,000 paused tasks", paused["cpu_pct"], "%", empty["cpu_pct"], "empty store", "goal < 1%",
         paused["cpu_pct"] < 1);
    Line("  of it the UI thread", paused["ui_cpu_pct"], "%", empty["ui_cpu_pct"], "empty store", "", true);
    Line("300 auto-started, 1024 KB/s", waiting["cpu_pct"], "%", eight["cpu_pct"], "8 tasks alone",
         "goal < 3%", waiting["cpu_pct"] < 3);
    Line("  of it the UI thread", waiting["ui_cpu_pct"], "%", eight["ui_cpu_pct"], "8 tasks alone", "", true);
    return paused["rows"] == kPausedTasks && waiting["rows"] == kAutoStartTasks;
  }

  bool Slow() {
    std::vector<double> eight, waiting, many, ratios, ui_eight, ui_many;
    int most_eight = 0, most = 0;
    bool complete = true;
    for (int round = 0; round < kSlowRounds; ++round) {
      Figures e = Run("idle", "slow-eight", slow_eight_, &most_eight);
      Figures w = Run("idle", "slow-waiting", slow_waiting_, &most);
      Figures m = Run("idle", "slow-many", slow_many_, &most);
      eight.push_back(e["cpu_pct"]);
      waiting.push_back(w["cpu_pct"]);
      many.push_back(m["cpu_pct"]);
      ratios.push_back(m["cpu_pct"] / std::max(e["cpu_pct"], 1e-9));
      ui_eight.push_back(e["ui_cpu_pct"]);
      ui_many.push_back(m["ui_cpu_pct"]);
      complete = complete && w["rows"] == kAutoStartTasks && m["rows"] == kManyTasks;
    }
    most = std::max(most, most_eight);
    std::printf(
        "CPU over 10 s, 3 s after the start, 8 downloading from a slow server (20 KB/s a connection): "
        "medians "
        "of %d alternated runs\n",
        kSlowRounds);
    Line("8 tasks", Median(eight), "%", 0, "", "goal < 1.5%", Median(eight) < 1.5);
    Line("300 auto-started", Median(waiting), "%", Median(eight), "8 tasks alone", "goal < 1.5%",
         Median(waiting) < 1.5);
    const double ratio = Median(ratios);
    Line("1,000 auto-started", Median(many), "%", Median(eight), "8 tasks alone",
         "median ratio " + std::to_string(ratio).substr(0, 4) + "x, goals < 1.5%, <= 1.3x",
         Median(many) < 1.5 && ratio <= 1.3);
    Line("  of it the UI thread", Median(ui_many), "%", Median(ui_eight), "8 tasks alone", "", true);
    Line("most connections to the host at once", most, "", most_eight, "with 8 tasks", "goal <= 16",
         most <= 16);
    return complete;
  }

  bool Finish() {
    Figures finish = Run("finish", "finish", small_);
    std::printf("300 small tasks restored with auto-start\n");
    if (finish.count("killed_after_s") != 0) finish["finished_s"] = finish["killed_after_s"];
    Line("all in the finished list", finish["finished_s"], "s", finish["engine_done_s"], "engine done",
         "goal <= 30 s", finish["finished_rows"] == kAutoStartTasks && finish["finished_s"] <= 30);
    std::printf("  (%d of %d in the finished list)\n", static_cast<int>(finish["finished_rows"]),
                kAutoStartTasks);
    // Too slow is a missed goal, not a failed measurement.
    return finish.count("finished_s") != 0 || finish.count("killed_after_s") != 0;
  }

 private:
  fs::path Store(const std::string& label, const std::optional<StoredSettings>& settings,
                 const std::vector<StoredTask>& pending, int finished) {
    const fs::path path = root_ / (label + ".mdb");
    WriteScaleStore(path.string(), settings, pending, finished);
    return path;
  }
  // One run of the program on a fresh copy of `store`, with nothing downloaded yet; with
  // `most_connections`, the most connections open to the server at once while it ran.
  Figures Run(const std::string& scenario, const std::string& label, const fs::path& store,
              int* most_connections = nullptr) {
    fs::remove_all(music_);
    fs::create_directories(music_);
    const int expected = scenario == "finish" ? kAutoStartTasks : 0;
    const std::string run = RunDirectory(root_, label, store);
    std::function<void()> sample;
    if (most_connections != nullptr) {
      sample = [this, most_connections] {
        *most_connections = std::max(*most_connections, server_.OpenConnections());
      };
    }
    Figures figures = RunProgram(scenario, run, engine_, expected, kLimitSeconds, sample);
    // A run killed in the middle of a long tick says nothing itself: the store says how far it got.
    if (figures.count("killed_after_s") != 0)
      figures["finished_rows"] = CountFinished(run + "/data/Data.mdb");
    return figures;
  }

  fs::path root_;
  const NginxServer& server_;
  std::string engine_;
  fs::path music_;
  fs::path empty_, finished_, paused_, eight_, waiting_, small_, slow_eight_, slow_waiting_, slow_many_;
};

int Main(const std::string& bin, const std::vector<std::string>& parts) {
  const std::string engine = bin + "/p2p.so";
  if (!fs::exists(engine)) {
    std::fprintf(stderr, "no engine library at %s\n", engine.c_str());
    return 1;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  char pattern[] = "/tmp/morvalin-scale-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  const fs::path www = root / "www";
  fs::create_directories(root / "nginx");
  bool complete = WriteServedFiles(www, std::max({kPausedTasks, kAutoStartTasks, kManyTasks}));
  {
    NginxServer server(www.string(), (root / "nginx").string());
    if (!server.ok()) {
      std::fprintf(stderr, "nginx did not start: %s\n", server.error().c_str());
      complete = false;
    }
    if (complete) {
      ScaleBench bench(root, server, engine);
      const auto wanted = [&](const char* part) {
        return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
      };
      if (wanted("show")) complete = bench.Show() && complete;
      if (wanted("idle")) complete = bench.Idle() && complete;
      if (wanted("slow")) complete = bench.Slow() && complete;
      if (wanted("finish")) complete = bench.Finish() && complete;
    }
  }
  // SCALE_BENCH_KEEP=1 keeps the stores and run directories, to profile one scenario by hand.
  if (std::getenv("SCALE_BENCH_KEEP") == nullptr) {
    fs::remove_all(root);
  } else {
    std::printf("kept %s\n", root.c_str());
  }
  return complete ? 0 : 1;
}

}  // namespace
}  // namespace morvalin::bench

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "program") {
    return morvalin::bench::RunScaleProgram(argv[2], argv[3], argv[4], std::atoi(argv[5]));
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: scale_bench RUN_DIRECTORY [show] [idle] [slow] [finish]\n");
    return 2;
  }
  return morvalin::bench::Main(argv[1], std::vector<std::string>(argv + 2, argv + argc));
}
