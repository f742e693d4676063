#pragma once
// The task table: the system's picture of its downloads, three structures kept in step by position
// plus the finished list.
//
//   TaskHandleList[i]  <->  row i of 下载列表框  <->  record i of 下载记录 (记录集1)
//
// No key links them, only their common order. AppendTask and RemoveTasksAt are the only operations that
// add or remove a task (a finished one moves to the finished list), and they touch all three. The finished
// list (完成列表框 with the table 完成下载 behind it) only grows at the end, and is emptied as a whole.
//
// Threads: everything here runs on the UI thread. The batch worker never calls into the table
// directly; each of its steps that touches the table, the engine records or the store is run on the UI
// thread through a blocking queued call. So the table takes no lock and needs none. The poll lets
// pending events run after each row, so commands (and the worker's queued steps) may run in the middle
// of a tick; a tick that arrives while a poll is yielding does not start a nested poll, and only the
// poll removes tasks, so the positions it walks stay valid.
//
// Texts handed in and out (row cells, file names, directories, URLs) are code-page-936 byte strings.
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/download_engine.h"
#include "store/store_write.h"

namespace morvalin {

class RunLog;
class TaskParamBlock;
class TaskInfoBlock;
class TaskStore;
class RecordSet;

// The ordered engine task handles; position i belongs to row i of the download list.
using TaskHandleList = std::vector<TaskHandle>;

// Indexes into the five 15 x 15 state images shared by both lists.
enum RowIcon : int {
  kIconDownloading = 0,  // green downward arrow
  kIconPaused = 1,       // two pause bars
  kIconClock = 2,        // not used by the task logic
  kIconCross = 3,        // not used by the task logic
  kIconFinished = 4,     // green check mark
};
inline constexpr int kNoIcon = -1;

// Column numbers of the download list (下载列表框).
enum DownloadColumn : int {
  kColName = 0,      // 舞曲名称
  kColSpeed = 1,     // 下载速度
  kColPercent = 2,   // 下载进度
  kColReceived = 3,  // 下载大小
  kColSize = 4,      // 文件大小
  kColSource = 5,    // 舞曲来源
};
// Column numbers of the finished list (完成列表框).
enum FinishedColumn : int {
  kDoneColName = 0,       // 舞曲名称
  kDoneColTime = 1,       // 完成时间
  kDoneColSource = 2,     // 歌曲来源
  kDoneColDirectory = 3,  // 下载目录
};

// One report-style list as the task logic sees it. Rows count from 0; texts are code page 936.
// Reading a cell that does not exist gives "".
class TaskListView {
 public:
  virtual ~TaskListView() = default;
  virtual int RowCount() const = 0;
  // Appends a row with `first_column` in column 0, the other columns empty and no state image;
  // returns its index.
  virtual int AppendRow(std::string_view first_column) = 0;
  // Appends a row with `cells` in its columns from column 0 on (the rest empty) and state image
  // `image`; returns its index. The same as AppendRow, SetCellText and SetStateImage, made at once.
  virtual int AppendFullRow(std::span<const std::string_view> cells, int image);
  // Makes room for `rows` rows more, for a caller about to append that many.
  virtual void ReserveRows(int rows) {}
  virtual void RemoveRow(int row) = 0;
  virtual void RemoveAllRows() = 0;
  virtual std::string CellText(int row, int column) const = 0;
  virtual void SetCellText(int row, int column, std::string_view text) = 0;
  virtual int StateImage(int row) const = 0;  // kNoIcon when none was set
  virtual void SetStateImage(int row, int image) = 0;
  virtual int SelectedRow() const = 0;  // -1 when no row is selected
};

// The window side of the task logic: the two lists, the poll timer 时钟1, the status bar, the one
// question box, the settings controls the logic reads and writes, and letting pending events run.
// The application implements it on widgets; tests and benchmarks use MemoryTaskWindow.
class TaskWindow {
 public:
  virtual ~TaskWindow() = default;
  virtual TaskListView& DownloadList() = 0;  // 下载列表框
  virtual TaskListView& FinishedList() = 0;  // 完成列表框
  virtual int TimerPeriod() const = 0;       // 时钟1 in ms; 0 while it does not run
  virtual void SetTimerPeriod(int milliseconds) = 0;
  virtual void SetStatusText(std::string_view text) = 0;  // first part of 状态条1
  // A question with Yes and No; true for Yes.
  virtual bool AskYesNo(std::string_view text, std::string_view caption) = 0;
  // A message with an OK button; an empty caption means the toolkit's default ("信息：").
  virtual void ShowMessage(std::string_view text, std::string_view caption) = 0;
  virtual void LetPendingEventsRun() = 0;
  // A notice the user should see for a few seconds beside the status text (a download that failed);
  // a window without such a place ignores it.
  virtual void ShowBriefNotice(std::string_view /*text*/) {}

