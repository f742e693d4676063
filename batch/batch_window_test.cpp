// The batch window driven as a user drives it: addresses typed or pasted into the box, the button
// clicked, pages served by a fixture server, tasks handed to a recording host.
#include "batch/batch_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <chrono>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_host.h"
#include "batch/batch_test_support.h"
#include "batch/resolve_worker.h"
#include "platform/code_page.h"
#include "testsupport/test_application.h"
#include "web/http_request.h"

namespace morvalin {
namespace {

using test::FixtureServer;

// Records what the window asks of the program; its directory stands for the main window's box. It can
// be told to throw from its first few directory reads or task creations, as a failing store would.
class RecordingHost : public BatchHost {
 public:
  struct Task {
    std::string media_url, file_name, directory, host_key;
    bool operator==(const Task&) const = default;
    friend void PrintTo(const Task& task, std::ostream* out) {
      *out << task.media_url << "|" << task.file_name << "|" << task.directory << "|" << task.host_key;
    }
  };
  enum class Fault { kNone, kCreationThrows, kDirectoryThrows };

  std::string DirectoryText() override {
    if (Failing(Fault::kDirectoryThrows)) throw std::runtime_error("directory box unreadable");
    return directory;
  }
  void SetSpeedLimit(std::int32_t limit) override {
    calls.push_back("SetSpeedLimit " + std::to_string(limit));
  }
  void RestoreSpeedLimit() override { calls.push_back("RestoreSpeedLimit"); }
  void CreateResolvedTask(const std::string& media_url, const std::string& file_name, const std::string& dir,
                          const std::string& host_key) override {
    if (Failing(Fault::kCreationThrows)) throw std::runtime_error("task creation failed");
    tasks.push_back({media_url, file_name, dir, host_key});
    calls.push_back("CreateResolvedTask");
  }
  void CreateResolvedTasks(const std::vector<ResolvedItemFields>& items) override {
    group_sizes.push_back(items.size());
    BatchHost::CreateResolvedTasks(items);
  }
  void ReportLineOutcome(std::size_t line_number, const std::string& line,
                         const LineOutcome& outcome) override {
    outcomes.push_back({line_number, line, outcome, tasks.size()});
  }
  void ReportBatchSummary(const BatchSummary& summary) override { summaries.push_back(summary); }

  struct Reported {
    std::size_t line_number;
    std::string line;
    LineOutcome outcome;
    std::size_t tasks_before;  // tasks created when it was reported
  };

  std::string directory = "/music/";
  Fault fault = Fault::kNone;
  int faults_left = 0;             // how many more calls of the faulty kind throw
  std::vector<std::string> calls;  // speed-limit calls and task creations, in order
  std::vector<Task> tasks;
  std::vector<std::size_t> group_sizes;  // the items of each group handed over, in order
  std::vector<Reported> outcomes;
  std::vector<BatchSummary> summaries;

 private:
  bool Failing(Fault kind) {
    if (fault != kind || faults_left == 0) return false;
    --faults_left;
    return true;
  }
};

using Calls = std::vector<std::string>;

const std::string kCounting = "正在解析下载地址，请稍候...   ";
const std::string kCreating = "解析完毕，正在创建任务,请稍候...";

class BatchWindowTest : public ::testing::Test {
 protected:
  BatchWindowTest() {
    test::TestApplication();
    window = std::make_unique<BatchWindow>(host, test::SitesServedBy(server));
    window->SetStatusObserver([this](const QString& text) { labels.push_back(text.toStdString()); });
  }

  // A SiteD play page: the whole media URL and the title, in UTF-8 as that site serves them.
  std::string ServeSiteD(const std::string& name) {
    const std::string path = "/sited.example/play/" + name + ".html";
    server.ServeBody(path, "<html><script>var url = \"" + server.Url("/media/" + name + ".mp3") +
                               "\";</script><div class=\"tie\"><h2>" + name + "</h2></div></html>");
    return server.Url(path);
  }
  RecordingHost::Task SiteDTask(const std::string& name) const {
    return {server.Url("/media/" + name + ".mp3"), name + ".mp3", host.directory, "sited.example"};
  }

