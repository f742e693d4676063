// The eight-site batch, from the button to the finished list: eight play-page addresses, one for each
// supported site, pasted into the real batch window and its button pressed; the worker resolves them
// against fixture servers and creates the tasks on a task table over the real engine library; the
// table's one-second poll, driven by a real timer as in the program, moves each finished task to the
// finished list. Seven tracks are MP3 (SiteB's an MP4 of the same bytes), SiteE's an FLV of MP3 frames
// that the converter program turns into an MP3 once it is finished.
//
// Measured from the button, in each round: the moment the last byte of the last media file is on disk
// (every file read back equal to what was served, sampled every 10 ms while events run; the engine
// writes without a cache), and the moment the finished list holds all eight rows. The time between the
// two is set against the goal of 2 s; the time of the last byte is its baseline.
//
// SiteC's and SiteF's media addresses carry the fixed ports 88 and 8181: their servers listen there on
// a loopback address of their own, which needs the right to bind ports below 1024 (root).
//
// Before it, the latency case (latency_case.cpp): 300 lines on three hosts whose pages answer late.
//
// Usage: batch_bench RUN_DIRECTORY [ROUNDS [latency|sites]]   (the build's bin/: p2p.so, kestrovan,
// data/Data.mdb); the third argument runs one case alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/task_table_batch_host.h"
#include "batch/batch_test_support.h"
#include "batch/batch_window.h"
#include "bench/batch/latency_case.h"
#include "bench/batch/program_run.h"
#include "bench/report_line.h"
#include "convert/flv_test_support.h"
#include "engine/engine_binding.h"
#include "engine/task_records.h"
#include "platform/code_page.h"
#include "resolve/site_pages_test_support.h"
#include "store/task_store.h"
#include "tasks/flv_conversion.h"
#include "tasks/memory_task_window.h"
#include "tasks/task_table.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/test_application.h"
#include "text/text_ops.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;

constexpr int kDefaultRounds = 5;
constexpr int kLatencyRounds = 3;  // each reads 300 late pages one after another for its baseline
constexpr std::uint64_t kBytesPerConnection = 4'000'000;  // per second: the downloads overlap
constexpr std::size_t kMiB = 1 << 20;
constexpr int kSampleMs = 10;
constexpr double kGoalMs = 2000;
// Where the servers of the sites with fixed media ports listen, out of the way of anything on 127.0.0.1.
const std::string kFixedPortAddress = "127.0.8.8";

// Bytes that differ from a hole's zeros in every chunk, so that a chunk reads equal only once written.
std::string Pattern(std::size_t size, int seed) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(((i * 7 + seed) & 0xFF) | 1);
  return data;
}

// One media file as served and as it lands in the download folder.
struct Media {
  std::string file_name;  // in the download folder, as downloaded
  std::string data;
};

// Tells when every media file is on disk whole. A sample reads back, in each mebibyte of each file,
// the chunks after the last one found equal, until one differs or lies past the end of the file:
// downloads write each of their stretches from its start, so a sample reads little more than what
// arrived since the last. A file that had been seen and is gone was converted, so was whole.
class ArrivalWatch {
 public:
  ArrivalWatch(const fs::path& folder, const std::vector<Media>& media) {
    for (const Media& m : media) {
      files_.push_back(
          {folder / m.file_name, &m.data, std::vector<std::size_t>((m.data.size() + kMiB - 1) / kMiB)});
      for (std::size_t piece = 0; piece < files_.back().next.size(); ++piece)
        files_.back().next[piece] = piece * kMiB;
    }
  }

  // True once every file is whole.
  bool Sample() {
    bool all = true;
    for (File& file : files_) all = SampleFile(file) && all;
    return all;
  }

 private:
  static constexpr std::size_t kChunk = 64 * 1024;
  struct File {
    fs::path path;
    const std::string* data;
    std::vector<std::size_t> next;  // per mebibyte: the offset up to which the file is known equal
    bool seen = false;
    bool whole = false;
  };

