// The progress column: a bar behind the percentage, as wide as the percentage says, the text unchanged.
#include "app/progress_bar_delegate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTreeView>

#include "app/global_objects.h"
#include "app/main_window.h"
#include "engine/fake_engine.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/test_application.h"

namespace morvalin::test {
namespace {

// Covers the parse, the clamping at both ends, text without a number, and the non-finite values
// that the isfinite check turns into 0.
TEST(ProgressBarDelegate, FractionOfPercentText) {
  const std::pair<const char*, double> cases[] = {
      {"0.00%", 0}, {"50.00%", 0.5}, {"100.00%", 1}, {"37.25%", 0.3725}, {"", 0},
      {"abc%", 0},  {"-5.00%", 0},   {"250.00%", 1}, {"nan%", 0},        {"inf%", 0},
  };
  for (const auto& [text, fraction] : cases) {
    EXPECT_DOUBLE_EQ(FractionOfPercentText(QString::fromUtf8(text)), fraction) << text;
  }
}

// Counts the pixels of the bar's green in a row of the image, between x0 and x1.
int GreenPixels(const QImage& image, int y, int x0, int x1) {
  int count = 0;
  for (int x = x0; x < x1; ++x) {
    const QColor c = image.pixelColor(x, y);
    // A pixel counts only when green beats both red and blue by more than 30. The bar's colour,
    // green 0xd0 against 0x8c for the other two, is meant to pass this test, while greys and
    // whites never do.
    if (c.green() > c.red() + 30 && c.green() > c.blue() + 30) ++count;
  }
  return count;
}

TEST(ProgressBarDelegate, DrawsABarAsWideAsThePercentageBehindTheSameText) {
  TestApplication();
  ScratchDir run("morvalin-progress");
  FakeEngine engine;
  GlobalObjects globals;
  MainWindow window(globals, engine, run.path());
  TaskListView& list = window.DownloadList();
  for (const char* percent : {"0.00%", "50.00%", "100.00%"}) {
    const int row = list.AppendRow("track.mp3");
    list.SetCellText(row, kColPercent, percent);
  }
  window.show();
  QApplication::processEvents();
  QTreeView* view = window.下载列表框;
  const QImage image = view->viewport()->grab().toImage();
  std::vector<int> widths;
  for (int row = 0; row < 3; ++row) {
    const QRect cell = view->visualRect(view->model()->index(row, kColPercent));
    // Samples one pixel row 3 below the cell's top, just inside the bar's 2-pixel inset.
    widths.push_back(GreenPixels(image, cell.top() + 3, cell.left(), cell.right()));
    // The delegate must leave the model's percentage text exactly as the list stored it.
    EXPECT_EQ(view->model()->index(row, kColPercent).data().toString().toStdString(),
              list.CellText(row, kColPercent));
  }
  // At 0% no bar is drawn at all. At 100% the bar is about twice the 50% width, within 3 pixels
  // for lround and the inset.
  EXPECT_EQ(widths[0], 0);
  EXPECT_GT(widths[1], 20);
  EXPECT_NEAR(widths[2], 2 * widths[1], 3);
  window.OnMainWindowDestroying();
}

}  // namespace
}  // namespace morvalin::test
