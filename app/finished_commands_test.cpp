// The finished list's commands: double-click opens the track's folder, the menu opens the file or the
// folder, and a file or folder that is gone is told in the status bar without opening anything.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "app/global_objects.h"
#include "app/main_window.h"
#include "engine/fake_engine.h"
#include "platform/code_page.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/test_application.h"

namespace morvalin::test {
namespace {

namespace fs = std::filesystem;

// Gives a main window one finished row pointing at a real file in a scratch folder. The window's
// path opener is replaced by a lambda that records each path and calls `failed` at once when
// refuse_ is set, so nothing reaches the desktop.
class FinishedCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_);
    std::ofstream(folder_ / "舞曲 一.mp3") << "audio";
    window_.SetPathOpener([this](const QString& path, std::function<void()> failed) {
      opened_.push_back(path.toStdString());
      if (refuse_) failed();
    });
    TaskListView& done = window_.FinishedList();
    const int row = done.AppendRow(Utf8ToGbk("舞曲 一.mp3"));
    // The folder cell is stored in GBK with a trailing "/", as the window keeps it; opened_
    // expects the folder without that slash, so the window strips it.
    done.SetCellText(row, kDoneColDirectory, Utf8ToGbk(folder_.string() + "/"));
    window_.show();
    QApplication::processEvents();
    // Makes row 0 current, the row the menu commands and the double-click act on.
    window_.完成列表框->setCurrentIndex(window_.完成列表框->model()->index(0, 0));
  }
  void TearDown() override { window_.OnMainWindowDestroying(); }

  // Built before window_ because members are built in declaration order and the application must
  // exist before any widget.
  const bool application_ = (TestApplication(), true);  // before the window
  ScratchDir run_{"morvalin-finished"};
  const fs::path folder_ = fs::path(run_.path()) / "DJ 舞曲";
  FakeEngine engine_;
  GlobalObjects globals_;
  MainWindow window_{globals_, engine_, run_.path()};
  std::vector<std::string> opened_;
  bool refuse_ = false;  // the desktop has no program for what is opened
};

TEST_F(FinishedCommandsTest, MenuOpensTheFileOrItsFolderAndDoubleClickTheFolder) {
  window_.打开文件->trigger();
  window_.打开所在文件夹->trigger();
  QTreeView* view = window_.完成列表框;
  const QRect cell = view->visualRect(view->model()->index(0, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  // There are three entries: the menu's file, the menu's folder, then the folder from the
  // double-click. The single click before it only selects and opens nothing.
  EXPECT_EQ(opened_, (std::vector<std::string>{(folder_ / "舞曲 一.mp3").string(), folder_.string(),
                                               folder_.string()}));
  EXPECT_TRUE(window_.NoticeText().isEmpty());
}

TEST_F(FinishedCommandsTest, AGoneFileOrFolderIsToldInTheStatusBar) {
  fs::remove(folder_ / "舞曲 一.mp3");
  window_.打开文件->trigger();
  EXPECT_EQ(window_.NoticeText(),
            QString::fromStdString("文件已不存在：" + (folder_ / "舞曲 一.mp3").string()));
  // The folder still exists, so this call is the only entry in opened_. The file command above was
  // told in the status bar and opened nothing.
  window_.打开所在文件夹->trigger();  // the folder is still there
  fs::remove_all(folder_);
  window_.OpenFinishedTrack(MainWindow::FinishedTarget::kFolder);
  EXPECT_EQ(window_.NoticeText(), QString::fromStdString("文件夹已不存在：" + folder_.string()));
  EXPECT_EQ(opened_, std::vector<std::string>{folder_.string()});
}

TEST_F(FinishedCommandsTest, WhatTheDesktopCannotOpenIsToldInTheStatusBar) {
  refuse_ = true;
  // The opener calls failed synchronously here, so the notice is already set when trigger returns.
  window_.打开所在文件夹->trigger();
  EXPECT_EQ(window_.NoticeText(), QString::fromStdString("无法打开：" + folder_.string()));
}

TEST_F(FinishedCommandsTest, TheMenuOffersTheOpenCommandsOnlyForASelectedRow) {
  const QList<QAction*> actions = window_.日志->actions();
  ASSERT_GE(actions.size(), 3);
  EXPECT_EQ(actions.front(), window_.打开文件);
  EXPECT_EQ(actions.back(), window_.清空日志);
  window_.完成列表框->clearSelection();
  window_.ShowFinishedMenu();
  EXPECT_FALSE(window_.打开文件->isVisible());
  // Hides the popup so the next ShowFinishedMenu starts from a closed menu.
  window_.日志->hide();
  window_.完成列表框->setCurrentIndex(window_.完成列表框->model()->index(0, 0));
  window_.ShowFinishedMenu();
  EXPECT_TRUE(window_.打开所在文件夹->isVisible());
  window_.日志->hide();
}

}  // namespace
}  // namespace morvalin::test