  bool SampleFile(File& file) {
    if (file.whole) return true;
    const int fd = ::open(file.path.c_str(), O_RDONLY);
    if (fd < 0) return file.whole = file.seen;
    file.seen = true;
    struct stat st {};
    ::fstat(fd, &st);
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    const std::string& data = *file.data;
    bool whole = true;
    for (std::size_t piece = 0; piece < file.next.size(); ++piece) {
      const std::size_t end = std::min(data.size(), (piece + 1) * kMiB);
      std::size_t& at = file.next[piece];
      while (at < end) {
        const std::size_t n = std::min(kChunk, end - at);
        if (at + n > size || ::pread(fd, buffer_, n, static_cast<off_t>(at)) != static_cast<ssize_t>(n) ||
            data.compare(at, n, buffer_, n) != 0) {
          break;
        }
        at += n;
      }
      whole = whole && at == end;
    }
    ::close(fd);
    return file.whole = whole;
  }

  std::vector<File> files_;
  char buffer_[kChunk];
};

struct RoundTimes {
  double last_byte_ms = -1;
  double finished_ms = -1;
};

class BatchBench {
 public:
  explicit BatchBench(const std::string& run_dir)
      : run_dir_(run_dir),
        main_("127.0.0.1", 0, 64),
        port88_(kFixedPortAddress, 88, 16),
        port8181_(kFixedPortAddress, 8181, 16),
        engine_(run_dir + "/p2p.so") {}
  ~BatchBench() { engine_.XL_UnInit(); }

  bool ServersUp() const { return port88_.Port() > 0 && port8181_.Port() > 0; }
  std::uint64_t MediaBytes() const {
    std::uint64_t total = 0;
    for (const Media& m : media_) total += m.data.size();
    return total;
  }

  // Serves the eight sites' pages and media; returns the eight lines, in site order.
  std::vector<std::string> ServeSites() {
    std::vector<std::string> lines;
    auto add = [&](const test::SitePages& site, test::FixtureServer& media_server,
                   const std::string& media_path, const std::string& file_name, std::string data) {
      for (const auto& [path, body] : site.pages) {
        const std::string text = ReplaceAll(body, "{host}", main_.HostPort());
        main_.ServeBody(path, site.in_utf8 ? text : Utf8ToGbk(text));
      }
      media_server.ServeData(media_path, data, kBytesPerConnection);
      media_.push_back({file_name, std::move(data)});
      lines.push_back(main_.Url(site.line_path));
    };
    add(test::SiteAPages("TrackA", "/a/track"), main_, "/mp3/a/track.mp3", "TrackA.mp3",
        Pattern(3 * kMiB, 1));
    add(test::SiteBPages("TrackB", "b/track"), main_, "/djmusic/b/track.mp4", "TrackB.mp4",
        Pattern(5 * kMiB, 2));
    add(test::SiteCPages("TrackC", "music/c.mp3"), port88_, "/music/c.mp3", "TrackC.mp3",
        Pattern(4 * kMiB, 3));
    add(test::SiteDPages("TrackD", main_.Url("/media/d.mp3")), main_, "/media/d.mp3", "TrackD.mp3",
        Pattern(6 * kMiB, 4));
    // About 4 MiB of FLV: a tag of one 418-byte frame takes 433 bytes.
    add(test::SiteEPages("TrackE", "e/track.flv"), main_, "/dj/e/track.ik", "TrackE.flv",
        test::MakeFlvOfMp3(static_cast<int>(4 * kMiB / 433)).flv);
    add(test::SiteFPages("TrackF", "f/track.m4a"), port8181_, "/f/track.mp3", "TrackF.mp3",
        Pattern(2 * kMiB, 6));
    add(test::SiteGPages("TrackG", "/g/track.m4a"), main_, "/dj5202014/g/track.mp3", "TrackG.mp3",
        Pattern(7 * kMiB, 7));
    add(test::SiteHPages("TrackH", main_.Url("/media/h.mp3")), main_, "/media/h.mp3", "TrackH.mp3",
        Pattern(8 * kMiB, 8));
    return lines;
  }