  // Shows the window, pastes `text` (LF line breaks, as the clipboard gives them), clicks the button
  // and waits until the worker has ended.
  void PasteAndRun(const std::string& text) {
    window->show();
    window->编辑框1->setPlainText(QString::fromStdString(text));
    ClickAndWait();
  }
  void ClickAndWait() {
    QTest::mouseClick(window->按钮1, Qt::LeftButton);
    ASSERT_TRUE(test::WaitUntil([&] { return !window->BatchRunning(); }));
  }

  void ExpectIdleAndHidden() {
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->按钮1->isEnabled());
    EXPECT_TRUE(window->编辑框1->isEnabled());
    EXPECT_TRUE(window->编辑框1->toPlainText().isEmpty());
    EXPECT_TRUE(window->标签1->text().isEmpty());
  }

  FixtureServer server;
  RecordingHost host;
  std::unique_ptr<BatchWindow> window;
  std::vector<std::string> labels;  // UTF-8
};

TEST_F(BatchWindowTest, LooksAsDesignedAndStartsHiddenAndIdle) {
  EXPECT_EQ(window->windowTitle().toStdString(), "Tessivar（一个播放地址一行，可同时下载不同舞曲网舞曲）");
  EXPECT_EQ(window->pos(), QPoint(50, 50));
  EXPECT_EQ(window->size(), QSize(618, 266));
  EXPECT_EQ(window->编辑框1->geometry(), QRect(5, 8, 603, 192));
  EXPECT_EQ(window->标签1->geometry(), QRect(7, 208, 377, 17));
  EXPECT_EQ(window->按钮1->geometry(), QRect(488, 203, 121, 32));
  EXPECT_EQ(window->选择框1->geometry(), QRect(396, 207, 80, 24));
  EXPECT_EQ(window->标签1->text().toStdString(), "等待解析...");
  EXPECT_EQ(window->按钮1->text().toStdString(), "解析并下载");
  EXPECT_EQ(window->选择框1->text().toStdString(), "显示在前");
  EXPECT_FALSE(window->isVisible());
}

TEST_F(BatchWindowTest, EmptyBatchCountsZeroCreatesNothingAndRestoresTheSpeedLimit) {
  PasteAndRun("");
  EXPECT_EQ(labels, (std::vector<std::string>{kCounting + "0/0", kCreating, ""}));
  EXPECT_TRUE(host.tasks.empty());
  EXPECT_EQ(host.calls, (Calls{"SetSpeedLimit 400", "RestoreSpeedLimit"}));
  ExpectIdleAndHidden();
}

TEST_F(BatchWindowTest, TypedLinesWithAFinalBreakCountThree) {
  const std::string a = ServeSiteD("a"), b = ServeSiteD("b"), c = ServeSiteD("c");
  window->show();
  for (const std::string& line : {a, b, c}) {
    QTest::keyClicks(window->编辑框1, QString::fromStdString(line));
    QTest::keyClick(window->编辑框1, Qt::Key_Return);
  }
  ClickAndWait();
  EXPECT_EQ(labels, (std::vector<std::string>{kCounting + "0/3", kCounting + "1/3", kCounting + "2/3",
                                              kCounting + "3/3", kCreating, ""}));
  EXPECT_EQ(host.tasks, (std::vector<RecordingHost::Task>{SiteDTask("a"), SiteDTask("b"), SiteDTask("c")}));
  ExpectIdleAndHidden();
}

// Each case pastes a text and expects the label's line numbers (after "0/n") and the tasks made.
struct CountCase {
  const char* name;
  std::vector<std::string> lines;    // a one-letter line stands for that SiteD page; joined with LF
  std::vector<std::string> counted;  // "i/n" texts after "0/n"
  std::vector<std::string> tasks;    // SiteD pages, in task order
};

TEST_F(BatchWindowTest, LabelCountsLinesThatYieldItems) {
  const std::vector<CountCase> cases = {
      {"empty line between two counts as a line",
       {"a", "", "b", "c"},
       {"1/4", "3/4", "4/4"},
       {"a", "b", "c"}},
      {"unknown last lines leave an earlier number",
       {"a", "http://www.unknown.example/1.html", "no address here"},
       {"1/3"},
       {"a"}},
      {"the same address twice gives two tasks", {"a", "a"}, {"1/2", "2/2"}, {"a", "a"}},
      {"a host key in capitals is not a site", {"http://SITED.EXAMPLE/play/1.html", "b"}, {"2/2"}, {"b"}},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    labels.clear();
    host.tasks.clear();
    std::string text;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      if (i > 0) text += "\n";
      text += c.lines[i].size() == 1 ? ServeSiteD(c.lines[i]) : c.lines[i];
    }
    PasteAndRun(text);
    const std::string n = std::to_string(c.lines.size());
    std::vector<std::string> expected_labels = {kCounting + "0/" + n};
    for (const std::string& counted : c.counted) expected_labels.push_back(kCounting + counted);
    expected_labels.push_back(kCreating);
    expected_labels.push_back("");
    EXPECT_EQ(labels, expected_labels);
    std::vector<RecordingHost::Task> expected_tasks;
    for (const std::string& name : c.tasks) expected_tasks.push_back(SiteDTask(name));
    EXPECT_EQ(host.tasks, expected_tasks);
    ExpectIdleAndHidden();
  }
}

