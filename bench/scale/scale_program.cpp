#include "bench/scale/scale_program.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>

#include "app/global_objects.h"
#include "app/main_window.h"
#include "bench/process_stats.h"
#include "engine/engine_binding.h"
#include "engine/engine_calls.h"
#include "engine_api/record_layout.h"

namespace morvalin::bench {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the event loop for `milliseconds`.
void RunFor(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop until `widget` has been painted once more (at most five seconds).
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
  ~PaintWatch() override { widget_->removeEventFilter(this); }
  void Wait() {
    if (painted_) return;
    QTimer::singleShot(5000, &loop_, &QEventLoop::quit);
    loop_.exec();
  }
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object == widget_ && event->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      // Quit once this paint is done, not before it.
      QMetaObject::invokeMethod(&loop_, &QEventLoop::quit, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  QWidget* widget_;
  QEventLoop loop_;
  bool painted_ = false;
};

void Print(const char* key, double value) { std::printf("%s %.3f\n", key, value); }

// Clicks Yes in the next question box and notes when it did.
void AnswerYes(Clock::time_point& answered_at) {
  auto* timer = new QTimer();
  QObject::connect(timer, &QTimer::timeout, [timer, &answered_at] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    timer->stop();
    timer->deleteLater();
    answered_at = Clock::now();
    box->button(QMessageBox::Yes)->click();
  });
  timer->start(1);
}

void ShowAndClear(MainWindow& window, Clock::time_point start) {
  PaintWatch first_paint(&window);
  window.show();
  first_paint.Wait();
  Print("show_ms", SecondsSince(start) * 1000);
  // The CPU it took, which other programs on a busy machine do not inflate as they do the time.
  Print("show_cpu_ms", ProcessCpuSeconds() * 1000);
  Print("rss_mib", ResidentMebibytes());
  Print("peak_mib", PeakResidentMebibytes());

  // The program may leave the finished rows for just after the first paint; reading the list brings
  // them at once, and from here on the list is complete.
  const int rows = window.FinishedList().RowCount();
  Print("complete_ms", SecondsSince(start) * 1000);
  Print("complete_peak_mib", PeakResidentMebibytes());
  Print("finished_rows", rows);
  if (rows == 0) return;
  window.高级选择夹1->setCurrentIndex(1);
  RunFor(200);
  Clock::time_point answered_at{};
  AnswerYes(answered_at);
  PaintWatch repaint(window.完成列表框->viewport());
  window.Tasks().ClearFinishedList();
  repaint.Wait();
  Print("clear_ms", SecondsSince(answered_at) * 1000);
  Print("rows_after_clear", window.FinishedList().RowCount());
}

void MeasureIdle(MainWindow& window) {
  window.show();
  RunFor(3000);
  const double process = ProcessCpuSeconds();
  const double ui = MainThreadCpuSeconds();
  constexpr double kSeconds = 10;
  RunFor(static_cast<int>(kSeconds * 1000));
  Print("cpu_pct", (ProcessCpuSeconds() - process) / kSeconds * 100);
  Print("ui_cpu_pct", (MainThreadCpuSeconds() - ui) / kSeconds * 100);
  Print("rows", window.DownloadList().RowCount());
}

void MeasureFinish(MainWindow& window, DownloadEngine& engine, const TaskHandleList& restored, int expected,
                   Clock::time_point start) {
  window.show();
  // The engine's own view, read with a record of our own every 50 ms: when did the last task finish.
  TaskInfoBlock info;
  info.Build();
  std::set<TaskHandle> running(restored.begin(), restored.end());
  double engine_done = -1;
  QTimer engine_watch;
  QObject::connect(&engine_watch, &QTimer::timeout, [&] {
    for (auto it = running.begin(); it != running.end();) {
      if (QueryEngineTask(engine, *it, info) != 0 && info.stat() == layout::kStatFinished) {
        it = running.erase(it);
      } else {
        ++it;
      }
    }
    if (running.empty() && engine_done < 0) engine_done = SecondsSince(start);
  });
  engine_watch.start(50);
  constexpr double kLimitSeconds = 90;
  while (window.FinishedList().RowCount() < expected && SecondsSince(start) < kLimitSeconds) RunFor(20);
  Print("finished_s", SecondsSince(start));
  Print("finished_rows", window.FinishedList().RowCount());
  Print("engine_done_s", engine_done);
}

}  // namespace

int RunScaleProgram(const std::string& scenario, const std::string& run_directory,
                    const std::string& engine_library, int expected) {
  const Clock::time_point start = Clock::now();
  int argc = 1;
  char name[] = "morvalin";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  DlopenEngine engine(engine_library);
  auto globals = std::make_unique<GlobalObjects>();
  {
    MainWindow window(*globals, engine, run_directory);
    window.OnMainWindowCreated();
    const TaskHandleList restored = globals->task_handle_list;
    if (scenario == "show") {
      ShowAndClear(window, start);
    } else if (scenario == "idle") {
      MeasureIdle(window);
    } else if (scenario == "finish") {
      MeasureFinish(window, engine, restored, expected, start);
    } else {
      return 2;
    }
    window.OnMainWindowDestroying();
  }
  globals.reset();
  std::fflush(stdout);
  return 0;
}

}  // namespace morvalin::bench
