/*
 * Tests MoveWithoutReplacing against names already taken in the target folder, a move from a
 * memory file system, and a target folder that does not exist, and checks how NumberedName numbers
 * and cuts names. Each table case gets a fresh scratch folder with the source in a work/ subfolder
 * of it, so the move stays on one file system. Files outside the scratch folders are checked after
 * the loop, to show that a link under the taken name was neither written through nor followed.
 */
#include "platform/no_replace_move.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "platform/file_ops.h"
#include "platform/numbered_names.h"
#include "testsupport/scratch_dir.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;

TEST(NoReplaceMoveTest, TakesTheFirstFreeNameAndLeavesWhatStandsUnderTheOthers) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& dir)> prepare;
    std::string expected;
  };
  // Links in the cases point into this folder, outside every per-case folder, so the checks after
  // the loop can see whether a move wrote through a link.
  const test::ScratchDir outside("no-replace-outside");
  const std::string target = outside.File("theirs.mp3");
  const std::vector<Case> cases = {
      {"free", [](const fs::path&) {}, "song.mp3"},
      {"a file", [](const fs::path& d) { WriteWholeFile((d / "song.mp3").string(), "user"); },
       "song (2).mp3"},
      {"a folder", [](const fs::path& d) { fs::create_directory(d / "song.mp3"); }, "song (2).mp3"},
      {"a link", [&](const fs::path& d) { fs::create_symlink(target, d / "song.mp3"); }, "song (2).mp3"},
      {"a dangling link",
       [&](const fs::path& d) { fs::create_symlink(outside.File("new.mp3"), d / "song.mp3"); },
       "song (2).mp3"},
      {"two taken",
       [](const fs::path& d) {
         WriteWholeFile((d / "song.mp3").string(), "user");
         WriteWholeFile((d / "song (2).mp3").string(), "user 2");
       },
       "song (3).mp3"},
  };
  // Written once before the loop; the link case must leave it holding "outside", and the dangling
  // link must not bring new.mp3 into being.
  WriteWholeFile(target, "outside");
  for (const Case& c : cases) {
    // A new folder per case, so what one case leaves under "song.mp3" cannot change the name the
    // next case expects.
    const test::ScratchDir scratch("no-replace");
    const fs::path dir = scratch.path();
    fs::create_directory(dir / "work");
    const std::string from = (dir / "work" / "song.mp3").string();
    WriteWholeFile(from, "converted");
    c.prepare(dir);
    const std::string moved = MoveWithoutReplacing(from, dir.string(), "song.mp3");
    EXPECT_EQ(moved, (dir / c.expected).string()) << c.what;
    EXPECT_EQ(ReadWholeFile(moved), "converted") << c.what;
    // The source is gone in every case: the file was moved, not copied beside it.
    EXPECT_FALSE(FileExists(from)) << c.what;
  }
  EXPECT_EQ(ReadWholeFile(target), "outside");
  EXPECT_FALSE(FileExists(outside.File("new.mp3")));
}

TEST(NoReplaceMoveTest, AcrossFileSystemsTheFileIsCopiedWithoutReplacing) {
  // /dev/shm is a memory file system on Linux; where it is the same file system as the scratch folder,
  // the move is a rename and this only checks the result.
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  const test::ScratchDir scratch("no-replace");
  // The process id keeps concurrent test runs from sharing one source path in /dev/shm.
  const std::string from = "/dev/shm/morvalin-move-" + std::to_string(::getpid()) + ".mp3";
  ASSERT_TRUE(WriteWholeFile(from, std::string(200000, 'm')));
  // Taking "song.mp3" forces a numbered name on the copying path as well.
  WriteWholeFile(scratch.File("song.mp3"), "user");
  const std::string moved = MoveWithoutReplacing(from, scratch.path(), "song.mp3");
  EXPECT_EQ(moved, scratch.File("song (2).mp3"));
  EXPECT_EQ(ReadWholeFile(moved), std::string(200000, 'm'));
  EXPECT_EQ(ReadWholeFile(scratch.File("song.mp3")), "user");
  EXPECT_FALSE(FileExists(from));
}

TEST(NoReplaceMoveTest, AFolderThatCannotTakeItLeavesTheSourceWhereItWas) {
  const test::ScratchDir scratch("no-replace");
  const std::string from = scratch.File("song.mp3");
  WriteWholeFile(from, "converted");
  // The target folder does not exist, so no name can be taken; the result is empty and the source
  // must be untouched.
  EXPECT_EQ(MoveWithoutReplacing(from, scratch.File("missing"), "song.mp3"), "");
  EXPECT_EQ(ReadWholeFile(from), "converted");
}

TEST(NumberedNamesTest, NumberBeforeTheExtensionWithinTheLimit) {
  EXPECT_EQ(NumberedName("a.mp3", 2, 255), "a (2).mp3");
  EXPECT_EQ(NumberedName("a", 2, 255), "a (2)");
  // ".mp3" (4 bytes) stays behind the number; the suffix " (10).mp3" is 9 bytes, which leaves 3 of
  // the 12 for the stem, so "abcdef" is cut to "abc".
  EXPECT_EQ(NumberedName("abcdef.mp3", 10, 12), "abc (10).mp3");
  EXPECT_EQ(NumberedName("\xE8\x88\x9E\xE8\x88\x9E.mp3", 2, 12),
            "\xE8\x88\x9E (2).mp3");  // no half character
}

}  // namespace
}  // namespace morvalin
