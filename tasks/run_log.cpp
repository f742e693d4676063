/*
 * Keeps the run log in memory and copies each entry to a file through a background writer.
 * RunLog::AddUtf8 stamps an entry with now_ and passes it to RunLogFile::Append, which formats the
 * line and queues it under mutex_. It then trims the in-memory deque and calls the observer. The
 * writer thread swaps the queue out, writes it with the lock released and advances done_, which
 * Flush and the destructor rely on.
 */
#include "tasks/run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "base/debug_log.h"
#include "platform/code_page.h"

namespace morvalin {

std::string_view LogKindName(LogKind kind) {
  switch (kind) {
    case LogKind::kSkip:
      return "skip";
    case LogKind::kResolveFailed:
      return "resolve-failed";
    case LogKind::kTask:
      return "task";
    case LogKind::kDownloadFailed:
      return "download-failed";
    case LogKind::kFinished:
      return "finished";
    case LogKind::kConvertFailed:
      return "convert-failed";
    case LogKind::kConverted:
      return "converted";
    case LogKind::kBatch:
      return "batch";
    case LogKind::kTagFailed:
      return "tag-failed";
    case LogKind::kTaskNotSaved:
      return "task-not-saved";
    case LogKind::kStoreNotWritten:
      return "store-not-written";
    case LogKind::kRenamed:
      return "renamed";
    case LogKind::kRefused:
      return "refused";
  }
  // Reached only for a value outside the listed enumerators, such as an integer cast to LogKind.
  return "unknown";
}

std::string FormatLogLine(const LogEntry& entry) {
  std::tm local{};
  localtime_r(&entry.time, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = stamp;
  line += '\t';
  line += LogKindName(entry.kind);
  line += '\t';
  // Each tab, CR or LF becomes its own blank, so "x\r\ny" turns into "x  y" with two blanks.
  for (char c : entry.text) line += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
  return line;
}

RunLogFile::RunLogFile(std::string path, std::size_t rotate_bytes)
    : path_(std::move(path)), rotate_bytes_(rotate_bytes), writer_([this] { WriterLoop(); }) {}

RunLogFile::~RunLogFile() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  writer_.join();
}

void RunLogFile::Append(const LogEntry& entry) {
  std::string line = FormatLogLine(entry);
  line += '\n';
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(line));
    ++queued_;
  }
  wake_.notify_one();
}

void RunLogFile::Flush() {
  std::unique_lock lock(mutex_);
  // Taking queued_ now means lines appended after this call do not lengthen the wait; done_ also
  // counts lines given up, so an unwritable file still releases the waiter.
  const std::size_t target = queued_;
  written_.wait(lock, [&] { return done_ >= target; });
}

void RunLogFile::WriterLoop() {
  std::unique_lock lock(mutex_);
  while (true) {
    // The loop leaves only once stopping_ is set and the queue is empty, so the destructor's join
    // drains every line queued before it.
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty() && stopping_) return;
    std::vector<std::string> lines;
    lines.swap(queue_);
    // The disk work runs unlocked, so Append on the UI thread never waits on a write; new lines
    // gather in queue_ meanwhile.
    lock.unlock();
    WriteLines(lines);
    lock.lock();
    done_ += lines.size();
    written_.notify_all();
  }
}

bool RunLogFile::LinkAtPath() const {
  struct stat info {};
  return ::lstat(path_.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

void RunLogFile::WriteLines(const std::vector<std::string>& lines) {
  // This keeps an exception from leaving the thread function, which would end the process;
  // WriterLoop then still counts the batch as done.
  try {
    for (const std::string& line : lines) {
      // The size is read again for each line, so earlier lines of the same batch count. With a
      // 100-byte limit and 28-byte lines, 84 + 28 = 112 > 100 rotates before the fourth line.
      // st_size > 0 keeps one over-long line from rotating an empty file.
      struct stat info {};
      // Only a regular file is rotated; rename moves a link itself, never what it leads to.
      if (::lstat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          static_cast<std::size_t>(info.st_size) + line.size() > rotate_bytes_ && info.st_size > 0) {
        const std::string older = path_ + ".1";
        std::rename(path_.c_str(), older.c_str());  // replaces an older ".1"
      }
      // Opening per line picks up the new file after a rotation; a failed open drops only this
      // line, and the next line starts again with the rotation check.
      const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0) {
        // Not writable, or a link at the path: the entry stays in the tab only.
        if (errno == ELOOP && !told_link_)
          DebugLog("run log", "a symbolic link stands at " + path_ + ": not written");
        told_link_ = told_link_ || errno == ELOOP;
        continue;
      }
      const ssize_t written = ::write(fd, line.data(), line.size());
      (void)written;  // a failed write is given up like a file that cannot be opened
      ::close(fd);
    }
  } catch (...) {
    DebugLogCurrentException("run log writer");
  }
}

RunLog::RunLog(std::unique_ptr<RunLogFile> file, std::function<std::time_t()> now)
    : file_(std::move(file)), now_(std::move(now)) {
  // The refused entry is also queued to the file, where the O_NOFOLLOW open fails on the link, so
  // it shows only in memory; no observer can be set yet.
  if (file_ != nullptr && file_->LinkAtPath()) {
    AddUtf8(LogKind::kRefused, file_->path() + "：是一个符号链接，运行日志不写入该文件");
  }
}

void RunLog::Add(LogKind kind, std::string_view text) { AddUtf8(kind, GbkToUtf8(text)); }

void RunLog::AddUtf8(LogKind kind, std::string text) {
  LogEntry entry{now_(), kind, std::move(text)};
  if (file_ != nullptr) file_->Append(entry);
  entries_.push_back(std::move(entry));
  while (entries_.size() > kMaxEntries) entries_.pop_front();
  if (observer_) observer_(entries_.back());
}

}  // namespace morvalin
