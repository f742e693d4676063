#pragma once
// The batch window: the user pastes play-page addresses into 编辑框1, one per line, and presses 按钮1.
// The button disables the box and itself, holds the engine's speed limit at 400 KB/s and starts
// ResolveWorker on a thread of its own with the box's text; the worker reports in 标签1 and, at the
// end, hides the window, clears it, enables it again and puts the speed limit back to the main
// window's value. The lines of the last batch that failed can be put back into the box in one go.
//
// Closing the window only hides it; a running batch goes on. Destroying the window while a batch runs
// abandons the batch: its page fetch is cancelled, the worker never calls into the window again, and
// the destructor returns only when the worker has ended, so no worker outlives the window (nor, with
// the window destroyed before main returns, the program).
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "batch/resolve_worker.h"
#include "resolve/site_table.h"
#include "web/cancel_token.h"

class QCheckBox;
class QCloseEvent;
class QShowEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QString;

namespace morvalin {

class BatchHost;

class BatchWindow : public QWidget {
 public:
  // `host` must outlive the window. `sites` is the site table the worker resolves with.
  explicit BatchWindow(BatchHost& host, SiteTable sites = DefaultSiteTable(), QWidget* parent = nullptr);
  ~BatchWindow() override;

  QPlainTextEdit* const 编辑框1;
  QLabel* const 标签1;
  QPushButton* const 按钮1;
  QCheckBox* const 选择框1;

  // The worker's steps; UI thread only.
  // 编辑框1's text in code page 936 with CR LF line breaks.
  std::string BatchText() const;
  // Sets 标签1 (code page 936) and tells the status observer.
  void SetStatusText(const std::string& text);
  // Hides the window, empties 编辑框1 and 标签1 and enables 编辑框1 and 按钮1.
  void EndBatch();
  BatchHost& Host() { return host_; }

  // The lines of the last batch that failed (code page 936, as typed, in order); set as the batch ends.
  void SetFailedLines(std::vector<std::string> lines);
  const std::vector<std::string>& FailedLines() const { return failed_lines_; }
  // Whether the failed lines can be tried again now: the last batch had some and none runs.
  bool CanRetryFailedLines() const;
  // Shows the window with the last batch's failed lines in 编辑框1, one per line, ready for 按钮1.
  void RetryFailedLines();

  // How the worker reads the pages; tests shorten the retries' waits.
  void SetReaderLimits(const BatchReaderLimits& limits) { reader_limits_ = limits; }

  // Called with every text 标签1 is set to by a batch, in order (for whoever watches progress).
  void SetStatusObserver(std::function<void(const QString&)> observer);
  // True while a worker started by this window has not ended yet.
  bool BatchRunning() const;
  // The latest batch; it expires when its worker has ended, even after the window is gone.
  std::weak_ptr<const void> CurrentBatch() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Shown with an empty box (and no batch running), the box takes the clipboard's lines that name a
  // supported site, all selected.
  void showEvent(QShowEvent* event) override;

 private:
  void StartBatch();
  // Tab leaves the box, Ctrl+Return presses 按钮1, Escape hides the window (batch_keys.cpp).
  void InstallKeys();
  void TakeClipboardLines();
  void SetOnTop(bool on_top);

  BatchHost& host_;
  const SiteTable sites_;
  BatchReaderLimits reader_limits_;
  std::vector<std::string> failed_lines_;
  std::function<void(const QString&)> status_observer_;
  // Joins the workers whose batch has ended (their bridge expired), or every worker when `all`.
  void JoinWorkers(bool all);

  // One bridge per batch started; a worker holds its bridge until it ends.
  std::vector<std::weak_ptr<BatchBridge>> bridges_;
  // The workers' threads, joined when their batch has ended or when the window goes.
  std::vector<std::pair<std::weak_ptr<BatchBridge>, std::thread>> workers_;
  // Cancelled when the window goes, which stops the page fetch of a worker still running.
  CancelToken cancel_;
};

}  // namespace morvalin
