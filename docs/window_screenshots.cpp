// Draws the two windows for the documentation, with the offscreen platform and a recording engine, so
// that no network, store or display is needed:
//   window_screenshots <output directory>  ->  main-window.png, batch-window.png
// The main window shows two tasks downloading, one paused and one finished; the batch window shows
// three pasted addresses before its button is pressed.
//   window_screenshots <output directory> --full  ->  full-downloading.png, full-finished.png,
//                                                     full-site-notes.png, full-run-log.png,
//                                                     full-question.png,
//                                                     full-chooser.png (and each at twice the size)
// The main window with both lists fuller than they can show, and each of its four tabs, for checking
// that every row and line stays readable; then the clearing question and the folder chooser, with Qt's
// own texts in Chinese as the program loads them.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/global_objects.h"
#include "app/main_window.h"
#include "app/qt_translations.h"
#include "app/task_table_batch_host.h"
#include "batch/batch_window.h"
#include "engine/fake_engine.h"
#include "platform/code_page.h"
#include "testsupport/scratch_dir.h"

using namespace morvalin;

namespace {

struct DemoTask {
  const char* url;
  const char* name;  // UTF-8
  const char* source;
  std::int32_t stat;
  float percent;
  std::int64_t size;
  std::int32_t speed;
};

}  // namespace

// Saves the window as it is shown now, and a copy at twice the size for looking at single pixels.
bool Save(QWidget& window, const std::string& file) {
  QApplication::processEvents();
  const QPixmap picture = window.grab();
  const QString path = QString::fromStdString(file);
  return picture.save(path + ".png") &&
         picture.scaled(picture.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
             .save(path + "-2x.png");
}

// Both lists fuller than they can show: the rows run on under the lines beneath the tabs unless the
// lists end above them.
int DrawFullWindow(MainWindow& window, const std::string& out) {
  constexpr int kRows = 18;
  for (int i = 1; i <= kRows; ++i) {
    const std::string name = Gbk("串烧舞曲 Vol.") + std::to_string(i) + ".mp3";
    TaskListView& running = window.DownloadList();
    const int row = running.AppendRow(name);
    const char* cells[] = {"100 KB", "50.00%", "3.50MB", "7.00MB", "sitea.example"};
    for (int column = 1; column <= 5; ++column) running.SetCellText(row, column, cells[column - 1]);
    running.SetStateImage(row, 0);
    TaskListView& finished = window.FinishedList();
    const int done = finished.AppendRow(name);
    finished.SetCellText(done, 1, Gbk("2016年05月10日15时53分") + std::to_string(10 + i) + Gbk("秒"));
    finished.SetCellText(done, 2, "sitea.example");
    finished.SetCellText(done, 3, window.DirectoryText());
    finished.SetStateImage(done, 4);
  }
  // The run log fuller than it can show, with the kinds of entries a batch and its tasks leave.
  RunLog& log = window.Log();
  for (int i = 1; i <= 6; ++i) {
    const std::string line = "http://www.sited.example/play/" + std::to_string(20190 + i) + ".html";
    log.AddUtf8(LogKind::kSkip,
                "第" + std::to_string(3 * i) + "行 hello " + std::to_string(i) + "：没有支持的站点");
    log.AddUtf8(LogKind::kResolveFailed,
                "第" + std::to_string(3 * i + 1) + "行 " + line + "：sited.example 页面无法获取：HTTP 404");
    log.AddUtf8(LogKind::kTask, "串烧舞曲 Vol." + std::to_string(i) + ".mp3 http://media.sited.example/" +
                                    std::to_string(i) + ".mp3");
    log.AddUtf8(LogKind::kDownloadFailed,
                "串烧舞曲 Vol." + std::to_string(i) +
                    ".mp3：文件不存在（HTTP 404） http://media.sited.example/1.mp3");
  }
  log.AddUtf8(LogKind::kFinished, "串烧舞曲 Vol.1.mp3（" + GbkToUtf8(window.DirectoryText()) + "）");
  log.AddUtf8(LogKind::kConvertFailed, "/home/user/DJ舞曲/闪客 Mix.flv：退出码 2，not an FLV file");
  log.AddUtf8(LogKind::kBatch, "共 18 行，6 首舞曲，跳过 6 行，失败 6 行");
  window.show();
  const char* names[] = {"full-downloading", "full-finished", "full-site-notes", "full-run-log"};
  int status = 0;
  for (int tab = 0; tab < 4; ++tab) {
    window.高级选择夹1->setCurrentIndex(tab);
    if (!Save(window, out + "/" + names[tab])) status = 1;
  }

  // The dialogs, drawn once they show and then dismissed.
  InstallQtChineseTranslations(*QApplication::instance());
  auto draw_next_dialog = [&status, &out](const char* name) {
    auto* timer = new QTimer();
    QObject::connect(timer, &QTimer::timeout, [timer, name, &status, &out] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      timer->stop();
      timer->deleteLater();
      if (!Save(*dialog, out + "/" + name)) status = 1;
      dialog->reject();
    });
    timer->start(50);
  };
  draw_next_dialog("full-question");
  window.Tasks().ClearFinishedList();
  window.编辑框_储存路径->setText(QDir::homePath() + "/");
  draw_next_dialog("full-chooser");
  window.BrowseDownloadDirectory();
  return status;
}

