/*
 * Tests PrepareUserFolders, MakePrivateFolder and the store copy on a scratch installed layout
 * whose paths come from ChooseProgramPaths, so the per-user folders land under the scratch home
 * and runtime folders. Cases check the modes of what is made, that an existing store is kept
 * whatever it holds, that each failure is reported in order with its kind and a nonzero errno, and
 * that nothing is written into the installed prefix. Each case changes the fixture's facts and
 * restores them afterwards, with the folders it made removed, so cases do not affect one another.
 */
#include "platform/user_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/file_ops.h"
#include "testsupport/scratch_dir.h"

namespace morvalin {
namespace {

// Mode bits without the file type, taken with lstat so that a link reports its own; 0 when nothing
// is there.
unsigned ModeOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// An installed copy under <scratch>/prefix whose user's home and runtime folder are in the scratch folder.
class UserFoldersTest : public ::testing::Test {
 protected:
  // installed_template_exists is true, so ChooseProgramPaths treats the copy as installed and
  // per-user even though the scratch prefix is writable.
  UserFoldersTest() {
    std::filesystem::create_directories(scratch_.File("prefix/bin"));
    std::filesystem::create_directories(scratch_.File("prefix/share/morvalin/template"));
    std::filesystem::create_directories(scratch_.File("home"));
    std::filesystem::create_directories(scratch_.File("runtime"));
    WriteWholeFile(scratch_.File("prefix/share/morvalin/template/Data.mdb"), kTemplate);
    facts_.run_directory = scratch_.File("prefix/bin");
    facts_.installed_template_subdir = "../share/morvalin/template";
    facts_.installed_library_subdir = "../lib/morvalin";
    facts_.installed_template_exists = true;
    facts_.home = scratch_.File("home");
    facts_.xdg_runtime_dir = scratch_.File("runtime");
    facts_.runtime_directory_exists = true;
  }

  ProgramPaths Paths() const { return ChooseProgramPaths(facts_); }

