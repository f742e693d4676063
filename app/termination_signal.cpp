#include "app/termination_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>

namespace morvalin {

namespace {

// A signal handler may only write to a pipe and set a flag; the UI thread reads the other end.
int wake_pipe[2] = {-1, -1};
volatile sig_atomic_t caught = 0;

void OnSignal(int signal_number) {
  const int saved = errno;
  caught = 1;
  const char byte = static_cast<char>(signal_number);
  [[maybe_unused]] const ssize_t ignored = write(wake_pipe[1], &byte, 1);
  errno = saved;
}

// What a caught signal closes, on the UI thread.
struct Watcher {
  QPointer<QSocketNotifier> notifier;  // owned by the application object
  QPointer<QWidget> window;            // the main window, once there is one
  bool waiting = false;                // a signal came before there was a window to close
};
Watcher watcher;

void ActOnSignal() {
  char bytes[16];
  while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
  if (watcher.window != nullptr) {
    watcher.window->close();
    return;
  }
  watcher.waiting = true;
  // A modal message box of the start-up runs its own event loop: closing it lets the start-up end.
  if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
}

bool Watch() {
  if (!CatchTerminationSignals()) return false;
  if (watcher.notifier == nullptr) {
    watcher.notifier = new QSocketNotifier(wake_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(watcher.notifier, &QSocketNotifier::activated, watcher.notifier, [] { ActOnSignal(); });
  }
  return true;
}

}  // namespace

bool CatchTerminationSignals() {
  if (wake_pipe[0] >= 0) return true;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  wake_pipe[0] = ends[0];
  wake_pipe[1] = ends[1];
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    if (sigaction(signal_number, &action, nullptr) != 0) return false;
  }
  return true;
}

bool TerminationRequested() { return caught != 0; }

bool CloseDialogsOnTerminationSignals() { return Watch(); }

bool CloseOnTerminationSignals(QWidget& main_window) {
  if (!Watch()) return false;
  watcher.window = &main_window;
  if (watcher.waiting) {
    watcher.waiting = false;
    QMetaObject::invokeMethod(&main_window, &QWidget::close, Qt::QueuedConnection);
  }
  return true;
}

}  // namespace morvalin
