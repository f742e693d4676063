// The converter as a user meets it: a child process with arguments, console text, exit code and the
// files it leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "convert/flv_test_support.h"
#include "testsupport/scratch_dir.h"

namespace morvalin {
namespace {

using test::Bytes;
using test::Clip;
using test::Concat;
using test::FlvBuilder;
using test::kBanner;
using test::MakeClip;
using test::Mp3Frame;
using test::RunKestrovan;

// The usage text printed after the banner whenever the command line cannot be used; the process
// then exits with 1.
const std::string kUsage =
    "用法: [转换开关] 原路径\n"
    "\n"
    "转换开关:\n"
    "  -v         提取视频.\n"
    "  -a         提取音频.\n"
    "  -t         提取时间帧.\n"
    "  -o         不提示覆盖输出文件.\n"
    "  -d <dir>   输出目录.如果没有指定,输出文件将被写到与源文件的目录相同.\n";

// Names of the entries directly inside dir, used to check that a run left no extra or partial
// files.
std::set<std::string> FilesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

TEST(KestrovanTest, ExtractsConstantBitrateMp3BesideTheInput) {
  test::ScratchDir dir;
  Clip clip = MakeClip();
  const std::string input = dir.File("My Song.flv");  // one argument, blanks and all
  test::WriteFile(input, clip.flv);
  // -o means an existing output would not be asked about, and only audio is extracted.
  auto run = RunKestrovan({"-a", "-o", input});
  EXPECT_EQ(run.exit_code, 0);
  // A constant-bitrate stream prints no warning lines; the frame rate lines come from video tags
  // 40 ms apart.
  EXPECT_EQ(run.output, kBanner +
                            "原始帧频: 25 (25/1)\n"
                            "平均帧频: 25 (25/1)\n"
                            "\n"
                            "完成.\n");
  EXPECT_EQ(test::ReadFile(dir.File("My Song.mp3")), clip.audio);
  // Nothing besides the MP3 is written, with no video or time code file, because neither -v nor -t
  // is given.
  EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"My Song.flv", "My Song.mp3"}));
}

TEST(KestrovanTest, BadCommandLinesPrintTheUsage) {
  // Each case either lacks the path, leaves -d without its directory, splits a path, or puts a
  // switch after the path; each must exit 1 with only the banner and usage.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-a", "-o"},
      {"-a", "-o", "/music/My", "Song.flv"},  // a path with blanks split into several arguments
      {"-a", "-d"},
      {"/music/a.flv", "-a"},
  };
  for (const auto& args : cases) {
    auto run = RunKestrovan(args);
    EXPECT_EQ(run.exit_code, 1) << args.size();
    EXPECT_EQ(run.output, kBanner + kUsage) << args.size();
  }
}

TEST(KestrovanTest, InputsThatAreNotFlvEndWithAnErrorAndLeaveNoFile) {
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"empty.flv", {}},
      {"short.flv", {'F', 'L', 'V'}},
      {"text.flv", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
      {"version2.flv", {'F', 'L', 'V', 2, 5, 0, 0, 0, 9, 0, 0, 0, 0}},
  };
  // All three extraction switches are on, yet no file may appear. A version byte of 2 is refused
  // the same way as text or a short file.
  for (const auto& [name, bytes] : cases) {
    test::ScratchDir dir;
    test::WriteFile(dir.File(name), bytes);
    auto run = RunKestrovan({"-a", "-v", "-t", "-o", dir.File(name)});
    EXPECT_EQ(run.exit_code, 1) << name;
    EXPECT_EQ(run.output, kBanner + "错误: This isn't a FLV file.\n") << name;
    EXPECT_EQ(FilesIn(dir.path()), std::set<std::string>{name});
  }
}

TEST(KestrovanTest, InputWithAnOutputExtensionIsRefused) {
  // ".wav" as well, so a PCM stream is never written over its own input.
  for (std::string name : {"clip.mp3", "clip.MP3", "clip.txt", "clip.264", "clip.wav", "clip.aac", "clip.spx",
                           "clip.alpha.avi"}) {
    test::ScratchDir dir;
    test::WriteFile(dir.File(name), MakeClip().flv);
    // Each name ends in an extension the converter uses for its own output. The check ignores case
    // ("clip.MP3") and also catches the two-part "clip.alpha.avi"; the run writes nothing.
    auto run = RunKestrovan({"-a", "-o", dir.File(name)});
    EXPECT_EQ(run.exit_code, 1) << name;
    EXPECT_EQ(run.output, kBanner + "错误: Please change the extension of this FLV file.\n") << name;
    EXPECT_EQ(FilesIn(dir.path()), std::set<std::string>{name});
  }
}