TEST_F(BatchWindowTest, ALineNamingTwoSitesMovesTheLabelTwice) {
  // SiteC comes before SiteD; both read the same page.
  const std::string path = "/sitec.example/sited.example/1.html";
  server.ServeBody(path,
                   "player(\"c.mp3\");get x.html', 'C' ,' <div class=\"tie\"><h2>both</h2></div>"
                   "var url = \"http://x/1.mp3\";");
  PasteAndRun(server.Url(path));
  EXPECT_EQ(labels, (std::vector<std::string>{kCounting + "0/1", kCounting + "1/1", kCounting + "1/1",
                                              kCreating, ""}));
  ASSERT_EQ(host.tasks.size(), 2u);
  EXPECT_EQ(host.tasks[0].host_key, "sitec.example");
  EXPECT_EQ(host.tasks[1], (RecordingHost::Task{"http://x/1.mp3", "both.mp3", "/music/", "sited.example"}));
  ASSERT_EQ(host.outcomes.size(), 2u);
  EXPECT_EQ(host.outcomes[1].outcome.host_key, "sited.example");
}

// Every line is reported with its number and as typed, before any task of its own or of a later line is
// made; the batch's counts come once, after its tasks.
TEST_F(BatchWindowTest, EveryLineEndsInAReportedOutcomeAndTheBatchIsCounted) {
  const std::string both = "/sitec.example/sited.example/2.html";
  server.ServeBody(both, "player(\"c.mp3\");get x.html', 'C' ,'");  // SiteD lacks its markers
  const std::string lines[] = {ServeSiteD("a"), "", "  junk  ", server.Url("/sited.example/gone.html"),
                               server.Url(both)};
  PasteAndRun(lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3] + "\n" + lines[4]);

  using Kind = LineOutcome::Kind;
  const std::vector<std::pair<std::size_t, Kind>> expected = {{1, Kind::kTrack},   {2, Kind::kSkipped},
                                                              {3, Kind::kSkipped}, {4, Kind::kFailed},
                                                              {5, Kind::kTrack},   {5, Kind::kFailed}};
  ASSERT_EQ(host.outcomes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const RecordingHost::Reported& got = host.outcomes[i];
    EXPECT_EQ(got.line_number, expected[i].first) << i;
    EXPECT_EQ(got.line, lines[got.line_number - 1]) << i;
    EXPECT_EQ(got.outcome.kind, expected[i].second) << i;
    // Only line 1 gives a track before line 5.
    EXPECT_LE(got.tasks_before, got.line_number == 1 ? 0u : 1u) << i;
  }
  EXPECT_EQ(host.outcomes[3].outcome.http_status, 404);
  EXPECT_EQ(host.tasks.size(), 2u);
  ASSERT_EQ(host.summaries.size(), 1u);
  const BatchSummary& summary = host.summaries[0];
  EXPECT_EQ(summary.lines, 5u);
  EXPECT_EQ(summary.tracks, 2u);
  EXPECT_EQ(summary.skipped, 2u);
  EXPECT_EQ(summary.failed, 2u);
}

