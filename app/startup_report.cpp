#include "app/startup_report.h"

#include <cstdio>
#include <cstring>

#include "app/main_window.h"
#include "platform/code_page.h"
#include "platform/file_ops.h"

namespace morvalin {

namespace {

constexpr const char* kNothingKept = "，下载任务和设置不会保存";

std::string Why(int error) { return std::string("（") + std::strerror(error) + "）"; }

}  // namespace

std::string StartupProblemText(const FolderProblem& problem) {
  switch (problem.kind) {
    case FolderProblem::Kind::kDataFolder:
      if (problem.path.empty()) return std::string("找不到用户主文件夹") + kNothingKept;
      return "无法创建数据文件夹 " + problem.path + Why(problem.error) + kNothingKept;
    case FolderProblem::Kind::kStoreCopy:
      return "无法创建数据库 " + problem.path + Why(problem.error) + kNothingKept;
    case FolderProblem::Kind::kConverterFolder:
      if (problem.path.empty()) return "找不到存放转换器的文件夹，FLV 下载不会转换为 MP3";
      return "无法创建转换器文件夹 " + problem.path + Why(problem.error) + "，FLV 下载不会转换为 MP3";
  }
  return {};
}

std::string StoreNotOpenText(MainWindow& window) {
  if (!FileExists(window.StoreFile()) || window.Store().记录集1.IsOpen()) return {};
  return "无法打开数据库 " + window.StoreFile() + "（文件已损坏或不是本程序的数据库）" + kNothingKept;
}

std::vector<std::string> ReportStartupProblems(MainWindow& window,
                                               const std::vector<FolderProblem>& folder_problems) {
  std::vector<std::string> lines;
  for (const FolderProblem& problem : folder_problems) lines.push_back(StartupProblemText(problem));
  if (std::string store = StoreNotOpenText(window); !store.empty()) lines.push_back(std::move(store));
  for (const std::string& line : lines) std::fprintf(stderr, "morvalin: %s\n", line.c_str());
  std::fflush(stderr);
  if (!lines.empty()) window.SetStatusText(Utf8ToGbk(lines.front()));
  return lines;
}

}  // namespace morvalin