TEST(KestrovanTest, OutputThatCannotBeCreatedIsAnErrorWithThePlatformMessage) {
  test::ScratchDir dir;
  test::WriteFile(dir.File("clip.flv"), MakeClip().flv);
  std::filesystem::create_directory(dir.File("clip.mp3"));  // the output name is taken by a directory
  auto run = RunKestrovan({"-a", "-o", dir.File("clip.flv")});
  EXPECT_EQ(run.exit_code, 1);
  // The message is the output path followed by the platform's error text, and the directory is
  // left in place.
  EXPECT_EQ(run.output, kBanner + "错误: " + dir.File("clip.mp3") + ": Is a directory\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("clip.mp3")));
}

TEST(KestrovanTest, SymbolicLinkAtTheOutputNameIsNeitherFollowedNorRemoved) {
  test::ScratchDir dir;
  test::ScratchDir elsewhere;
  test::WriteFile(dir.File("clip.flv"), MakeClip().flv);
  const Bytes theirs(1000, 0x5A);
  test::WriteFile(elsewhere.File("theirs.mp3"), theirs);
  // clip.mp3 links to an existing file and dangling.mp3 to one that does not exist; both are
  // refused even under -o.
  std::filesystem::create_symlink(elsewhere.File("theirs.mp3"), dir.File("clip.mp3"));
  std::filesystem::create_symlink(elsewhere.File("new.mp3"), dir.File("dangling.mp3"));
  test::WriteFile(dir.File("dangling.flv"), MakeClip().flv);
  for (const char* name : {"clip", "dangling"}) {
    auto run = RunKestrovan({"-a", "-o", dir.File(std::string(name) + ".flv")});
    EXPECT_EQ(run.exit_code, 1) << name;
    EXPECT_EQ(run.output, kBanner + "错误: " + dir.File(std::string(name) + ".mp3") +
                              ": is a symbolic link, not written\n")
        << name;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File(std::string(name) + ".mp3"))) << name;
  }
  // The linked file is unchanged, and the dangling link's target was never created.
  EXPECT_EQ(test::ReadFile(elsewhere.File("theirs.mp3")), theirs);
  EXPECT_EQ(FilesIn(elsewhere.path()), std::set<std::string>{"theirs.mp3"});
}

TEST(KestrovanTest, MissingInputReportsThePlatformMessage) {
  test::ScratchDir dir;
  auto run = RunKestrovan({"-a", "-o", dir.File("gone.flv")});
  EXPECT_EQ(run.exit_code, 1);
  // Only the banner, the error prefix and the platform's own text are pinned here.
  EXPECT_EQ(run.output.rfind(kBanner + "错误: ", 0), 0u);
  EXPECT_NE(run.output.find("No such file or directory"), std::string::npos) << run.output;
}

TEST(KestrovanTest, OutputDirectorySwitch) {
  test::ScratchDir dir;
  Clip clip = MakeClip();
  test::WriteFile(dir.File("clip.flv"), clip.flv);
  std::filesystem::create_directory(dir.File("out"));
  // The last "-d" counts.
  auto run =
      RunKestrovan({"-d", dir.File("nowhere"), "-a", "-d", dir.File("out"), "-o", dir.File("clip.flv")});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(test::ReadFile(dir.File("out/clip.mp3")), clip.audio);
  // With -d, nothing is written beside the input.
  EXPECT_FALSE(std::filesystem::exists(dir.File("clip.mp3")));

  // Without -o and with empty standard input, a missing directory still ends with its own message
  // and exit code 1.
  run = RunKestrovan({"-a", "-d", dir.File("nowhere"), dir.File("clip.flv")});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, kBanner + "错误: Output directory doesn't exist.\n");
}

TEST(KestrovanTest, ExistingOutputIsReplacedWithoutAQuestionUnderO) {
  test::ScratchDir dir;
  Clip clip = MakeClip();
  test::WriteFile(dir.File("clip.flv"), clip.flv);
  test::WriteFile(dir.File("clip.mp3"), Bytes(100000, 0xEE));  // longer than the new one
  // The "n" on standard input would decline a question, but under -o none is printed. The longer
  // old file must be fully replaced, not partly overwritten.
  auto run = RunKestrovan({"-o", "-a", dir.File("clip.flv")}, "n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output.find("覆盖"), std::string::npos);
  EXPECT_EQ(test::ReadFile(dir.File("clip.mp3")), clip.audio);
}

TEST(KestrovanTest, NellymoserIsAWarningNotAnError) {
  test::ScratchDir dir;
  FlvBuilder flv;
  // Two Nellymoser tags, the second at 64 ms. This format has no writer, so the run warns and
  // still exits 0.
  flv.Audio(test::kNellymoserAudio, Bytes(64, 1)).Audio(test::kNellymoserAudio, Bytes(64, 2), 64);
  test::WriteFile(dir.File("n.flv"), flv.bytes());
  auto run = RunKestrovan({"-a", "-o", dir.File("n.flv")});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, kBanner +
                            "警告: Unable to extract audio (Nellymoser is unsupported).\n"
                            "\n"
                            "完成.\n");
  // A refused stream creates no output file.
  EXPECT_EQ(FilesIn(dir.path()), std::set<std::string>{"n.flv"});
}