  virtual std::string SpeedText() const = 0;  // 编辑框_下载速度
  virtual void SetSpeedText(std::string_view text) = 0;
  virtual std::string DirectoryText() const = 0;  // 编辑框_储存路径
  virtual void SetDirectoryText(std::string_view text) = 0;
  virtual bool AutoStart() const = 0;  // 选择框1
  virtual void SetAutoStart(bool checked) = 0;
};

// Turns a finished Flash-video download into an MP3 beside it. It must not block the UI thread; the
// ".flv" is deleted only when the converter succeeded and the ".mp3" exists.
class FlvConverter {
 public:
  virtual ~FlvConverter() = default;
  // `flv_path` is the full path in code page 936, as stored with the task.
  virtual void ConvertFlvDownload(std::string_view flv_path) = 0;
};

// What a finished task's 下载记录 record gives (code page 936).
struct FinishedTaskRecord {
  std::string file_name;
  std::string directory;
  std::string source;
  std::string page_url;  // 播放地址, "" when unknown
};

// The task table and the operations on it. It holds references only; everything it refers to (the
// global objects, the store, the window, the converter) outlives it.
class TaskTable {
 public:
  TaskTable(DownloadEngine& engine, TaskParamBlock& param_block, TaskInfoBlock& info_block,
            TaskHandleList& handles, TaskStore& store, TaskWindow& window, FlvConverter& converter);
  TaskTable(const TaskTable&) = delete;
  TaskTable& operator=(const TaskTable&) = delete;

  // Creates the engine task for `media_url`, `file_name` in `directory`, appends its handle, starts it,
  // appends its download row (column 0 = file_name) and starts the timer at 1000 ms when it is not
  // running. The 下载记录 record is the caller's: a new task has saved it through Pending() before.
  void AppendTask(std::string_view media_url, std::string_view file_name, std::string_view directory);
  // Removes the tasks at `positions` (ascending, each once) from 下载记录 and renumbers the rest, together
  // with `finished_writes` (the 完成下载 records that go with them; none when empty) in one transaction,
  // then, once that is on disk, from the handles and the download list. When the store cannot be
  // written now (another program holds it, the disk is full) nothing changes and the result is false;
  // without an open store (or for positions without a record) only the handles and the rows go.
  bool RemoveTasksAt(std::span<const int> positions, const std::function<bool()>& finished_writes = {});

  // The timer's handler: one pass over the table (progress, icons, completion, failures, status bar).
  void PollTasks();
  // At start-up with the store open: settings, pending tasks, finished rows.
  void RestoreSavedState();
  // The same, with the finished rows left to FinishRestore, so that a long finished list does not hold
  // up the window's first showing. Clearing the finished list and a task finishing into it call
  // FinishRestore first, so neither meets the list without the rows it had at the start.
  void RestoreSavedStateFinishedRowsLater();
  // Restores the finished rows that RestoreSavedStateFinishedRowsLater left, once; nothing otherwise.
  void FinishRestore();

  // Commands of the popup menus and the double-click.
  void StartAllTasks();
  void PauseAllTasks();
  void ToggleSelectedTask();
  void DeleteSelectedTask();
  void ClearFinishedList();

  // A finished Flash-video download was converted: its finished row and its 完成下载 record now name
  // the ".mp3" (`mp3_path`) that took the place of `flv_path` (full paths, code page 936). Nothing
  // changes when neither is found (the list was cleared meanwhile).
  void TrackConverted(std::string_view flv_path, std::string_view mp3_path);

  // Told of every track whose file is final: a finished download at once, a Flash video once it is
  // converted (its ".mp3"). `path` is the full path and `page_url` the play page from 播放地址 ("" when
  // unknown), both code page 936.
  using TrackReadyHandler = std::function<void(const std::string& path, const std::string& page_url)>;
  void SetTrackReadyHandler(TrackReadyHandler handler) { on_track_ready_ = std::move(handler); }

