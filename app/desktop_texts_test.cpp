// The desktop's own dialogs as the program opens them: the folder chooser behind "浏览", and Qt's
// standard buttons in Chinese.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <filesystem>
#include <functional>

#include "app/folder_chooser.h"
#include "app/global_objects.h"
#include "app/main_window.h"
#include "app/qt_translations.h"
#include "engine/fake_engine.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/test_application.h"

namespace morvalin::test {
namespace {

// Runs `act` on the next modal dialog of type T once it is shown.
template <typename T>
void OnNextDialog(std::function<void(T*)> act) {
  auto* timer = new QTimer();
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(dialog);
  });
  timer->start(10);
}

class DesktopTextsTest : public ::testing::Test {
 protected:
  DesktopTextsTest() { window_.show(); }
  ~DesktopTextsTest() override { window_.OnMainWindowDestroying(); }

  QApplication& application_ = TestApplication();
  ScratchDir run_{"morvalin-desktop-texts"};
  FakeEngine engine_;
  GlobalObjects globals_;
  MainWindow window_{globals_, engine_, run_.path()};
};

TEST(FolderChooser, StartsAtTheFieldsFolderOrTheNearestOneAbove) {
  ScratchDir scratch("morvalin-chooser-start");
  std::filesystem::create_directories(scratch.File("music/舞曲"));
  const QString root = QString::fromStdString(scratch.path());
  const struct {
    QString field;
    QString start;
  } cases[] = {
      {root + "/music/舞曲/", root + "/music/舞曲"},
      {root + "/music/舞曲", root + "/music/舞曲"},
      {root + "/music/not yet/DJ/", root + "/music"},  // the default folder before its first track
      {"/", "/"},
      {"/no-such-folder-of-morvalin/DJ/", QDir::homePath()},
      {"music/", QDir::homePath()},
      {"", QDir::homePath()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooserStartFolder(c.field), c.start) << c.field.toStdString();
  }
}

TEST_F(DesktopTextsTest, BrowseOpensTheChooserAtTheFieldAndTakesTheChosenFolder) {
  std::filesystem::create_directories(run_.File("music/chosen"));
  const QString music = QString::fromStdString(run_.File("music"));
  window_.编辑框_储存路径->setText(music + "/");

  // Cancel: the chooser opened at the field's folder, titled 保存文件, folders only; the field is kept.
  QString opened_at;
  QString title;
  bool folders_only = false;
  OnNextDialog<QFileDialog>([&](QFileDialog* dialog) {
    opened_at = dialog->directory().absolutePath();
    title = dialog->windowTitle();
    folders_only =
        dialog->fileMode() == QFileDialog::Directory && dialog->testOption(QFileDialog::ShowDirsOnly);
    dialog->reject();
  });
  QTest::mouseClick(window_.透明标签_浏览, Qt::LeftButton);
  EXPECT_EQ(opened_at, music);
  EXPECT_EQ(title, QString::fromUtf8("保存文件"));
  EXPECT_TRUE(folders_only);
  EXPECT_EQ(window_.编辑框_储存路径->text(), music + "/");

  // A folder chosen: it goes into the field with a "/" at its end.
  OnNextDialog<QFileDialog>([&](QFileDialog* dialog) {
    dialog->setDirectory(music + "/chosen");
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as its button runs it
  });
  QTest::mouseClick(window_.透明标签_浏览, Qt::LeftButton);
  EXPECT_EQ(window_.编辑框_储存路径->text(), music + "/chosen/");
}

TEST_F(DesktopTextsTest, StandardButtonsReadChinese) {
  ASSERT_TRUE(InstallQtChineseTranslations(*QApplication::instance()));
  QStringList texts;
  OnNextDialog<QMessageBox>([&](QMessageBox* box) {
    for (QAbstractButton* button : box->buttons()) texts << button->text().remove(QLatin1Char('&'));
    box->button(QMessageBox::No)->click();
  });
  EXPECT_FALSE(window_.AskYesNo("\xca\xc7\xb7\xf1?", "clear"));
  texts.sort();
  ASSERT_EQ(texts.size(), 2);
  EXPECT_TRUE(texts[0].startsWith(QString::fromUtf8("否"))) << texts[0].toStdString();
  EXPECT_TRUE(texts[1].startsWith(QString::fromUtf8("是"))) << texts[1].toStdString();

  QMessageBox box(QMessageBox::Information, "", "", QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_TRUE(box.button(QMessageBox::Ok)->text().startsWith(QString::fromUtf8("确定")));
  EXPECT_TRUE(box.button(QMessageBox::Cancel)->text().startsWith(QString::fromUtf8("取消")));

  // The other tests of this process read Qt's texts as they were.
  for (QTranslator* translator : QApplication::instance()->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
}

}  // namespace
}  // namespace morvalin::test
