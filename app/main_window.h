#pragma once
// The main window: the settings panel across the top, the button that shows the batch window, the
// four tabs (running downloads, finished downloads, site notes, run log), the notice and link lines,
// the status bar, the poll timer 时钟1, the store's record sets and the two popup menus.
//
// It owns the run log (written to morvalin.log in the store's folder) and hands it to the task table,
// the converter and, through the table, the batch host.
//
// It is the task table's window (TaskWindow): the logic of polling, commands, restore and settings
// lives in TaskTable; the window only shows and forwards. Everything runs on the UI thread.
//
// Start-up and shut-down: OnMainWindowCreated runs once after construction, before the window takes
// input; closing the window runs OnMainWindowDestroying once, which ends the event loop with 0.
#include <QElapsedTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/tree_list_view.h"
#include "platform/user_paths.h"
#include "store/task_store.h"
#include "tasks/flv_conversion.h"
#include "tasks/run_log.h"
#include "tasks/task_table.h"

class QAction;
class QCheckBox;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QResizeEvent;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QThreadPool;
class QTimer;
class QTreeView;

namespace morvalin {

class BatchWindow;
struct BatchSummary;
class DesktopNotifier;
struct GlobalObjects;
class RunLogView;
class TaskTableBatchHost;

class MainWindow : public QWidget, public TaskWindow {
 public:
  // The converter file and the store are at `paths` (the program chooses them at start).
  MainWindow(GlobalObjects& globals, DownloadEngine& engine, ProgramPaths paths, QWidget* parent = nullptr);
  // Everything beside the program in `run_directory`: the converter file and data/Data.mdb.
  MainWindow(GlobalObjects& globals, DownloadEngine& engine, const std::string& run_directory,
             QWidget* parent = nullptr);
  ~MainWindow() override;

  // Start-up, in order: the batch window (hidden), the converter file, the store and the restore when
  // the store file exists, XL_Init. The finished rows are restored just after the window's first
  // paint (they are on the second tab), or before that by whatever reads the finished list first.
  void OnMainWindowCreated();
  // Shut-down, once: XL_UnInit, the converter file deleted, the event loop ended with 0.
  void OnMainWindowDestroying();

  // Shows the window in front of the others, restored when it was minimised or hidden (a later start of
  // the program on the same store asks for this).
  void BringToFront();

  // Handlers.
  void BrowseDownloadDirectory();
  void ShowTaskMenu();
  void ShowFinishedMenu();
  // The finished list's commands on its selected row: open the track, or the folder that holds it, in
  // the desktop's programs; a file or folder that is gone is told in the status bar.
  enum class FinishedTarget { kFile, kFolder };
  void OpenFinishedTrack(FinishedTarget target);

  // The status bar's second part: `text` for `milliseconds` (0: until the next notice), then the
  // lasting notice again. The lasting notice stays until another replaces it.
  void ShowNotice(const QString& text, int milliseconds);
  void SetLastingNotice(const QString& text);
  QString NoticeText() const;
  static constexpr int kNoticeMs = 6000;

  // The end of a batch: the status bar's second part shows its counts until the next batch, and, while
  // the main window is not the active window, a desktop notification tells them; clicking it shows
  // the main window on "运行日志".
  void BatchEnded(const BatchSummary& summary);
  // Shows the main window, raised and active, on the tab "运行日志".
  void ShowRunLog();
  DesktopNotifier& Notifier() { return *notifier_; }

  // Tags a finished track's file (title and play page, both code page 936 here) on a thread of its
  // own; a file that cannot be tagged gets a run-log entry. WaitForTagging lets the taggings end.
  void TagTrack(const std::string& path, const std::string& page_url);
  bool WaitForTagging(int timeout_ms);

  // How a finished track or its folder is opened (the desktop's program for it, app/desktop_opener.h);
  // `failed` is to run when it could not be. Tests replace it.
  using PathOpener = std::function<void(const QString& path, std::function<void()> failed)>;
  void SetPathOpener(PathOpener open) { open_path_ = std::move(open); }

  // The folder browser (the desktop's folder chooser, opened at the directory field's folder); tests
  // replace it. Returns the chosen folder (native path) or "" when cancelled.
  void SetDirectoryChooser(std::function<QString()> chooser) { choose_directory_ = std::move(chooser); }

  TaskTable& Tasks() { return table_; }
  TaskStore& Store() { return store_; }
  RunLog& Log() { return run_log_; }
  // The batch window (hidden until 按钮1 shows it); null before OnMainWindowCreated.
  BatchWindow* Batch() { return batch_window_.get(); }
  std::string ConverterFile() const { return paths_.converter_file; }
  std::string StoreFile() const { return paths_.store_file; }
  // Where the program keeps its files; the run log belongs in log_directory.
  const ProgramPaths& Paths() const { return paths_; }

