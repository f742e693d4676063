/*
 * Checks the run log's line format, its in-memory cap and observer, and the file writer's rotation
 * and its handling of unwritable paths and symbolic links. File tests keep a raw RunLogFile
 * pointer before moving ownership into RunLog, so they can call Flush, which waits for the writer
 * thread before the file is read.
 */
#include "tasks/run_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "testsupport/scratch_dir.h"

namespace morvalin::test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// getline drops each '\n', so a file ending in a line break yields no empty last element.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // -1 lets mktime choose daylight saving, so the stamp formats back to the same wall-clock time.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

TEST(RunLog, LineFormNamesEveryKindAndKeepsOneEntryOnOneLine) {
  const std::time_t when = LocalTime(2026, 3, 7, 9, 5, 2);
  struct Case {
    LogKind kind;
    std::string text;
    std::string line;
  };
  // The rows trace the blank rule: "a\tb" gets one blank, "x\r\ny" gets two, and an empty text
  // leaves the line ending in the second tab.
  const Case cases[] = {
      {LogKind::kSkip, "ftp://x", "2026-03-07 09:05:02\tskip\tftp://x"},
      {LogKind::kResolveFailed, "a\tb", "2026-03-07 09:05:02\tresolve-failed\ta b"},
      {LogKind::kTask, "t.mp3", "2026-03-07 09:05:02\ttask\tt.mp3"},
      {LogKind::kDownloadFailed, "x\r\ny", "2026-03-07 09:05:02\tdownload-failed\tx  y"},
      {LogKind::kFinished, "", "2026-03-07 09:05:02\tfinished\t"},
      {LogKind::kConvertFailed, "c", "2026-03-07 09:05:02\tconvert-failed\tc"},
      {LogKind::kConverted, "c", "2026-03-07 09:05:02\tconverted\tc"},
      {LogKind::kBatch, "n", "2026-03-07 09:05:02\tbatch\tn"},
      {LogKind::kRenamed, "r", "2026-03-07 09:05:02\trenamed\tr"},
      {LogKind::kRefused, "l", "2026-03-07 09:05:02\trefused\tl"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatLogLine({when, c.kind, c.text}), c.line);
  }
}

TEST(RunLog, KeepsTheNewestEntriesAndConvertsSystemTexts) {
  RunLog log(nullptr, [] { return std::time_t{0}; });
  int observed = 0;
  log.SetObserver([&](const LogEntry&) { ++observed; });
  // The entries "0" to "2004" plus one from Add make 2006; keeping 2000 drops "0" to "5", so the
  // front is "6" and the observer saw kMaxEntries + 6.
  for (std::size_t i = 0; i < RunLog::kMaxEntries + 5; ++i) log.AddUtf8(LogKind::kTask, std::to_string(i));
  // Gbk turns the UTF-8 literal into code page 936, which Add converts back.
  log.Add(LogKind::kFinished, Gbk("舞曲.mp3"));
  ASSERT_EQ(log.Entries().size(), RunLog::kMaxEntries);
  EXPECT_EQ(log.Entries().front().text, "6");
  EXPECT_EQ(log.Entries().back().text, "舞曲.mp3");
  EXPECT_EQ(observed, static_cast<int>(RunLog::kMaxEntries) + 6);
  log.ClearView();
  EXPECT_TRUE(log.Entries().empty());
}

TEST(RunLog, FileGetsEveryEntryAndRotatesAtItsLimit) {
  ScratchDir dir("run-log");
  const std::string path = dir.File("morvalin.log");
  // 30-byte lines and a 100-byte limit: three lines a file.
  auto file = std::make_unique<RunLogFile>(path, 100);
  RunLogFile* raw = file.get();
  RunLog log(std::move(file), [] { return LocalTime(2026, 1, 2, 3, 4, 5); });
  // Each line is 28 bytes: n0 to n2 reach 84, n3 would make 112 > 100 and rotates, and n6 rotates
  // again over the file holding n3.
  for (int i = 0; i < 8; ++i) log.AddUtf8(LogKind::kTask, "n" + std::to_string(i));
  raw->Flush();
  // Written: n0 n1 n2 | n3 n4 n5 | n6 n7; the second rotation replaced the first ".1".
  EXPECT_EQ(Lines(ReadAll(path)),
            (std::vector<std::string>{"2026-01-02 03:04:05\ttask\tn6", "2026-01-02 03:04:05\ttask\tn7"}));
  const std::vector<std::string> older = Lines(ReadAll(path + ".1"));
  ASSERT_EQ(older.size(), 3u);
  EXPECT_EQ(older.front(), "2026-01-02 03:04:05\ttask\tn3");
}

TEST(RunLog, AFileThatCannotBeWrittenLeavesTheLogWorking) {
  ScratchDir dir("run-log");
  std::ofstream(dir.File("a-file")) << "x";
  // The log's folder is a file: nothing can be written below it.
  auto file = std::make_unique<RunLogFile>(dir.File("a-file/morvalin.log"));
  RunLogFile* raw = file.get();
  RunLog log(std::move(file));
  log.AddUtf8(LogKind::kSkip, "line");
  // The open fails beneath a regular file, yet Flush returns because a given-up line still counts
  // as done.
  raw->Flush();
  EXPECT_EQ(log.Entries().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir.File("a-file/morvalin.log")));
}

TEST(RunLog, ALinkAtTheFilesPathIsRefusedAndSaidSo) {
  ScratchDir dir("run-log");
  ScratchDir elsewhere("run-log-target");
  const std::string target = elsewhere.File("theirs.txt");
  std::ofstream(target) << "theirs";
  const std::string path = dir.File("morvalin.log");
  std::filesystem::create_symlink(target, path);
  std::filesystem::create_symlink(elsewhere.File("new.txt"), path + ".1");
  // Both the path and "<path>.1" are links: lstat finds no regular file, so nothing is renamed,
  // and the open refuses the link, so neither target is written or created.
  auto file = std::make_unique<RunLogFile>(path, 10);  // small: every line would rotate
  RunLogFile* raw = file.get();
  RunLog log(std::move(file));
  ASSERT_EQ(log.Entries().size(), 1u);
  EXPECT_EQ(log.Entries().front().kind, LogKind::kRefused);
  EXPECT_EQ(log.Entries().front().text, path + "：是一个符号链接，运行日志不写入该文件");
  log.AddUtf8(LogKind::kTask, "a line long enough to rotate");
  log.AddUtf8(LogKind::kTask, "another");
  raw->Flush();
  EXPECT_EQ(ReadAll(target), "theirs");
  EXPECT_FALSE(std::filesystem::exists(elsewhere.File("new.txt")));
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  // The refused entry plus the two added ones.
  EXPECT_EQ(log.Entries().size(), 3u);
}

}  // namespace
}  // namespace morvalin::test