  // The Apply button of the settings panel: validates the speed, hands it to the engine, stores the
  // three settings and says so.
  void ApplySettings();
  // The end of a batch: hands the engine the speed limit that the window's speed text gives now, as
  // typed, applied or not.
  void RestoreSpeedLimit();

  // What became of a write to the store: the run log says once per spell of failures of one kind
  // that the store cannot be written (in use by another program, full, read-only), and a write that
  // is saved ends the spell.
  void NoteStoreWrite(StoreWrite outcome);
  TaskStore& Store() { return store_; }

  RecordSet& Pending();   // 记录集1, table 下载记录
  RecordSet& Settings();  // 记录集2, table 设置记录
  RecordSet& Finished();  // 记录集3, table 完成下载
  DownloadEngine& Engine() { return engine_; }
  TaskWindow& Window() { return window_; }
  const TaskHandleList& Handles() const { return handles_; }

  // The clock for completion times (local time); tests put a fixed one in.
  void SetClock(std::function<std::tm()> now) { now_ = std::move(now); }

  // Where the outcomes of tasks are written (created, finished, failed); none when null. The log must
  // outlive the table.
  void SetRunLog(RunLog* log) { log_ = log; }
  RunLog* Log() const { return log_; }

 private:
  enum class StartMode { kStart, kStartThenStop };
  void AppendTask(std::string_view media_url, std::string_view file_name, std::string_view directory,
                  StartMode mode);
  // Queries the task at `position` into the info block; false when the engine says no (or there is
  // no block to fill).
  bool QueryTask(int position);
  // A task the poll found finished or failed; the tasks that leave in a pass leave together at its end.
  struct LeavingTask {
    int position;
    bool finished;           // finished, or else failed
    std::string shown_name;  // finished: the row's name, which the finished row and record take
    std::string notice;      // failed: the status bar's brief notice; empty for a task the user deleted
    std::string log_text;    // failed: the run log's entry
  };
  // One row of the poll. A task that finished or failed stays in place until the end of the pass and
  // is added to `leaving`.
  void VisitRow(int position, double& total, std::vector<LeavingTask>& leaving);
  // The tasks of a pass that finished or failed leave: the finished records, the deletion of every
  // pending one and the renumbering are one transaction, and the rows, the handles and the finished
  // rows change only once it is on disk; then each is told of (finished row, run log, converter,
  // notice) in row order. When the store cannot be written now they all stay, untold, for the next
  // tick.
  void RemoveLeavingTasks(const std::vector<LeavingTask>& leaving);
  // The finished row, the run log's entry and the conversion (or the track-ready call) of a finished
  // task whose records are saved.
  void TellFinished(const std::string& shown_name, const std::string& time, const FinishedTaskRecord& task);
  // Removes the handle and the row at `position`, whose record has gone.
  void DropTaskAt(int position);
  // The run log's text for a failed download. `name`: the engine's file name, or the stored one when
  // the engine gives none.
  std::string FailedTaskText(int position, const std::string& name);
  // A "renamed" entry: the engine writes `written` in `directory` instead of `asked` (code page 936).
  void LogRenamedTask(const std::string& directory, const std::string& asked, const std::string& written);
  // Saves a command's `change` to `records` as one transaction (StoreTransaction's SaveAsOne); when it
  // cannot be saved now, says so in a message "<not_saved>（<why>），请稍后再试。" under `caption` (code
  // page 936) and gives false.
  bool SaveForCommand(RecordSet& records, const std::function<bool()>& change, std::string_view not_saved,
                      std::string_view caption);
  void RestoreSettings();
  void RestorePendingTasks();
  void RestoreFinishedRows();

  DownloadEngine& engine_;
  TaskParamBlock& param_block_;
  TaskInfoBlock& info_block_;
  TaskHandleList& handles_;
  TaskStore& store_;
  TaskWindow& window_;
  FlvConverter& converter_;
  std::function<std::tm()> now_;
  RunLog* log_ = nullptr;
  TrackReadyHandler on_track_ready_;
  // The play pages of Flash videos finished and being converted, by the ".flv"'s full path.
  std::map<std::string, std::string> converting_pages_;
  bool polling_ = false;
  bool finished_rows_due_ = false;                 // RestoreSavedStateFinishedRowsLater left them
  StoreWrite store_trouble_ = StoreWrite::kSaved;  // the spell of failed writes the log has told of
};

}  // namespace morvalin