  // TaskWindow
  TaskListView& DownloadList() override { return download_view_; }
  // With the finished rows, which the start leaves for after the first paint, restored first.
  TaskListView& FinishedList() override;
  int TimerPeriod() const override;
  void SetTimerPeriod(int milliseconds) override;
  void SetStatusText(std::string_view text) override;
  bool AskYesNo(std::string_view text, std::string_view caption) override;
  void ShowMessage(std::string_view text, std::string_view caption) override;
  void LetPendingEventsRun() override;
  void ShowBriefNotice(std::string_view text) override;
  std::string SpeedText() const override;
  void SetSpeedText(std::string_view text) override;
  std::string DirectoryText() const override;
  void SetDirectoryText(std::string_view text) override;
  bool AutoStart() const override;
  void SetAutoStart(bool checked) override;

  // Controls, by the names of the window design.
  QGroupBox* 分组框1;
  QLineEdit* 编辑框_下载速度;
  QCheckBox* 选择框1;
  QLineEdit* 编辑框_储存路径;
  QLabel* 透明标签_浏览;
  QPushButton* 按钮2;
  QPushButton* 按钮1;
  QTabWidget* 高级选择夹1;
  QTreeView* 下载列表框;
  QTreeView* 完成列表框;
  RunLogView* 运行日志列表;
  QGroupBox* 分组框3;
  QLabel* 透明标签10 = nullptr;  // SiteG's line of the site notes
  QLabel* 标签1;
  QLabel* 标签2;
  QLabel* 超级链接框2;
  QStatusBar* 状态条1;
  QLabel* status_part_;
  QLabel* notice_part_;  // the status bar's second part
  QTimer* 时钟1;
  QMenu* 操作;
  QMenu* 日志;
  QAction* 删除任务;
  QAction* 全部开始;
  QAction* 全部暂停;
  QAction* 清空日志;
  QAction* 打开文件;
  QAction* 打开所在文件夹;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildSettingsPanel();
  void BuildTabs();
  void BuildSiteNotes(QWidget* page);
  void BuildLinesAndStatus();
  void BuildMenus();
  void BuildFinishedCommands();
  void Connect();
  void CreateBatchWindow();
  // The designed size becomes the smallest; the controls that grow or move with the window are noted
  // with their designed places (main_window_resize.cpp).
  void MakeResizable(QSize designed);

  // A control placed by the window's size: its designed place plus the extra room, as `grow` says.
  struct PlacedControl {
    enum class Grow { kBoth, kMoveDown, kWidthAtBottom, kMoveRight };
    QWidget* widget;
    Grow grow;
    QRect designed;
  };

  DownloadEngine& engine_;
  const ProgramPaths paths_;
  RunLog run_log_;   // before everything that writes to it
  TaskStore store_;  // 数据库连接1 with 记录集1..3
  ProcessFlvConverter converter_;
  TreeListView download_view_;
  TreeListView finished_view_;
  TaskTable table_;
  std::unique_ptr<TaskTableBatchHost> batch_host_;  // what the batch window calls back into
  std::unique_ptr<BatchWindow> batch_window_;       // destroyed before its host
  std::function<QString()> choose_directory_;
  PathOpener open_path_;
  QTimer* notice_timer_ = nullptr;
  DesktopNotifier* notifier_ = nullptr;
  QString lasting_notice_;
  bool shut_down_ = false;
  bool restore_after_paint_ = false;  // the finished rows wait for the first paint
  QTimer* restore_timer_ = nullptr;   // then a moment more
  static constexpr qint64 kYieldIntervalMs = 5;
  static constexpr int kRestoreAfterPaintMs = 20;
  QElapsedTimer yield_clock_;  // when the poll last let events run
  QSize designed_size_;
  std::vector<PlacedControl> placed_;
  // Last, so that it goes first: its destruction waits for the taggings under way.
  std::unique_ptr<QThreadPool> tag_pool_;
};

// Tells the user that the engine library or one of its functions is missing (a message box that waits
// for OK); the engine binding then ends the program. `message` is UTF-8.
void ReportEngineMissing(const std::string& message);

// "批量完成：<tracks> 首舞曲，失败 <failed> 行，跳过 <skipped> 行".
QString BatchEndText(const BatchSummary& summary);

// The full path (native, UTF-8) of finished file `file_name` in `directory` (both code page 936).
QString FinishedFilePath(std::string_view directory, std::string_view file_name);

// The download directory the settings panel shows before any setting is restored: the user's home
// followed by "/DJ舞曲/" (UTF-8).
std::string DefaultDownloadDirectory();

}  // namespace morvalin
