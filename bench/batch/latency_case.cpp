// The batch over a distant site. Each round pastes 300 SiteD play-page lines, spread over three page
// hosts that answer every page 0.2 s late, into the real batch window over a task table on the real
// engine library, presses the button, and waits until all 300 small tracks (from a fourth server) are
// in the finished list. Measured from the button: the first media request at the media server, and
// the moment the last line has been read (the label turns to "解析完毕..."). The baseline of a round
// is the time the same 300 pages take read one after another, by a batch reader allowed one page at a
// time. The page servers count the most pages they were answering at one moment, each and together.
#include "bench/batch/latency_case.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/task_table_batch_host.h"
#include "batch/batch_test_support.h"
#include "batch/batch_window.h"
#include "bench/batch/program_run.h"
#include "bench/report_line.h"
#include "platform/code_page.h"
#include "resolve/batch_reader.h"
#include "testsupport/scratch_dir.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;

constexpr int kLines = 300;
constexpr int kHosts = 3;
constexpr int kPageDelayMs = 200;
constexpr std::size_t kMediaBytes = 8 * 1024;
constexpr double kFirstMediaGoalMs = 1500;

struct LatencyRound {
  double sequential_ms = -1;   // the baseline: every page one after another
  double first_media_ms = -1;  // from the button
  double last_line_ms = -1;    // from the button
  double finished_ms = -1;     // all tracks in the finished list, from the button
};

class LatencyCase {
 public:
  explicit LatencyCase(const std::string& run_dir) : run_dir_(run_dir), engine_(run_dir + "/p2p.so") {
    media_.LeaveOutOfAll();
    for (int i = 0; i < kLines; ++i) {
      test::FixtureServer& host = hosts_[i % kHosts];
      const std::string path = "/sited.example/play/" + std::to_string(i) + ".html";
      const std::string media = "/m/" + std::to_string(i) + ".mp3";
      host.ServeReplies(path, {test::FixtureReply{200,
                                                  "<div class=\"tie\"><h2>Track" + std::to_string(i) +
                                                      "</h2></div><script>var url = \"" + media_.Url(media) +
                                                      "\";</script>",
                                                  {},
                                                  kPageDelayMs,
                                                  false}});
      media_.ServeData(media, std::string(kMediaBytes, static_cast<char>('a' + i % 26)));
      lines_.push_back(host.Url(path));
    }
  }
  ~LatencyCase() { engine_.XL_UnInit(); }

  int MostPagesPerHost() const {
    int most = 0;
    for (const test::FixtureServer& host : hosts_) most = std::max(most, host.MostRequestsAtOnce());
    return most;
  }

  double Sequential() {
    QElapsedTimer clock;
    clock.start();
    CancelToken cancel;
    BatchReader reader(lines_, DefaultSiteTable(), cancel,
                       BatchReaderLimits{1, 1, std::chrono::milliseconds(1000)});
    for (std::size_t next = 0; next < lines_.size();) {
      const std::size_t taken = reader.TakeFrom(next).size();
      if (taken == 0) return -1;
      next += taken;
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
  }

  bool Round(LatencyRound& times) {
    times.sequential_ms = Sequential();
    const test::ScratchDir root("morvalin-latency-bench");
    const fs::path downloads = fs::path(root.path()) / "downloads";
    fs::create_directories(downloads);
    fs::copy_file(run_dir_ + "/data/Data.mdb", root.File("Data.mdb"));
    media_.ClearRequests();

    QElapsedTimer clock;
    std::unique_ptr<ProgramRun> run;
    run = std::make_unique<ProgramRun>(engine_, root.File("Data.mdb"), run_dir_ + "/kestrovan", [&] {
      if (times.finished_ms < 0 && run->window.finished_list.RowCount() == kLines) {
        times.finished_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      }
    });
    run->window.directory_text = Utf8ToGbk(downloads.string() + "/");
    run->window.speed_text = "9999";
    TaskTableBatchHost host(run->table);
    BatchWindow window(host);
    const QString creating = QString::fromUtf8("解析完毕，正在创建任务,请稍候...");
    window.SetStatusObserver([&](const QString& text) {
      if (times.last_line_ms < 0 && text == creating) times.last_line_ms = clock.nsecsElapsed() / 1e6;
    });
    window.show();
    std::string text;
    for (const std::string& line : lines_) text += line + "\n";
    window.编辑框1->setPlainText(QString::fromStdString(text));

    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
      if (times.first_media_ms < 0 && !media_.RequestedPaths().empty()) {
        times.first_media_ms = clock.nsecsElapsed() / 1e6;
      }
    });
    sampler.start(5);
    clock.start();
    QTest::mouseClick(window.按钮1, Qt::LeftButton);
    const bool done = test::WaitUntil([&] { return times.finished_ms >= 0; }, 180'000);
    sampler.stop();
    test::WaitUntil([&] { return !window.BatchRunning(); });
    run.reset();
    engine_.XL_UnInit();
    return done && times.first_media_ms >= 0;
  }

 private:
  const std::string run_dir_;
  test::FixtureServer hosts_[kHosts];
  test::FixtureServer media_{"127.0.0.1", 0, 64};
  std::vector<std::string> lines_;
  DlopenEngine engine_;
};

}  // namespace

bool RunLatencyCase(const std::string& run_dir, int rounds) {
  LatencyCase bench(run_dir);
  std::printf("latency case: %d rounds; %d lines on %d hosts, every page %d ms late; %zu-byte tracks\n",
              rounds, kLines, kHosts, kPageDelayMs, kMediaBytes);
  std::vector<double> sequential, first_media, last_line, finished, ratios;
  test::FixtureServer::ResetMostRequestsAtOnceOfAll();
  for (int round = 1; round <= rounds; ++round) {
    LatencyRound times;
    if (!bench.Round(times)) {
      std::fprintf(stderr, "latency round %d: not every track finished\n", round);
      return false;
    }
    std::printf(
        "  round %d: one after another %8.1f ms; first media %6.1f ms, last line read %8.1f ms (%.3f),"
        " all finished %8.1f ms\n",
        round, times.sequential_ms, times.first_media_ms, times.last_line_ms,
        times.last_line_ms / times.sequential_ms, times.finished_ms);
    sequential.push_back(times.sequential_ms);
    first_media.push_back(times.first_media_ms);
    last_line.push_back(times.last_line_ms);
    finished.push_back(times.finished_ms);
    ratios.push_back(times.last_line_ms / times.sequential_ms);
  }
  const int per_host = bench.MostPagesPerHost();
  const int in_all = test::FixtureServer::MostRequestsAtOnceOfAll();
  std::printf("medians of %d rounds\n", rounds);
  bench::Line("first media request after the button", bench::Median(first_media), "ms",
              bench::Median(sequential), "pages one after another", "goal <= 1.5 s",
              bench::Median(first_media) <= kFirstMediaGoalMs);
  bench::Line("last line read after the button", bench::Median(last_line), "ms", bench::Median(sequential),
              "pages one after another", "", true);
  std::printf("%-38s %8.3f      goal <= 0.333: %s\n", "  ratio to one after another (median)",
              bench::Median(ratios), bench::Median(ratios) <= 1.0 / 3 ? "met" : "MISSED");
  bench::Line("  all tracks finished", bench::Median(finished), "ms", bench::Median(sequential),
              "pages one after another", "every track arrives", true);
  std::printf("%-38s %8d      goal <= 2 per host, <= 4 in all (%d in all): %s\n",
              "most pages at once at one host", per_host, in_all,
              per_host <= 2 && in_all <= 4 ? "met" : "MISSED");
  return true;
}

}  // namespace morvalin