TEST_F(BatchWindowTest, TwoThousandLinesOfJunkEndSkippedOneByOne) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "junk line " + std::to_string(i) + "\n";
  PasteAndRun(text);
  ASSERT_EQ(host.outcomes.size(), 2000u);
  EXPECT_EQ(host.outcomes.back().line_number, 2000u);
  EXPECT_EQ(host.outcomes.back().outcome.kind, LineOutcome::Kind::kSkipped);
  ASSERT_EQ(host.summaries.size(), 1u);
  EXPECT_EQ(host.summaries[0].skipped, 2000u);
  EXPECT_TRUE(host.tasks.empty());
  ExpectIdleAndHidden();
}

TEST_F(BatchWindowTest, TasksTakeTheDirectoryTextAsItIsAndTheLimitComesBackLast) {
  // The directory need not exist, nor have been applied; the text travels in code page 936.
  host.directory = Gbk("/nowhere/DJ舞曲/");
  PasteAndRun(ServeSiteD("a") + "\n" + ServeSiteD("b"));
  ASSERT_EQ(host.tasks.size(), 2u);
  EXPECT_EQ(host.tasks[0].directory, Gbk("/nowhere/DJ舞曲/"));
  EXPECT_EQ(host.calls,
            (Calls{"SetSpeedLimit 400", "CreateResolvedTask", "CreateResolvedTask", "RestoreSpeedLimit"}));
}

// A step that throws on the UI thread costs its own item only: the batch goes on, and at its end the
// window is enabled again and the speed limit given back, as after any batch.
TEST_F(BatchWindowTest, FailingStepsStillGiveTheWindowAndTheSpeedLimitBack) {
  using Fault = RecordingHost::Fault;
  struct Case {
    const char* name;
    Fault fault;
    int failures;
    std::vector<std::string> tasks;  // SiteD pages that became tasks
  };
  const std::vector<Case> cases = {
      {"the first task creation throws", Fault::kCreationThrows, 1, {"b"}},
      {"the first directory read throws", Fault::kDirectoryThrows, 1, {"b"}},
      {"every task creation throws", Fault::kCreationThrows, 99, {}},
  };
  const std::string text = ServeSiteD("a") + "\n" + ServeSiteD("b");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.fault = c.fault;
    host.faults_left = c.failures;
    host.tasks.clear();
    host.calls.clear();
    labels.clear();
    PasteAndRun(text);
    std::vector<RecordingHost::Task> expected_tasks;
    Calls expected_calls = {"SetSpeedLimit 400"};
    for (const std::string& name : c.tasks) {
      expected_tasks.push_back(SiteDTask(name));
      expected_calls.push_back("CreateResolvedTask");
    }
    expected_calls.push_back("RestoreSpeedLimit");
    EXPECT_EQ(host.tasks, expected_tasks);
    EXPECT_EQ(host.calls, expected_calls);
    EXPECT_EQ(labels, (std::vector<std::string>{kCounting + "0/2", kCounting + "1/2", kCounting + "2/2",
                                                kCreating, ""}));
    ExpectIdleAndHidden();
  }
}

