// The batch window from the keyboard and the clipboard: Tab leaves the box, Ctrl+Return presses the
// button, Escape hides the window; opened empty, it takes the clipboard's lines that name a supported
// site, selected, and nothing from a huge or binary clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>

#include "batch/batch_host.h"
#include "batch/batch_test_support.h"
#include "batch/batch_window.h"
#include "batch/clipboard_lines.h"
#include "testsupport/test_application.h"

namespace morvalin {
namespace {

// Counts speed-limit calls, one per batch started, and summaries, one per batch ended; every other
// host call does nothing.
class CountingHost : public BatchHost {
 public:
  std::string DirectoryText() override { return "/tmp/"; }
  void SetSpeedLimit(std::int32_t) override { ++limits; }
  void RestoreSpeedLimit() override {}
  void CreateResolvedTask(const std::string&, const std::string&, const std::string&,
                          const std::string&) override {}
  void ReportLineOutcome(std::size_t, const std::string&, const LineOutcome&) override {}
  void ReportBatchSummary(const BatchSummary&) override { ++batches; }
  int limits = 0;
  int batches = 0;
};

TEST(ClipboardLines, TakesOnlyTheLinesThatNameASite) {
  const SiteTable& sites = DefaultSiteTable();
  // Lines are trimmed of spaces and CR, lines without a site are dropped, and the kept ones are
  // joined with LF and no final break.
  const struct {
    const char* clipboard;
    const char* taken;
  } cases[] = {
      {"http://www.sitea.example/play/1.html", "http://www.sitea.example/play/1.html"},
      {"see this:\r\n  http://www.sited.example/play/2.html "
       "\r\nthanks\nhttp://www.siteg.example/play/song_3.html",
       "http://www.sited.example/play/2.html\nhttp://www.siteg.example/play/song_3.html"},
      {"http://www.SITEA.example/play/1.html", ""},  // letter case counts, as in the batch
      {"just some words", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clipboard);
    EXPECT_EQ(SupportedSiteLines(QString::fromUtf8(c.clipboard), sites).toStdString(), c.taken);
  }
  // NUL inside: binary data offered as text.
  QString binary = QStringLiteral("http://www.sitea.example/play/1.html\n");
  // One NUL anywhere makes the whole text count as binary, so even the valid first line is not
  // taken.
  binary.append(QChar(u'\0'));
  EXPECT_TRUE(SupportedSiteLines(binary, sites).isEmpty());
}

TEST(ClipboardLines, AHugeClipboardIsReadOnlyUpToItsLimit) {
  const QString line = QStringLiteral("http://www.sitec.example/play/12345.html\n");
  QString huge;
  while (huge.size() < 5 * 1024 * 1024) huge += line;
  const QString taken = SupportedSiteLines(huge, DefaultSiteTable());
  // Kept lines are joined without a final break, so the line count is the number of newlines plus
  // one.
  EXPECT_EQ(taken.count(u'\n') + 1, kMaxClipboardLines);
  EXPECT_TRUE(taken.startsWith(line.trimmed()));
  // One line longer than the limit: cut, so left out.
  EXPECT_TRUE(SupportedSiteLines(QStringLiteral("sitea.example ") + QString(kMaxClipboardChars, u'x'),
                                 DefaultSiteTable())
                  .isEmpty());
}

class BatchKeysTest : public ::testing::Test {
 protected:
  // Declared first, so the comma expression runs TestApplication before host_ and window_ are
  // built, since a widget needs an application to exist.
  const bool application_ = (test::TestApplication(), true);
  CountingHost host_;
  // Built with the default site table and no parent, so it starts as a hidden top-level window.
  BatchWindow window_{host_};
};

TEST_F(BatchKeysTest, OpenedEmptyTheBoxTakesTheSiteLinesOfTheClipboardSelected) {
  // The first line names no site and is dropped; the final break leaves no empty line in the box.
  QApplication::clipboard()->setText(QStringLiteral(
      "mix list\nhttp://www.sitea.example/play/1.html\nhttp://www.siteb.example/play/2.html\n"));
  window_.show();
  EXPECT_EQ(window_.编辑框1->toPlainText(),
            QStringLiteral("http://www.sitea.example/play/1.html\nhttp://www.siteb.example/play/2.html"));
  // The selection covers every character of the box, so selectAll took effect.
  EXPECT_EQ(window_.编辑框1->textCursor().selectedText().size(), window_.编辑框1->toPlainText().size());
  // One keystroke replaces them.
  QTest::keyClicks(window_.编辑框1, QStringLiteral("x"));
  EXPECT_EQ(window_.编辑框1->toPlainText(), QStringLiteral("x"));

  // A box that holds text keeps it.
  window_.hide();
  // The box is not empty, so TakeClipboardLines returns before it reads the clipboard.
  window_.show();
  EXPECT_EQ(window_.编辑框1->toPlainText(), QStringLiteral("x"));
  window_.hide();
}

TEST_F(BatchKeysTest, BinaryOrSiteLessClipboardLeavesTheBoxEmpty) {
  auto* data = new QMimeData();
  // Only a binary MIME type is offered, so hasText is false and nothing is read.
  data->setData(QStringLiteral("application/octet-stream"), QByteArray(5 * 1024 * 1024, '\x01'));
  QApplication::clipboard()->setMimeData(data);
  window_.show();
  EXPECT_TRUE(window_.编辑框1->toPlainText().isEmpty());
  window_.hide();
  // A huge text that holds no site name also leaves the box empty.
  QApplication::clipboard()->setText(QString(5 * 1024 * 1024, u'z'));
  window_.show();
  EXPECT_TRUE(window_.编辑框1->toPlainText().isEmpty());
  window_.hide();
}

TEST_F(BatchKeysTest, TabLeavesTheBoxCtrlReturnPressesTheButtonAndEscapeHides) {
  // An empty clipboard keeps the box empty, so the batch started below has no lines.
  QApplication::clipboard()->clear();
  window_.show();
  window_.activateWindow();
  window_.编辑框1->setFocus();
  QApplication::processEvents();
  // setTabChangesFocus makes Tab move the focus instead of inserting a tab character.
  QTest::keyClick(window_.编辑框1, Qt::Key_Tab);
  EXPECT_FALSE(window_.编辑框1->toPlainText().contains(u'\t'));
  EXPECT_FALSE(window_.编辑框1->hasFocus());

  window_.编辑框1->setFocus();
  // The shortcut clicks 按钮1 only while it is enabled; here it is, so SetSpeedLimit runs once.
  QTest::keyClick(window_.编辑框1, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(host_.limits, 1);  // the batch started
  // An empty batch still ends with a summary; EndBatch hides the window, so it is shown again
  // below.
  EXPECT_TRUE(test::WaitUntil([&] { return host_.batches == 1 && !window_.BatchRunning(); }, 30'000));
  window_.show();
  QApplication::processEvents();
  ASSERT_TRUE(window_.isVisible());
  QTest::keyClick(window_.编辑框1, Qt::Key_Escape);
  EXPECT_FALSE(window_.isVisible());
}

}  // namespace
}  // namespace morvalin
