/*
 * Checks the name helpers of free_names.h against a scratch directory. The first test checks where
 * NumberedName puts the number and how it shortens a stem that would overflow kMaxFileNameBytes.
 * The other two lay out files, folders, symbolic links and control files on disk, then compare the
 * verdict and chosen name that ChooseFileName returns for each, including names a `taken` callback
 * reports as written by another download.
 */
#include "p2p/free_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "p2p/file_names.h"
#include "testsupport/scratch_dir.h"

namespace morvalin::p2p {
namespace {

namespace fs = std::filesystem;

// Writes one byte so that the path exists as a regular file, creating or truncating it.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

TEST(NumberedNameTest, NumberGoesBeforeTheExtensionAndTheStemIsCutByWholeCharacters) {
  const std::string wu = "\xE8\x88\x9E";  // 舞, three bytes
  std::string long_stem;
  while (long_stem.size() + wu.size() <= kMaxFileNameBytes - 4) long_stem += wu;
  const std::string at_limit = long_stem + ".mp3";
  ASSERT_LE(at_limit.size(), kMaxFileNameBytes);
  ASSERT_GT(at_limit.size() + 4, kMaxFileNameBytes);  // " (2)" does not fit

  EXPECT_EQ(NumberedName("track.mp3", 2), "track (2).mp3");
  EXPECT_EQ(NumberedName("track", 3), "track (3)");
  // A leading dot alone does not start an extension, so the number goes at the end.
  EXPECT_EQ(NumberedName(".hidden", 2), ".hidden (2)");
  // Only the last dot starts the extension, so "a.tar.gz" is numbered before ".gz".
  EXPECT_EQ(NumberedName("a.tar.gz", 12), "a.tar (12).gz");
  const std::string numbered = NumberedName(at_limit, 2);
  EXPECT_LE(numbered.size(), kMaxFileNameBytes);
  EXPECT_EQ(numbered.substr(numbered.size() - 8), " (2).mp3");
  const std::string stem = numbered.substr(0, numbered.size() - 8);
  EXPECT_EQ(stem.size() % wu.size(), 0u);  // whole characters only
  // rfind with position 0 is 0 only when the cut stem is a prefix of the original name.
  EXPECT_EQ(at_limit.rfind(stem, 0), 0u);
  EXPECT_EQ(SafeFileName(numbered), numbered);  // it is already a safe name
}

TEST(ChooseFileNameTest, OnlyThisEnginesPartialDownloadIsContinued) {
  test::ScratchDir scratch("free-names");
  const std::string dir = scratch.path();
  // With no name reported as taken, every verdict below comes from the disk alone.
  const auto none_taken = [](const std::string&) { return false; };
  Touch(dir + "/partial.mp3");
  Touch(dir + "/partial.mp3.aria2");
  Touch(dir + "/mine-not-started.mp3.aria2");  // control file before the first byte
  Touch(dir + "/users.mp3");
  fs::create_directory(dir + "/folder.mp3");
  // lstat does not follow the link, so the name counts as something else even though the target is
  // a regular file.
  fs::create_symlink("/etc/passwd", dir + "/link.mp3");
  fs::create_symlink(dir + "/nowhere", dir + "/dangling.mp3");
  Touch(dir + "/linked-partial.mp3.aria2");
  // A control file beside a symbolic link is not enough: the name itself must be a regular file or
  // absent.
  fs::create_symlink("/etc/passwd", dir + "/linked-partial.mp3");
  Touch(dir + "/control-only-dir.mp3");
  fs::create_directory(dir + "/control-only-dir.mp3.aria2");
  Touch(dir + "/stray.mp3.aria2.mp3");

  struct Case {
    std::string name;
    NameVerdict verdict;
    std::string chosen;
  };
  const std::vector<Case> cases = {
      {"new.mp3", NameVerdict::kFree, "new.mp3"},
      {"partial.mp3", NameVerdict::kOurs, "partial.mp3"},
      {"mine-not-started.mp3", NameVerdict::kOurs, "mine-not-started.mp3"},
      {"users.mp3", NameVerdict::kNotOurs, "users (2).mp3"},
      {"folder.mp3", NameVerdict::kNotOurs, "folder (2).mp3"},
      {"link.mp3", NameVerdict::kNotOurs, "link (2).mp3"},
      {"dangling.mp3", NameVerdict::kNotOurs, "dangling (2).mp3"},
      {"linked-partial.mp3", NameVerdict::kNotOurs, "linked-partial (2).mp3"},
      {"control-only-dir.mp3", NameVerdict::kNotOurs, "control-only-dir (2).mp3"},
  };
  for (const Case& c : cases) {
    const NameChoice choice = ChooseFileName(dir, c.name, none_taken);
    EXPECT_EQ(choice.verdict, c.verdict) << c.name;
    EXPECT_EQ(choice.name, c.chosen) << c.name;
  }
}

TEST(ChooseFileNameTest, NumberedNamesInUseOnDiskOrByAnotherDownloadAreSkipped) {
  test::ScratchDir scratch("free-names");
  const std::string dir = scratch.path();
  Touch(dir + "/song.mp3");
  for (int n = 2; n <= 99; ++n) Touch(dir + "/" + NumberedName("song.mp3", n));
  Touch(dir + "/song (100).mp3.aria2");  // a partial of another download is not free either
  std::set<std::string> written = {"song (101).mp3"};
  const auto taken = [&](const std::string& name) { return written.count(name) > 0; };

  // "song (2)" to "song (99)" are files, "song (100)" has only a control file (ours, not free),
  // and "song (101)" is taken by the callback, so the first free name is "song (102)".
  const NameChoice choice = ChooseFileName(dir, "song.mp3", taken);
  EXPECT_EQ(choice.verdict, NameVerdict::kNotOurs);
  EXPECT_EQ(choice.name, "song (102).mp3");

  // A name another download writes is taken even when nothing is on disk yet.
  written.insert("fresh.mp3");
  const NameChoice second = ChooseFileName(dir, "fresh.mp3", taken);
  EXPECT_EQ(second.verdict, NameVerdict::kTaken);
  EXPECT_EQ(second.name, "fresh (2).mp3");

  // With every name reported as taken, the loop runs up to kMaxNameNumber and gives up with an
  // empty name.
  const NameChoice none = ChooseFileName(dir, "x.mp3", [](const std::string&) { return true; });
  EXPECT_EQ(none.verdict, NameVerdict::kNoneFree);
  EXPECT_TRUE(none.name.empty());
}

}  // namespace
}  // namespace morvalin::p2p
