#pragma once
// Runs the converter file on a finished Flash-video download, as a child process, without making the
// UI thread wait: the process reports its end through the event loop. The converter writes into a
// private folder of its own beside the ".flv" ("-d"), so nothing of the user's can be replaced; its
// ".mp3" is then moved beside the ".flv" under its name or the first free numbered one, never
// replacing anything (platform/no_replace_move.h). The ".flv" is deleted only after that move, which
// needs the converter to have exited normally with 0 and made the ".mp3"; otherwise the download and
// every file of the user's stay as they were, and the private folder goes.
//
// The path goes to the converter as one argument of an argument vector (no shell, no quoting), so
// blanks and other special characters in it are harmless. Lives on the UI thread. Destroying it waits
// (a bounded time) for conversions still running.
//
// Each conversion ends in the run log, when there is one: "converted" with the ".mp3", or
// "convert-failed" with the ".flv", the converter's exit code, why it failed when it exited with 0, and
// the last line it printed (its output is read as it comes, and only its tail is kept).
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tasks/task_table.h"

class QObject;

namespace morvalin {

class RunLog;

class ProcessFlvConverter : public FlvConverter {
 public:
  // `converter_file` is the native (UTF-8) path of the converter program.
  explicit ProcessFlvConverter(std::string converter_file);
  ~ProcessFlvConverter() override;

  // An empty path starts nothing.
  void ConvertFlvDownload(std::string_view flv_path) override;

  // The log must outlive the converter; null writes nothing.
  void SetRunLog(RunLog* log) { log_ = log; }
  // Called on the UI thread after each successful conversion, with the ".flv" that was converted and
  // the ".mp3" that took its place (native UTF-8 paths).
  using ConvertedHandler = std::function<void(const std::string& flv, const std::string& mp3)>;
  void SetConvertedHandler(ConvertedHandler handler) { on_converted_ = std::move(handler); }

  // Conversions started and not yet ended.
  int Running() const { return running_; }
  // Lets events run until no conversion is running or `timeout_ms` has passed; true when none runs.
  bool WaitForAll(int timeout_ms);

 private:
  static constexpr int kShutdownWaitMs = 30000;
  static constexpr std::size_t kOutputTailBytes = 4096;
  // `why`: what failed after the converter exited with 0, or null.
  void LogEnd(const std::string& flv, const std::string& mp3, bool converted, int exit_code,
              const std::string& output, const char* why) const;

  std::string converter_file_;
  RunLog* log_ = nullptr;
  ConvertedHandler on_converted_;
  std::unique_ptr<QObject> owner_;  // parent of the running processes
  int running_ = 0;
};

// "<dir>/<name>.mp3" for "<dir>/<name>.<ext>": the name the converter gives its output.
std::string Mp3PathBeside(const std::string& native_path);

// The last line of a program's output that holds more than blanks, without its line break; "" when
// there is none.
std::string LastConsoleLine(const std::string& output);

}  // namespace morvalin