TEST(KestrovanTest, VariableBitrateEarlyGetsXingAndLateGetsAWarning) {
  test::ScratchDir dir;
  FlvBuilder early, late;
  std::vector<Bytes> early_audio, late_audio;
  // Each stream has 170 frames, 169 at bitrate index 9 (417 bytes) and one at index 10.
  for (int i = 0; i < 170; ++i) {
    early_audio.push_back(Mp3Frame(i == 1 ? 10 : 9));   // change at the second frame
    late_audio.push_back(Mp3Frame(i == 165 ? 10 : 9));  // change after 68805 bytes
    early.Audio(test::kMp3Audio, early_audio.back(), static_cast<uint32_t>(i * 26));
    late.Audio(test::kMp3Audio, late_audio.back(), static_cast<uint32_t>(i * 26));
  }
  test::WriteFile(dir.File("early.flv"), early.bytes());
  test::WriteFile(dir.File("late.flv"), late.bytes());

  auto run = RunKestrovan({"-a", "-o", dir.File("early.flv")});
  // There is no video, so no frame rate lines are printed. The change at the second frame comes
  // while the writer can still shift the file.
  EXPECT_EQ(run.output, kBanner + "完成.\n");
  Bytes mp3 = test::ReadFile(dir.File("early.mp3"));
  // The file grows by exactly 208 bytes, a Xing frame placed in front of the unchanged frames,
  // with its tag at offset 36.
  ASSERT_EQ(mp3.size(), 208 + Concat(early_audio).size());
  EXPECT_EQ(test::Text(mp3, 36, 4), "Xing");

  run = RunKestrovan({"-a", "-o", dir.File("late.flv")});
  EXPECT_EQ(run.exit_code, 0);
  // By frame 165 more than 65536 bytes of audio have been written, so the run only warns and
  // copies the frames unchanged.
  EXPECT_EQ(run.output, kBanner + "警告: Detected VBR too late, cannot add VBR header.\n\n完成.\n");
  EXPECT_EQ(test::ReadFile(dir.File("late.mp3")), Concat(late_audio));
}

TEST(KestrovanTest, NothingToWriteStillEndsWithDone) {
  test::ScratchDir dir;
  FlvBuilder video_only;
  // A single video tag, so -a finds no audio stream to write.
  video_only.Video(test::kSorensonKeyFrame, Bytes(20, 1));
  test::WriteFile(dir.File("v.flv"), video_only.bytes());
  test::WriteFile(dir.File("a.flv"), MakeClip().flv);
  // "-a" without audio tags; and no extraction switch at all.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"-a", "-o", dir.File("v.flv")}, {"-o", dir.File("a.flv")}}) {
    auto run = RunKestrovan(args);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.output.ends_with("完成.\n")) << run.output;
  }
  // Neither run creates a file.
  EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"a.flv", "v.flv"}));
}

TEST(KestrovanTest, ErrorDuringTheWalkDeletesThePartialOutput) {
  test::ScratchDir dir;
  FlvBuilder flv;
  flv.Audio(test::kAacAudio, {0, 0x12, 0x10})  // AAC LC, 44100 Hz, stereo
      .Audio(test::kAacAudio, Concat({{1}, Bytes(300, 7)}))
      .Audio(test::kAacAudio, {0, 0x32, 0x10});  // object type 6: profile 5
  test::WriteFile(dir.File("aac.flv"), flv.bytes());
  // The second tag is raw AAC data (packet type 1) and is written before the third tag's
  // unsupported configuration arrives. The run fails, and the partly written output has to be
  // removed.
  auto run = RunKestrovan({"-a", "-o", dir.File("aac.flv")});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, kBanner + "错误: Unsupported AAC profile.\n");
  EXPECT_EQ(FilesIn(dir.path()), std::set<std::string>{"aac.flv"});
}

}  // namespace
}  // namespace morvalin