  static constexpr std::string_view kTemplate = "empty store template\0bytes";
  test::ScratchDir scratch_{"morvalin-user-folders"};
  PathFacts facts_;
};

TEST_F(UserFoldersTest, FirstStartMakesPrivateFoldersAndCopiesTheTemplate) {
  const ProgramPaths paths = Paths();
  EXPECT_TRUE(PrepareUserFolders(paths).empty());
  EXPECT_EQ(ReadWholeFile(paths.store_file), kTemplate);
  // The store is readable and writable by its owner only.
  EXPECT_EQ(ModeOf(paths.store_file), 0600u);
  // Every folder that was missing on the way to the data folder is made with mode 0700.
  for (const char* made : {"home/.local", "home/.local/share", "home/.local/share/morvalin"}) {
    EXPECT_EQ(ModeOf(scratch_.File(made)), 0700u) << made;
  }
  EXPECT_EQ(paths.converter_directory, scratch_.File("runtime/morvalin"));
  EXPECT_EQ(ModeOf(paths.converter_directory), 0700u);
  // Nothing but the store is left in the data folder (no temporary copy).
  int entries = 0;
  // log_directory is the data folder, so a temporary left over from the copy would show up here.
  for (const auto& entry : std::filesystem::directory_iterator(paths.log_directory)) {
    ++entries;
    EXPECT_EQ(entry.path().filename(), "Data.mdb");
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(UserFoldersTest, AnExistingStoreIsNeverReplaced) {
  const ProgramPaths paths = Paths();
  // An ordinary store, a damaged one and an empty one: the copy only checks whether the name
  // exists.
  const std::string kept[] = {"the user's tasks", std::string(4096, '\x5a') /* damaged */, ""};
  for (const std::string& bytes : kept) {
    // Made before writing, because the first pass runs before any PrepareUserFolders call has made
    // the folder.
    std::filesystem::create_directories(paths.log_directory);
    ASSERT_TRUE(WriteWholeFile(paths.store_file, bytes));
    EXPECT_TRUE(PrepareUserFolders(paths).empty());
    EXPECT_EQ(ReadWholeFile(paths.store_file), bytes);
  }
}

TEST_F(UserFoldersTest, WhatCannotBeMadeIsReportedAndNothingIsWrittenElsewhere) {
  using Kind = FolderProblem::Kind;
  // A home that is a file stands for one that cannot be written (permissions do not stop root).
  WriteWholeFile(scratch_.File("home-file"), "x");
  struct Case {
    const char* name;
    void (*adjust)(PathFacts&, const test::ScratchDir&);
    std::vector<Kind> problems;
  };
  // With home a file, making .local under it fails; with the runtime folder also gone, the
  // converter falls back to the data folder's run/ and fails too. No home gives an empty store
  // path and ENOENT. The moved template subdir makes the copy fail although the fact still says
  // installed. A linked converter folder passes MakeFolders but fails the lstat check.
  const Case cases[] = {
      {"home cannot hold folders",
       [](PathFacts& f, const test::ScratchDir& s) { f.home = s.File("home-file"); },
       {Kind::kDataFolder}},
      {"home cannot hold folders, no runtime folder",
       [](PathFacts& f, const test::ScratchDir& s) {
         f.home = s.File("home-file");
         f.runtime_directory_exists = false;
       },
       {Kind::kDataFolder, Kind::kConverterFolder}},
      {"no home at all", [](PathFacts& f, const test::ScratchDir&) { f.home = ""; }, {Kind::kDataFolder}},
      {"template missing",
       [](PathFacts& f, const test::ScratchDir&) { f.installed_template_subdir = "../share/elsewhere"; },
       {Kind::kStoreCopy}},
      {"converter folder is a link",
       [](PathFacts& f, const test::ScratchDir& s) {
         std::filesystem::create_directories(s.File("elsewhere"));
         std::filesystem::create_directory_symlink(s.File("elsewhere"), s.File("runtime/morvalin"));
       },
       {Kind::kConverterFolder}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the fixture's facts and puts them back afterwards.
    PathFacts saved = facts_;
    c.adjust(facts_, scratch_);
    const ProgramPaths paths = Paths();
    std::vector<Kind> kinds;
    for (const FolderProblem& problem : PrepareUserFolders(paths)) {
      kinds.push_back(problem.kind);
      EXPECT_NE(problem.error, 0);
    }
    EXPECT_EQ(kinds, c.problems);
    facts_ = saved;
    std::error_code ignored;
    // Removes what a case made, so the next case starts as a first start again.
    std::filesystem::remove_all(scratch_.File("home/.local"), ignored);
    std::filesystem::remove(scratch_.File("runtime/morvalin"), ignored);
  }
  // The prefix holds what was installed and nothing more.
  int entries = 0;
  // Counts everything under the prefix recursively; a store, log or converter folder made there
  // would raise the count.
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::recursive_directory_iterator(scratch_.File("prefix"))) {
    ++entries;
  }
  EXPECT_EQ(entries, 5);  // bin, share, share/morvalin, share/morvalin/template, its Data.mdb
  // Both folders were made by create_directories, so equal modes show that the link case did not
  // chmod the folder the link points to.
  EXPECT_EQ(ModeOf(scratch_.File("elsewhere")), ModeOf(scratch_.File("home")));  // left as it was
}

TEST_F(UserFoldersTest, PrivateFolderIsTightenedOnlyWhenItIsTheUsersOwn) {
  const std::string folder = scratch_.File("runtime/morvalin");
  std::filesystem::create_directories(folder);
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  // A folder the user owns with mode 0755 is tightened to 0700.
  EXPECT_EQ(MakePrivateFolder(folder), 0);
  EXPECT_EQ(ModeOf(folder), 0700u);

  WriteWholeFile(scratch_.File("runtime/file"), "x");
  // A file fails the final check in MakeFolders with ENOTDIR; a relative path is refused before
  // any folder is made.
  EXPECT_EQ(MakePrivateFolder(scratch_.File("runtime/file")), ENOTDIR);
  EXPECT_EQ(MakePrivateFolder("relative/folder"), ENOENT);
}

TEST_F(UserFoldersTest, CopyBesideProgramDoesNothing) {
  // Not installed and writable: the copy keeps its files beside itself, so per_user is false and
  // nothing is made.
  facts_.installed_template_exists = false;
  facts_.run_directory_writable = true;
  EXPECT_TRUE(PrepareUserFolders(Paths()).empty());
  EXPECT_FALSE(FileExists(scratch_.File("home/.local")));
  EXPECT_FALSE(FileExists(scratch_.File("runtime/morvalin")));
}

}  // namespace
}  // namespace morvalin
