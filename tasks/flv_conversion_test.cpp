/*
 * Runs ProcessFlvConverter against a shell script written for each test, which records the
 * arguments it was given in args.txt beside the input and then runs the case's body. The tests
 * check when the ".flv" is deleted and what the run log says, that a path full of shell syntax
 * arrives as one argument, that the private work folder is gone afterwards, that destruction lets
 * a running conversion finish, that an existing ".mp3" or link is never replaced, and how a
 * missing converter and an empty path end.
 */
#include "tasks/flv_conversion.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/code_page.h"
#include "platform/file_ops.h"
#include "tasks/run_log.h"
#include "tasks/task_test_fixture.h"
#include "testsupport/test_application.h"

namespace morvalin::test {
namespace {

// A stand-in converter: a shell script that records its arguments beside the input (the output folder
// as the folder it lies in and its name's start), then behaves as `body` says ($5 is the input path,
// $mp3 the output the real converter would write into the "-d" folder $4).
std::string WriteConverter(const std::filesystem::path& directory, const std::string& body) {
  const std::string path = (directory / "converter.sh").string();
  WriteWholeFile(path,
                 "#!/bin/sh\n"
                 "work=\"$(basename \"$4\")\"\n"
                 "printf '%s\\n' \"$#\" \"$1\" \"$2\" \"$3\" \"$(dirname \"$4\")\" \"${work%??????}\" \"$5\" "
                 "> \"$(dirname \"$5\")/args.txt\"\n"
                 "name=\"$(basename \"$5\")\"\n"
                 "mp3=\"$4/${name%.*}.mp3\"\n" +
                     body + "\n");
  // QProcess can only start the script once it is executable.
  SetOwnerOnlyExecutable(path);
  return path;
}

struct ConversionCase {
  const char* name;
  const char* body;
  bool flv_deleted;
  LogKind logged;
  // The entry's text starts with the ".mp3" path when the ".flv" was deleted and with the ".flv"
  // path otherwise.
  const char* log_text;  // how the entry's text ends (after the file's path)
};

// Lets gtest name a failing case instead of dumping its bytes.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class ConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, FlvIsDeletedOnlyAfterASuccessfulConversion) {
  TestApplication();
  const ScratchDir scratch("morvalin-flv");
  const std::filesystem::path dir = scratch.path();
  // Command substitution, a semicolon, quotes, blanks and Chinese in the folder: had a shell run
  // the path, "touch x" would make the file that is checked for below.
  const std::filesystem::path music = dir / "DJ 舞曲 $(touch x); 'a'";
  std::filesystem::create_directories(music);
  const std::string flv = (music / "my song.flv").string();
  ASSERT_TRUE(WriteWholeFile(flv, "FLV data"));

  RunLog log;
  ProcessFlvConverter converter(WriteConverter(dir, GetParam().body));
  converter.SetRunLog(&log);
  // Passed in code page 936, as callers give it; the converter turns it into UTF-8.
  converter.ConvertFlvDownload(Utf8ToGbk(flv));
  // WaitForAll runs the event loop, which is where the finished handler moves, deletes and logs.
  ASSERT_TRUE(converter.WaitForAll(60000));
  EXPECT_EQ(!FileExists(flv), GetParam().flv_deleted);
  ASSERT_EQ(log.Entries().size(), 1u);
  const LogEntry& entry = log.Entries().front();
  EXPECT_EQ(entry.kind, GetParam().logged);
  const std::string logged_file = GetParam().flv_deleted ? Mp3PathBeside(flv) : flv;
  EXPECT_EQ(entry.text, logged_file + GetParam().log_text);
  // The path arrived whole, as one argument after the switches; the output went to a folder of the
  // conversion's own beside it, which is gone afterwards.
  EXPECT_EQ(ReadWholeFile((music / "args.txt").string()),
            "5\n-a\n-o\n-d\n" + music.string() + "\n.kestrovan-\n" + flv + "\n");
  EXPECT_FALSE(FileExists((dir / "x").string()));
  // Only the work folder starts with that name, so none left means it was removed.
  for (const auto& entry : std::filesystem::directory_iterator(music)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".kestrovan-")) << entry.path();
  }
}