// Two tasks downloading, one paused and one finished; the batch window with three pasted addresses.
int DrawDemoWindows(MainWindow& window, test::FakeEngine& engine, const std::string& out) {
  int status = 0;
  const DemoTask demo[] = {
      {"http://media.example/1.mp3", "夜店串烧 Vol.1.mp3", "sited.example", 3, 0.4567f, 9'437'184, 215'040},
      {"http://media.example/2.flv", "Club Mix 2016.flv", "sitee.example", 3, 0.125f, 15'728'640, 98'304},
      {"http://media.example/3.mp3", "慢摇舞曲.mp3", "siteh.example", 2, 0.80f, 6'815'744, 0},
      {"http://media.example/4.mp3", "Electro House.mp3", "sitea.example", 4, 1.0f, 8'388'608, 0},
  };
  TaskTableBatchHost host(window.Tasks());
  TaskHandle handle = 0;
  for (const DemoTask& task : demo) {
    host.CreateResolvedTask(task.url, Gbk(task.name), window.DirectoryText(), task.source);
    test::FakeEngine::TaskState state;
    state.stat = task.stat;
    state.szFilename = Gbk(task.name);
    state.fPercent = task.percent;
    state.nTotalSize = task.size;
    state.nTotalDownload = static_cast<std::int64_t>(task.size * task.percent);
    state.nSpeed = task.speed;
    engine.SetTaskState(++handle, state);
  }
  // The first poll moves the finished task; the second fills the rows after it.
  window.Tasks().PollTasks();
  window.Tasks().PollTasks();
  window.show();
  QApplication::processEvents();
  if (!window.grab().save(QString::fromStdString(out + "/main-window.png"))) status = 1;

  auto* batch = static_cast<BatchWindow*>(window.Batch());
  if (batch != nullptr) {
    batch->编辑框1->setPlainText(
        QStringLiteral("http://www.sited.example/play/1024.html\n"
                       "http://www.sitee.example/play/2048.html\n"
                       "http://www.siteh.example/play/4096.html\n"));
    batch->show();
    QApplication::processEvents();
    if (!batch->grab().save(QString::fromStdString(out + "/batch-window.png"))) status = 1;
  } else {
    status = 1;
  }
  return status;
}

int main(int argc, char* argv[]) {
  if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "--full")) return 1;
  const std::string out = argv[1];
  const bool full = argc == 3;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  const test::ScratchDir scratch("window-screenshots");
  const std::string& run_dir = scratch.path();
  // An empty store beside the program, so that the source column and the finished records fill.
  std::filesystem::create_directories(run_dir + "/data");
  std::filesystem::copy_file(std::string(MORVALIN_RUN_DIR) + "/data/Data.mdb", run_dir + "/data/Data.mdb");

  test::FakeEngine engine;
  GlobalObjects globals;
  int status = 0;
  {
    MainWindow window(globals, engine, run_dir);
    window.OnMainWindowCreated();
    window.SetDirectoryText(Gbk("/home/dj/DJ舞曲/"));
    status = full ? DrawFullWindow(window, out) : DrawDemoWindows(window, engine, out);
    window.OnMainWindowDestroying();
  }
  return status;
}
