#pragma once
// The run log: one entry for every outcome the user may want to look up later (a batch line skipped
// or failed, a task created, a download finished or failed, a conversion), kept in memory for the
// "运行日志" tab and appended to a file beside the store.
//
// RunLog keeps the newest kMaxEntries entries and tells an observer of each new one. RunLogFile writes
// entries on a thread of its own, so the UI thread never waits on the disk; a file that cannot be
// written is skipped without a word and never stops or slows the program.
//
// Texts handed to Add are code-page-936 system texts; entries hold UTF-8 (what the tab and the file
// show). Everything but RunLogFile's writer runs on the UI thread.
#include <condition_variable>
#include <cstddef>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace morvalin {

enum class LogKind {
  kSkip,             // a batch line that names no supported site, or an empty line
  kResolveFailed,    // a batch line whose page could not be fetched or lacks what the site's resolver cuts
  kTask,             // a task created from a batch line
  kDownloadFailed,   // a download the engine gave up
  kFinished,         // a download moved to the finished list
  kConvertFailed,    // the converter failed; the ".flv" is kept
  kConverted,        // an ".flv" became an ".mp3"
  kBatch,            // the count of one batch's lines
  kTaskNotSaved,     // a resolved track whose record the store could not save: no task was made
  kStoreNotWritten,  // the store could not be written (in use by another program, full, read-only)
  kRenamed,          // a download written under another name than the one asked for, and why
  kRefused,          // a file not written because a symbolic link stands at its path
  kTagFailed,        // a finished track's file could not be tagged; it is left as it was
};

// The kind as the file writes it: "skip", "resolve-failed", "task", ...
std::string_view LogKindName(LogKind kind);

struct LogEntry {
  std::time_t time = 0;
  LogKind kind = LogKind::kTask;
  std::string text;  // UTF-8, one line
};

// "YYYY-MM-DD HH:MM:SS<TAB>kind<TAB>text" in local time, without a line break. Tabs and line breaks
// inside the text become blanks, so one entry is always one line.
std::string FormatLogLine(const LogEntry& entry);

// Appends entries to a UTF-8 file, one line each. At `rotate_bytes` the file is renamed to
// "<path>.1" (replacing an older one) and a new file starts. Nothing is written through a symbolic link
// at the path: the file is opened without following one (O_NOFOLLOW), and such a path is refused.
class RunLogFile {
 public:
  static constexpr std::size_t kRotateBytes = 1 << 20;

  explicit RunLogFile(std::string path, std::size_t rotate_bytes = kRotateBytes);
  // Writes what is still queued, then ends the writer.
  ~RunLogFile();
  RunLogFile(const RunLogFile&) = delete;
  RunLogFile& operator=(const RunLogFile&) = delete;

  // Queues the line; returns at once.
  void Append(const LogEntry& entry);
  // Waits until every line queued so far is written (or given up).
  void Flush();

  const std::string& path() const { return path_; }
  // Whether a symbolic link stands at the path now (nothing is then written to it).
  bool LinkAtPath() const;

 private:
  void WriterLoop();
  void WriteLines(const std::vector<std::string>& lines);

  const std::string path_;
  const std::size_t rotate_bytes_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_;
  std::vector<std::string> queue_;
  std::size_t queued_ = 0;  // lines ever queued
  std::size_t done_ = 0;    // lines ever written or given up
  bool stopping_ = false;
  bool told_link_ = false;  // writer thread only
  std::thread writer_;      // last: starts once everything above exists
};

class RunLog {
 public:
  static constexpr std::size_t kMaxEntries = 2000;

  // `file` may be null (no file is written). `now` gives the entries' time (tests fix it). A file whose
  // path is a symbolic link is refused with a "refused" entry in the list.
  explicit RunLog(
      std::unique_ptr<RunLogFile> file = nullptr,
      std::function<std::time_t()> now = [] { return std::time(nullptr); });

  // Adds an entry; `text` is a code-page-936 system text.
  void Add(LogKind kind, std::string_view text);
  // The same with a UTF-8 text.
  void AddUtf8(LogKind kind, std::string text);

  const std::deque<LogEntry>& Entries() const { return entries_; }
  // Empties the in-memory list (the tab's "clear"); the file keeps what it has.
  void ClearView() { entries_.clear(); }
  // Called with every entry added, after it joined Entries().
  void SetObserver(std::function<void(const LogEntry&)> observer) { observer_ = std::move(observer); }
  RunLogFile* File() { return file_.get(); }

 private:
  std::unique_ptr<RunLogFile> file_;
  std::function<std::time_t()> now_;
  std::deque<LogEntry> entries_;
  std::function<void(const LogEntry&)> observer_;
};

}  // namespace morvalin
