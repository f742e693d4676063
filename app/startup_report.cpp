/*
 * Turns what the start-up could not do into UTF-8 lines. Folder problems become one line each
 * through StartupProblemText, with Why adding a reason in brackets. Two checks on the main
 * window's store add a line when the store file did not open or cannot be written.
 * ReportStartupProblems gathers the lines in that order, writes every line to stderr and shows the
 * first one in the status bar.
 */
#include "app/startup_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/main_window.h"
#include "platform/code_page.h"
#include "platform/file_ops.h"
#include "store/task_store.h"

namespace morvalin {

namespace {

// What follows comes first, so that a long path cut off at the status bar's end leaves it readable.
constexpr const char* kNothingKept = "下载任务和设置不会保存：";
// Unlike kNothingKept, this prefix means only FLV conversion is lost and downloads go on.
constexpr const char* kNotConverted = "FLV 下载不会转换为 MP3：";

// The reason in the window's language for the errors a user meets; the system's text for the rest.
std::string Why(int error) {
  const char* reason = nullptr;
  switch (error) {
    case EACCES:
    case EPERM:
      reason = "没有写入权限";
      break;
    case EROFS:
      reason = "只读文件系统";
      break;
    case ENOSPC:
    // A used-up quota stops writes the same way a full disk does, so both get the disk-space
    // reason.
    case EDQUOT:
      reason = "磁盘空间不足";
      break;
    case ENOTDIR:
      reason = "路径中有同名文件";
      break;
    case ENOENT:
      reason = "路径不存在";
      break;
    default:
      reason = std::strerror(error);
  }
  // The reason is wrapped in full-width brackets, so ENOENT gives "（路径不存在）".
  return std::string("（") + reason + "）";
}

}  // namespace

std::string StartupProblemText(const FolderProblem& problem) {
  switch (problem.kind) {
    case FolderProblem::Kind::kDataFolder:
      // An empty path means no home folder was found, so there is no error number to explain.
      if (problem.path.empty()) return std::string(kNothingKept) + "找不到用户主文件夹";
      return kNothingKept + ("无法创建数据文件夹 " + problem.path) + Why(problem.error);
    case FolderProblem::Kind::kStoreCopy:
      return kNothingKept + ("无法创建数据库 " + problem.path) + Why(problem.error);
    case FolderProblem::Kind::kConverterFolder:
      if (problem.path.empty()) return std::string(kNotConverted) + "找不到存放转换器的文件夹";
      return kNotConverted + ("无法创建转换器文件夹 " + problem.path) + Why(problem.error);
  }
  // A kind outside the enumerators gives an empty text.
  return {};
}

std::string StoreNotOpenText(MainWindow& window) {
  // With no store file nothing was meant to open; with 记录集1 open the store did open.
  if (!FileExists(window.StoreFile()) || window.Store().记录集1.IsOpen()) return {};
  return kNothingKept + ("无法打开数据库 " + window.StoreFile()) + "（文件已损坏或不是本程序的数据库）";
}

std::string StoreNotWritableText(MainWindow& window) {
  const char* reason = nullptr;
  // ProbeWrite's result alone decides, and only three outcomes produce a line.
  switch (window.Store().ProbeWrite()) {
    case StoreWrite::kReadOnly:
      reason = "（文件或其文件夹只读）";
      break;
    case StoreWrite::kFull:
      reason = "（磁盘空间不足）";
      break;
    case StoreWrite::kFailed:
      reason = "（写入失败）";
      break;
    default:
      // Written, not open (said above), or held by another program for a moment: nothing to say.
      return {};
  }
  return kNothingKept + ("无法写入数据库 " + window.StoreFile()) + reason;
}

std::vector<std::string> ReportStartupProblems(MainWindow& window,
                                               const std::vector<FolderProblem>& folder_problems) {
  std::vector<std::string> lines;
  for (const FolderProblem& problem : folder_problems) lines.push_back(StartupProblemText(problem));
  // The store lines come after the folder lines, so a folder problem, which is usually their
  // cause, takes the status bar.
  if (std::string store = StoreNotOpenText(window); !store.empty()) lines.push_back(std::move(store));
  if (std::string store = StoreNotWritableText(window); !store.empty()) lines.push_back(std::move(store));
  for (const std::string& line : lines) std::fprintf(stderr, "morvalin: %s\n", line.c_str());
  std::fflush(stderr);
  // With no lines the status bar is left as it was. The text is converted by Utf8ToGbk first.
  if (!lines.empty()) window.SetStatusText(Utf8ToGbk(lines.front()));
  return lines;
}

}  // namespace morvalin