// A long batch hands its items over in groups of at most kBatchTasksPerStep, none lost or reordered.
TEST_F(BatchWindowTest, ALongBatchCreatesItsTasksInOrderAGroupPerStep) {
  std::string text;
  std::vector<RecordingHost::Task> expected;
  for (std::size_t i = 0; i <= kBatchTasksPerStep; ++i) {
    const std::string name = std::to_string(i);
    if (i > 0) text += "\n";
    text += ServeSiteD(name);
    expected.push_back(SiteDTask(name));
  }
  PasteAndRun(text);
  EXPECT_EQ(host.tasks, expected);
  std::size_t handed = 0;
  for (const std::size_t size : host.group_sizes) {
    EXPECT_LE(size, kBatchTasksPerStep);
    handed += size;
  }
  EXPECT_EQ(handed, kBatchTasksPerStep + 1);
  ExpectIdleAndHidden();
}

// A page that fails for the moment is asked again and the line's outcome says how often; the lines that
// failed come back into the box together, in order, and run again with the button.
TEST_F(BatchWindowTest, RetriesAreReportedAndFailedLinesComeBackInOrder) {
  window->SetReaderLimits(BatchReaderLimits{4, 2, std::chrono::milliseconds(1)});
  server.ServeReplies(
      "/sited.example/busy.html",
      {test::FixtureReply{503, "busy", {}, 0, false}, test::FixtureReply{503, "busy", {}, 0, false},
       test::FixtureReply{
           200, "<div class=\"tie\"><h2>busy</h2></div>var url = \"http://m/b.mp3\";", {}, 0, false}});
  server.ServeReplies("/sited.example/down.html", {test::FixtureReply{502, "down", {}, 0, false}});
  const std::string busy = server.Url("/sited.example/busy.html");
  const std::string gone = server.Url("/sited.example/gone.html");
  const std::string down = server.Url("/sited.example/down.html");
  EXPECT_FALSE(window->CanRetryFailedLines());
  PasteAndRun(ServeSiteD("a") + "\n" + gone + "\njunk\n" + busy + "\n" + down);

  ASSERT_EQ(host.outcomes.size(), 5u);
  EXPECT_EQ(host.outcomes[1].outcome.retries, 0);  // 404 lasts
  EXPECT_EQ(host.outcomes[3].outcome.kind, LineOutcome::Kind::kTrack);
  EXPECT_EQ(host.outcomes[3].outcome.retries, 2);
  EXPECT_EQ(host.outcomes[4].outcome.retries, 3);
  EXPECT_EQ(host.outcomes[4].outcome.http_status, 502);
  EXPECT_NE(LineOutcomeText(5, down, host.outcomes[4].outcome).find(Gbk("（重试 3 次）")), std::string::npos);
  EXPECT_EQ(host.tasks.size(), 2u);
  EXPECT_EQ(window->FailedLines(), (std::vector<std::string>{gone, down}));

  ASSERT_TRUE(window->CanRetryFailedLines());
  window->RetryFailedLines();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->编辑框1->toPlainText().toStdString(), gone + "\n" + down);
  host.outcomes.clear();
  ClickAndWait();
  ASSERT_EQ(host.outcomes.size(), 2u);
  EXPECT_EQ(host.outcomes[0].line, gone);
  EXPECT_EQ(host.outcomes[1].line, down);
  EXPECT_EQ(window->FailedLines(), (std::vector<std::string>{gone, down}));
  ExpectIdleAndHidden();
}

TEST_F(BatchWindowTest, ShowOnTopFollowsTheCheckBoxAndCloseOnlyHides) {
  window->show();
  QTest::mouseClick(window->选择框1, Qt::LeftButton, {}, QPoint(5, 12));
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(window->isVisible());
  QTest::mouseClick(window->选择框1, Qt::LeftButton, {}, QPoint(5, 12));
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(window->isVisible());

  EXPECT_FALSE(window->close());
  EXPECT_FALSE(window->isVisible());
  window->show();
  EXPECT_TRUE(window->isVisible());
}