  // One round in a fresh download folder and store; false when it did not end with eight finished rows.
  bool Round(const std::vector<std::string>& lines, RoundTimes& times) {
    const test::ScratchDir root("morvalin-batch-bench");
    const fs::path downloads = fs::path(root.path()) / "downloads";
    fs::create_directories(downloads);
    fs::copy_file(run_dir_ + "/data/Data.mdb", root.File("Data.mdb"));

    QElapsedTimer clock;
    std::unique_ptr<ProgramRun> run;
    run = std::make_unique<ProgramRun>(engine_, root.File("Data.mdb"), run_dir_ + "/kestrovan", [&] {
      if (times.finished_ms < 0 && run->window.finished_list.RowCount() == static_cast<int>(lines.size())) {
        times.finished_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      }
    });
    run->window.directory_text = Utf8ToGbk(downloads.string() + "/");

    SiteTable sites = test::SitesServedBy(main_);
    for (Site& site : sites) {
      if (site.name == "SiteC" || site.name == "SiteF") site.media_host = kFixedPortAddress;
    }
    TaskTableBatchHost host(run->table);
    BatchWindow window(host, sites);
    window.show();
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    window.编辑框1->setPlainText(QString::fromStdString(text));

    ArrivalWatch watch(downloads, media_);
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
      if (times.last_byte_ms < 0 && watch.Sample())
        times.last_byte_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    });
    sampler.start(kSampleMs);
    clock.start();
    QTest::mouseClick(window.按钮1, Qt::LeftButton);
    const bool done = test::WaitUntil([&] { return times.last_byte_ms >= 0 && times.finished_ms >= 0; });
    sampler.stop();
    test::WaitUntil([&] { return !window.BatchRunning(); });
    run->converter.WaitForAll(60'000);
    run.reset();
    engine_.XL_UnInit();
    return done;
  }

 private:
  const std::string run_dir_;
  test::FixtureServer main_;      // pages, and the media of every site without a fixed port
  test::FixtureServer port88_;    // SiteC's media
  test::FixtureServer port8181_;  // SiteF's media
  std::vector<Media> media_;
  DlopenEngine engine_;
};

using bench::Line;
using bench::Median;

int Main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: batch_bench RUN_DIRECTORY [ROUNDS [latency|sites]]\n");
    return 2;
  }
  const std::string run_dir = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultRounds;
  const std::string only = argc > 3 ? argv[3] : "";
  if (!fs::exists(run_dir + "/p2p.so")) {
    std::fprintf(stderr, "no engine library at %s/p2p.so\n", run_dir.c_str());
    return 1;
  }
  test::TestApplication();
  // The latency case needs no fixed port; it runs first, in its own servers and engine session.
  if (only != "sites" && !RunLatencyCase(run_dir, std::min(rounds, kLatencyRounds))) return 1;
  if (only == "latency") return 0;
  BatchBench bench(run_dir);
  if (!bench.ServersUp()) {
    std::printf("skipped: the media servers of SiteC and SiteF need ports 88 and 8181 on %s (run as root)\n",
                kFixedPortAddress.c_str());
    return 0;
  }
  const std::vector<std::string> lines = bench.ServeSites();
  std::printf(
      "eight-site batch, from the button: %d rounds; %zu tracks, %.1f MiB, SiteE's an FLV converted;"
      " %.1f MB/s per connection\n",
      rounds, lines.size(), static_cast<double>(bench.MediaBytes()) / kMiB, kBytesPerConnection / 1e6);
  std::vector<double> last_byte, finished, after;
  for (int round = 1; round <= rounds; ++round) {
    RoundTimes times;
    if (!bench.Round(lines, times)) {
      std::fprintf(stderr, "round %d: not all eight finished (last byte %.0f ms, finished list %.0f ms)\n",
                   round, times.last_byte_ms, times.finished_ms);
      return 1;
    }
    std::printf("  round %d: last byte %7.1f ms, all eight finished %7.1f ms, after the last byte %7.1f ms\n",
                round, times.last_byte_ms, times.finished_ms, times.finished_ms - times.last_byte_ms);
    last_byte.push_back(times.last_byte_ms);
    finished.push_back(times.finished_ms);
    after.push_back(times.finished_ms - times.last_byte_ms);
  }
  std::printf("medians of %d rounds\n", rounds);
  Line("finished list after the last byte", Median(after), "ms", Median(last_byte), "last byte",
       "goal <= 2 s", Median(after) <= kGoalMs);
  Line("  all eight in the finished list", Median(finished), "ms", Median(last_byte), "last byte", "", true);
  return 0;
}

}  // namespace
}  // namespace morvalin

int main(int argc, char** argv) { return morvalin::Main(argc, argv); }
