// The "运行日志" tab: what a batch leaves in it and in morvalin.log, and its list's own behaviour.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "app/global_objects.h"
#include "app/main_window.h"
#include "app/run_log_view.h"
#include "batch/batch_test_support.h"
#include "batch/batch_window.h"
#include "engine/fake_engine.h"
#include "platform/file_ops.h"
#include "store/empty_store.h"
#include "testsupport/fixture_server.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/test_application.h"
#include "text/text_ops.h"

namespace morvalin::test {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines = Split(text, "\n");
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The kind of every line of the log file, the second of its three tab-separated fields.
std::vector<std::string> KindsInFile(const std::string& path) {
  std::vector<std::string> kinds;
  for (const std::string& line : Lines(ReadWholeFile(path))) {
    const std::vector<std::string> fields = Split(line, "\t");
    kinds.push_back(fields.size() == 3 ? fields[1] : "malformed: " + line);
  }
  return kinds;
}

class RunLogTabTest : public ::testing::Test {
 protected:
  RunLogTabTest() {
    TestApplication();
    std::filesystem::create_directories(scratch_.File("data"));
    CreateEmptyStore(scratch_.File("data/Data.mdb"), std::string(kStorePassword));
    window_ = std::make_unique<MainWindow>(globals_, engine_, scratch_.path());
    window_->OnMainWindowCreated();
    window_->show();
  }
  ~RunLogTabTest() override { window_->close(); }

  ScratchDir scratch_{"morvalin-runlog"};
  FakeEngine engine_;
  GlobalObjects globals_;
  std::unique_ptr<MainWindow> window_;
  FixtureServer server_;
};

// SiteD's page names its whole media address, so the program's own site table reaches the fixture
// server through the line alone.
TEST_F(RunLogTabTest, ABatchLeavesOneEntryPerLineTaskAndBatchInTheTabAndTheFile) {
  ASSERT_EQ(window_->高级选择夹1->count(), 4);
  EXPECT_EQ(window_->高级选择夹1->tabText(3).toStdString(), "运行日志");

  server_.ServeBody("/sited.example/play/1.html",
                    "var url = \"" + server_.Url("/m/1.mp3") + "\";<div class=\"tie\"><h2>Good</h2></div>");
  const std::string lines = server_.Url("/sited.example/play/1.html") + "\n" +
                            server_.Url("/sited.example/play/gone.html") + "\nno address here\n";
  BatchWindow& batch = *window_->Batch();
  QTest::mouseClick(window_->按钮1, Qt::LeftButton);
  batch.编辑框1->setPlainText(QString::fromStdString(lines));
  QTest::mouseClick(batch.按钮1, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return !batch.BatchRunning(); }));

  // Each line's entry is written as the line ends, and its task as soon as it and the lines before it
  // have ended, so the line entries and the task may come in either order; the batch's count is last.
  RunLogView& view = *window_->运行日志列表;
  ASSERT_EQ(view.count(), 4);
  auto row_with = [&](const QString& text) {
    for (int i = 0; i < view.count(); ++i) {
      if (view.item(i)->text().indexOf(text) != -1) return i;
    }
    return -1;
  };
  const int failed = row_with(QStringLiteral("HTTP 404"));
  ASSERT_NE(failed, -1);
  EXPECT_NE(view.item(failed)->text().indexOf(QString::fromUtf8("解析失败")), -1);
  EXPECT_LT(failed, row_with(QStringLiteral("no address here")));
  EXPECT_NE(row_with(QStringLiteral("Good.mp3")), -1);
  EXPECT_NE(view.item(3)->text().indexOf(QString::fromUtf8("3 行，1 首舞曲，跳过 1 行，失败 1 行")), -1);

  window_->Log().File()->Flush();
  const std::string file = scratch_.File("data/morvalin.log");
  std::vector<std::string> kinds = KindsInFile(file);
  ASSERT_EQ(kinds.size(), 4u);
  EXPECT_EQ(kinds.back(), "batch");
  std::sort(kinds.begin(), kinds.end() - 1);
  EXPECT_EQ(kinds, (std::vector<std::string>{"resolve-failed", "skip", "task", "batch"}));

  // The failed line goes back into the batch window from the tab's menu, ready for another try.
  emit view.customContextMenuRequested(QPoint(2, 2));
  ASSERT_TRUE(view.重试失败的行->isEnabled());
  view.日志菜单->close();
  view.重试失败的行->trigger();
  EXPECT_TRUE(batch.isVisible());
  EXPECT_EQ(batch.编辑框1->toPlainText().toStdString(), server_.Url("/sited.example/play/gone.html"));
  EXPECT_TRUE(batch.按钮1->isEnabled());
  batch.hide();

  // Copy takes the selected entries in the list's order, one line each; clear empties the view only.
  view.item(3)->setSelected(true);
  view.item(1)->setSelected(true);
  view.CopySelected();
  EXPECT_EQ(QApplication::clipboard()->text(), view.item(1)->text() + "\n" + view.item(3)->text() + "\n");
  view.ClearAll();
  EXPECT_EQ(view.count(), 0);
  EXPECT_TRUE(window_->Log().Entries().empty());
  EXPECT_EQ(Lines(ReadWholeFile(file)).size(), 4u);
}

TEST(RunLogViewTest, KeepsTheNewestEntriesAndShowsTheLast) {
  TestApplication();
  RunLog log(nullptr, [] { return std::time_t{0}; });
  log.AddUtf8(LogKind::kSkip, "before the view");
  RunLogView view(log);
  view.resize(400, 200);
  view.show();
  EXPECT_EQ(view.count(), 1);
  for (int i = 0; i < 2005; ++i) log.AddUtf8(LogKind::kTask, "entry " + std::to_string(i));
  ASSERT_EQ(view.count(), static_cast<int>(RunLog::kMaxEntries));
  EXPECT_TRUE(view.item(0)->text().endsWith(QStringLiteral("新建任务  entry 5")));
  EXPECT_TRUE(view.item(view.count() - 1)->text().endsWith(QStringLiteral("entry 2004")));
  QApplication::processEvents();
  const QRect last = view.visualItemRect(view.item(view.count() - 1));
  EXPECT_TRUE(view.viewport()->rect().intersects(last));
}

}  // namespace
}  // namespace morvalin::test
