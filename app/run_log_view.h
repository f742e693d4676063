#pragma once
// The "运行日志" tab's list: the run log's entries, one line each (time, kind and text), the newest at
// the bottom and scrolled into view, at most RunLog::kMaxEntries of them. Its popup menu copies the
// selected entries to the clipboard, one line each, or clears the view (the file keeps its lines), and
// puts the last batch's failed lines back into the batch window when there are some.
//
// It shows what the log already holds and then follows it through the log's observer (the only
// observer a log has); either may go first. UI thread only.
#include <QListWidget>
#include <functional>

#include "tasks/run_log.h"

class QAction;
class QMenu;

namespace morvalin {

class RunLogView : public QListWidget {
 public:
  RunLogView(RunLog& log, QWidget* parent = nullptr);

  // The selected entries' lines, top to bottom, each ended by a line break, onto the clipboard.
  void CopySelected();
  // Empties the view and the log's in-memory list.
  void ClearAll();

  // What 重试失败的行 asks: whether it can be done now, and doing it. Without them it stays disabled.
  void SetRetryFailedLines(std::function<bool()> can_retry, std::function<void()> retry);

  QMenu* 日志菜单;
  QAction* 复制;
  QAction* 清空;
  QAction* 重试失败的行;

 private:
  void Append(const LogEntry& entry);
  void ShowMenu(const QPoint& at);

  RunLog& log_;
  std::function<bool()> can_retry_;
  std::function<void()>
      retry_;  // only used while the view exists, which its owner keeps within the log's life
};

// One entry as the tab shows it: "YYYY-MM-DD HH:MM:SS  <kind in words>  <text>" (UTF-8).
std::string RunLogViewLine(const LogEntry& entry);

}  // namespace morvalin