// FailureWithOutput makes an ".mp3" but exits with 1, so nothing is moved and the ".flv" stays;
// its last non-blank line comes from stderr, merged with stdout. Killed ends the shell with signal
// 9, a crash exit logged as -1, and its last line is ended by a carriage return alone.
INSTANTIATE_TEST_SUITE_P(
    ConverterOutcomes, ConversionTest,
    ::testing::Values(
        ConversionCase{"Success", "echo converting; printf mp3 > \"$mp3\"; exit 0", true, LogKind::kConverted,
                       ""},
        // The last line that says something, from either channel, however the output ends.
        ConversionCase{
            "FailureWithOutput",
            "echo reading; echo 'bad tag at 13' >&2; printf '\\n  \\n'; printf mp3 > \"$mp3\"; exit 1", false,
            LogKind::kConvertFailed, "：退出码 1，bad tag at 13"},
        ConversionCase{"SuccessWithoutOutput", "exit 0", false, LogKind::kConvertFailed,
                       "：退出码 0，没有生成 MP3"},
        ConversionCase{"Killed", "printf 'half\\r'; printf mp3 > \"$mp3\"; kill -9 $$", false,
                       LogKind::kConvertFailed, "：退出码 -1，half"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Conversion, ConversionRunningAtTheEndIsAllowedToFinish) {
  TestApplication();
  const ScratchDir scratch("morvalin-flv");
  const std::filesystem::path dir = scratch.path();
  const std::string flv = (dir / "late.flv").string();
  ASSERT_TRUE(WriteWholeFile(flv, "FLV data"));
  {
    // No WaitForAll: leaving the block runs the destructor, whose wait emits finished, so the move
    // and deletion happen before the checks.
    ProcessFlvConverter converter(WriteConverter(dir, "sleep 0.3; printf mp3 > \"$mp3\"; exit 0"));
    converter.ConvertFlvDownload(flv);
  }
  EXPECT_EQ(ReadWholeFile((dir / "late.mp3").string()), "mp3");
  EXPECT_FALSE(FileExists(flv));
}

TEST(Conversion, UsersMp3OfTheSameNameIsKeptAndTheNewOneTakesAFreeName) {
  TestApplication();
  const ScratchDir scratch("morvalin-flv");
  const std::filesystem::path dir = scratch.path();
  const std::string flv = (dir / "mix.flv").string();
  ASSERT_TRUE(WriteWholeFile(flv, "FLV data"));
  ASSERT_TRUE(WriteWholeFile((dir / "mix.mp3").string(), "the user's own mix"));
  // A link under the next numbered name must not be written through or replaced, so the new file
  // takes "mix (3).mp3".
  std::filesystem::create_symlink("/etc/hostname", dir / "mix (2).mp3");
  RunLog log;
  ProcessFlvConverter converter(WriteConverter(dir, "printf converted > \"$mp3\"; exit 0"));
  converter.SetRunLog(&log);
  converter.ConvertFlvDownload(flv);
  ASSERT_TRUE(converter.WaitForAll(60000));
  EXPECT_EQ(ReadWholeFile((dir / "mix.mp3").string()), "the user's own mix");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "mix (2).mp3"));
  EXPECT_EQ(ReadWholeFile((dir / "mix (3).mp3").string()), "converted");
  EXPECT_FALSE(FileExists(flv));
  ASSERT_EQ(log.Entries().size(), 1u);
  EXPECT_EQ(log.Entries().front().text, (dir / "mix (3).mp3").string());
}

TEST(Conversion, MissingConverterKeepsTheFlvAndEndsTheWait) {
  TestApplication();
  const ScratchDir scratch("morvalin-flv");
  const std::filesystem::path dir = scratch.path();
  const std::string flv = (dir / "a.flv").string();
  ASSERT_TRUE(WriteWholeFile(flv, "FLV data"));
  RunLog log;
  // The program does not exist: FailedToStart ends the conversion through errorOccurred, logging
  // exit code -1 and lowering the running count so the wait returns true.
  ProcessFlvConverter converter((dir / "no-such-converter").string());
  converter.SetRunLog(&log);
  converter.ConvertFlvDownload(flv);
  EXPECT_TRUE(converter.WaitForAll(60000));
  EXPECT_TRUE(FileExists(flv));
  ASSERT_EQ(log.Entries().size(), 1u);
  EXPECT_EQ(log.Entries().front().kind, LogKind::kConvertFailed);
  EXPECT_TRUE(log.Entries().front().text.starts_with(flv + "：退出码 -1")) << log.Entries().front().text;
}

TEST(Conversion, EmptyPathStartsNothing) {
  // Never started, since an empty path returns first.
  ProcessFlvConverter converter("/bin/false");
  converter.ConvertFlvDownload("");
  EXPECT_EQ(converter.Running(), 0);
}

TEST(Conversion, Mp3PathReplacesTheLastExtension) {
  // Only the last extension changes, dots in folder names stay, and a name without one gets ".mp3"
  // added.
  EXPECT_EQ(Mp3PathBeside("/a b/song.flv"), "/a b/song.mp3");
  EXPECT_EQ(Mp3PathBeside("/a.b/mix.flv.flv"), "/a.b/mix.flv.mp3");
  EXPECT_EQ(Mp3PathBeside("/music/noext"), "/music/noext.mp3");
}

}  // namespace
}  // namespace morvalin::test
