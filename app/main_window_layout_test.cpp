// The main window as the user reads it: with both lists fuller than they can show, no row lies under
// the lines beneath the tabs, every line shows its whole text, and the site notes sit inside their frame,
// evenly spaced.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeView>

#include "app/global_objects.h"
#include "app/main_window.h"
#include "engine/fake_engine.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/test_application.h"

namespace morvalin::test {
namespace {

QRect InWindow(const QWidget* widget, const QWidget* window) {
  return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// The label's text fits it: tall enough for a line of its font and, for plain text, wide enough.
void ExpectWholeText(const QLabel* label) {
  SCOPED_TRACE(label->text().toStdString());
  const QFontMetrics metrics(label->font());
  EXPECT_GE(label->height(), metrics.height());
  if (label->textFormat() != Qt::RichText) {
    EXPECT_LE(metrics.horizontalAdvance(label->text()), label->contentsRect().width());
  }
}

TEST(MainWindowLayout, FullListsEndAboveTheLinesAndEveryTextIsWhole) {
  TestApplication();
  ScratchDir run("morvalin-layout");
  FakeEngine engine;
  GlobalObjects globals;
  MainWindow window(globals, engine, run.path());
  for (int i = 0; i < 20; ++i) {
    window.DownloadList().AppendRow("row " + std::to_string(i));
    window.FinishedList().AppendRow("row " + std::to_string(i));
  }
  window.show();

  const QRect status = InWindow(window.状态条1, &window);
  const QLabel* lines[] = {window.标签1, window.标签2, window.超级链接框2};
  for (int tab = 0; tab < 3; ++tab) {
    window.高级选择夹1->setCurrentIndex(tab);
    QApplication::processEvents();
    const QRect tabs = InWindow(window.高级选择夹1, &window);
    for (const QLabel* line : lines) {
      const QRect place = InWindow(line, &window);
      EXPECT_GT(place.top(), tabs.bottom()) << line->text().toStdString();
      EXPECT_LT(place.bottom(), status.top()) << line->text().toStdString();
      ExpectWholeText(line);
    }
    EXPECT_LE(InWindow(window.标签1, &window).bottom(), InWindow(window.标签2, &window).top() - 1);
  }
  // The lists, all of them visible rows, inside the tabs' page.
  for (QTreeView* list : {window.下载列表框, window.完成列表框}) {
    window.高级选择夹1->setCurrentWidget(list->parentWidget());
    QApplication::processEvents();
    const QRect page = InWindow(list->parentWidget(), &window);
    EXPECT_TRUE(page.contains(InWindow(list, &window))) << list->objectName().toStdString();
    EXPECT_LT(InWindow(list, &window).bottom(), InWindow(window.标签1, &window).top());
  }

  // The site notes: inside the frame under its title, one below the other at equal steps.
  window.高级选择夹1->setCurrentIndex(2);
  QApplication::processEvents();
  const QRect inside = window.分组框3->contentsRect();
  const QList<QLabel*> notes = window.分组框3->findChildren<QLabel*>();
  ASSERT_EQ(notes.size(), 8);
  const int step = notes[1]->y() - notes[0]->y();
  EXPECT_GE(step, notes[0]->height());
  for (int i = 0; i < notes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(inside.contains(notes[i]->geometry()));
    if (i > 0) {
      EXPECT_EQ(notes[i]->y() - notes[i - 1]->y(), step);
    }
    ExpectWholeText(notes[i]);
  }
  window.OnMainWindowDestroying();
}

// The designed size is the smallest one and keeps the designed places; a larger window gives its extra
// room to the tabs and lists, keeps the lines and the status bar at the bottom, and the last column
// fills the list.
TEST(MainWindowLayout, GrowsFromItsDesignedSize) {
  TestApplication();
  ScratchDir run("morvalin-layout");
  FakeEngine engine;
  GlobalObjects globals;
  MainWindow window(globals, engine, run.path());
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(window.minimumSize(), QSize(777, 413));
  EXPECT_EQ(window.size(), QSize(777, 413));
  EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  EXPECT_EQ(window.高级选择夹1->geometry(), QRect(2, 57, 766, 300));
  EXPECT_EQ(window.状态条1->geometry(), QRect(0, 392, 763, 20));
  EXPECT_EQ(window.按钮1->geometry(), QRect(688, 7, 80, 48));
  EXPECT_EQ(window.下载列表框->geometry(), QRect(5, 5, 755, 255));
  const QRect label1 = window.标签1->geometry();
  EXPECT_FALSE(window.windowIcon().isNull());

  window.resize(1077, 613);
  QApplication::processEvents();
  EXPECT_EQ(window.高级选择夹1->geometry(), QRect(2, 57, 1066, 500));
  EXPECT_EQ(window.下载列表框->geometry(), QRect(5, 5, 1055, 455));
  EXPECT_EQ(window.完成列表框->geometry(), QRect(5, 5, 1055, 455));
  EXPECT_EQ(window.标签1->geometry(), label1.translated(0, 200));
  EXPECT_EQ(window.状态条1->geometry(), QRect(0, 592, 1063, 20));
  EXPECT_EQ(window.按钮1->geometry(), QRect(988, 7, 80, 48));
  EXPECT_EQ(window.分组框1->geometry(), QRect(2, 1, 678, 53));
  // The last column reaches the list's right edge.
  window.高级选择夹1->setCurrentWidget(window.下载列表框->parentWidget());
  QApplication::processEvents();
  const QHeaderView* header = window.下载列表框->header();
  EXPECT_EQ(header->sectionPosition(5) + header->sectionSize(5), header->width());

  window.resize(777, 413);
  QApplication::processEvents();
  EXPECT_EQ(window.高级选择夹1->geometry(), QRect(2, 57, 766, 300));
  EXPECT_EQ(window.标签1->geometry(), label1);
  window.OnMainWindowDestroying();
}

}  // namespace
}  // namespace morvalin::test