// Pages that take long: the window keeps taking events while the worker waits for them.
class SlowPageTest : public BatchWindowTest {
 protected:
  SlowPageTest() {
    HttpLimits limits;
    limits.idle_timeout_ms = 1'500;
    SetHttpLimitsForTesting(limits);
    // A page that never answers is asked again: the retries' waits are cut short.
    window->SetReaderLimits(BatchReaderLimits{4, 2, std::chrono::milliseconds(1)});
    server.ServeStall("/sited.example/stall.html");
  }
  ~SlowPageTest() override { SetHttpLimitsForTesting(HttpLimits{}); }

  void StartStalledBatch() {
    window->show();
    window->编辑框1->setPlainText(QString::fromStdString(server.Url("/sited.example/stall.html")));
    QTest::mouseClick(window->按钮1, Qt::LeftButton);
    // The label's step is queued to this thread, which may not have run it yet when the page is asked.
    ASSERT_TRUE(test::WaitUntil([&] { return !server.RequestedPaths().empty() && !labels.empty(); }));
  }
};

TEST_F(SlowPageTest, ClosingTheWindowDuringABatchHidesItAndTheBatchGoesOn) {
  StartStalledBatch();
  EXPECT_FALSE(window->按钮1->isEnabled());
  EXPECT_FALSE(window->编辑框1->isEnabled());
  EXPECT_EQ(labels, (std::vector<std::string>{kCounting + "0/1"}));
  EXPECT_FALSE(window->close());
  EXPECT_FALSE(window->isVisible());

  ASSERT_TRUE(test::WaitUntil([&] { return !window->BatchRunning(); }));
  // The stalled page gives no task, only its outcome.
  EXPECT_TRUE(host.tasks.empty());
  ASSERT_EQ(host.outcomes.size(), 1u);
  EXPECT_EQ(host.outcomes[0].outcome.failure, ResolveFailure::kNoAnswer);
  ExpectIdleAndHidden();
}

TEST_F(SlowPageTest, DestroyingTheWindowDuringABatchEndsTheWorkerFirst) {
  StartStalledBatch();
  std::weak_ptr<const void> batch = window->CurrentBatch();
  ASSERT_FALSE(batch.expired());
  ASSERT_EQ(RunningResolveWorkers(), 1);
  window.reset();
  // The page fetch is cancelled long before it would give up, and the window is gone only once its
  // worker has ended, without reaching the host.
  EXPECT_TRUE(batch.expired());
  EXPECT_EQ(RunningResolveWorkers(), 0);
  EXPECT_TRUE(host.tasks.empty());
  EXPECT_EQ(host.calls, (Calls{"SetSpeedLimit 400"}));
}

// The program ends as morvalin does while its worker still waits for a page that never comes: the
// window goes, main returns, and the process must end with 0, neither crashing nor hanging, and with
// its worker ended before main returned (the probe exits with 3 otherwise).
TEST(ProgramEndTest, EndsCleanlyInTheMiddleOfABatch) {
  test::TestApplication();
  FixtureServer server;
  server.ServeStall("/sited.example/stall.html");
  QProcess probe;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  probe.setProcessEnvironment(environment);
  probe.start(QStringLiteral(BATCH_EXIT_PROBE),
              {QString::fromStdString(server.HostPort()),
               QString::fromStdString(server.Url("/sited.example/stall.html") + "\n" +
                                      server.Url("/sited.example/stall.html"))});
  ASSERT_TRUE(probe.waitForStarted(30'000));
  ASSERT_TRUE(test::WaitUntil([&] { return !server.RequestedPaths().empty(); }));
  probe.write("q\n");
  probe.closeWriteChannel();
  ASSERT_TRUE(probe.waitForFinished(60'000));
  EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(probe.exitCode(), 0);
  for (const std::string& path : server.RequestedPaths()) EXPECT_EQ(path, "/sited.example/stall.html");
}

}  // namespace
}  // namespace morvalin
