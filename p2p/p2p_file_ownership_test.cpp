// What a download in the real p2p.so may write, against the fixture server: a file in the folder that is
// not the engine's own partial download (a user's file, a read-only one, a folder, a symbolic link)
// stays byte for byte as it was and nothing is written where a link leads; the track takes the next
// free name "name (2).ext" and the query reports it. Two tracks of one title from two addresses end in
// two files, a renamed download resumes under its name in a new session, and a server that sends
// almost nothing fails as too slow.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine_api/p2p.h"
#include "engine_api/record_layout.h"
#include "p2p/p2p_test_support.h"
#include "testsupport/fixture_server.h"
#include "testsupport/scratch_dir.h"

namespace morvalin::test {
namespace {

namespace fs = std::filesystem;
using layout::kStatFailed;
using layout::kStatFinished;

bool Settled(const InfoBlock& b) { return b.stat() == kStatFailed || b.stat() == kStatFinished; }

void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Everything in `dir`, one entry per name: its kind, mode and content (a link's target), read without
// following links.
std::map<std::string, std::string> Contents(const fs::path& dir) {
  std::map<std::string, std::string> contents;
  for (const fs::path& entry : ListDir(dir)) {
    const fs::path path = dir / entry;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) continue;
    std::string text = std::to_string(info.st_mode) + ":";
    if (S_ISLNK(info.st_mode)) text += fs::read_symlink(path).string();
    if (S_ISREG(info.st_mode)) text += ReadFile(path);
    contents[entry.string()] = text;
  }
  return contents;
}

// A name of `units` three-byte characters followed by ".mp3".
std::u16string LongName(std::size_t units) { return std::u16string(units, u'\u821E') + u".mp3"; }
std::string LongNameUtf8(std::size_t units) {
  std::string name;
  for (std::size_t i = 0; i < units; ++i) name += "\xE8\x88\x9E";
  return name + ".mp3";
}

class P2pFileOwnershipTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(P2p().error.empty()) << P2p().error; }
  void TearDown() override { P2p().UnInit(); }

  std::uint32_t Start(const std::string& path, const std::u16string& name) {
    ParamBlock block(U16(server_.Url(path)), name, dir_.u16string());
    const std::uint32_t handle = P2p().CreateTask(block.data());
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(P2p().StartTask(handle), 1);
    return handle;
  }

  FixtureServer server_;
  ScratchDir scratch_{"p2p-owner"};
  ScratchDir outside_scratch_{"p2p-outside"};
  const fs::path dir_{scratch_.path()};
  const fs::path outside_{outside_scratch_.path()};
};

TEST_F(P2pFileOwnershipTest, WhatIsNotOursStaysAsItWasAndTheTrackTakesTheNextFreeName) {
  const std::size_t size = 96 * 1024;
  Write(outside_ / "target.mp3", "the user's file elsewhere");
  Write(dir_ / "smaller.mp3", PatternData(size / 3, 90));  // once read as a partial download of the track
  Write(dir_ / "same-size.mp3", PatternData(size, 91));    // once listed as finished, nothing fetched
  Write(dir_ / "larger.mp3", PatternData(size * 2, 92));
  Write(dir_ / "read-only.mp3", "read only");
  ::chmod((dir_ / "read-only.mp3").c_str(), 0444);
  fs::create_directory(dir_ / "folder.mp3");
  Write(dir_ / "folder.mp3" / "inside.txt", "kept");
  fs::create_symlink(outside_ / "target.mp3", dir_ / "link.mp3");
  fs::create_symlink(outside_ / "created-through-link.mp3", dir_ / "dangling.mp3");
  const auto users_folder = Contents(dir_);
  const auto outside_folder = Contents(outside_);

  const std::vector<std::string> stems = {"smaller", "same-size", "larger",  "read-only",
                                          "folder",  "link",      "dangling"};
  std::map<std::string, std::uint32_t> handles;
  std::map<std::string, std::string> served;
  for (std::size_t i = 0; i < stems.size(); ++i) {
    served[stems[i]] = PatternData(size, static_cast<std::uint32_t>(100 + i));
    server_.ServeData("/" + stems[i], served[stems[i]]);
    handles[stems[i]] = Start("/" + stems[i], U16(stems[i] + ".mp3"));
  }
  for (const std::string& stem : stems) {
    const InfoBlock end = QueryUntil(handles[stem], Settled);
    EXPECT_EQ(end.stat(), kStatFinished) << stem;
    EXPECT_EQ(end.szFilename(), U16(stem + " (2).mp3")) << stem;
    EXPECT_TRUE(ReadFile(dir_ / (stem + " (2).mp3")) == served[stem]) << stem;
  }
  auto after = Contents(dir_);
  for (const std::string& stem : stems) after.erase(stem + " (2).mp3");
  EXPECT_EQ(after, users_folder);
  EXPECT_EQ(Contents(dir_ / "folder.mp3").size(), 1u);
  EXPECT_EQ(Contents(outside_), outside_folder);
}

TEST_F(P2pFileOwnershipTest, FolderFullOfNumberedNamesAndANameAtTheLengthLimit) {
  Write(dir_ / "song.mp3", "user 1");
  for (int n = 2; n <= 99; ++n) Write(dir_ / ("song (" + std::to_string(n) + ").mp3"), "user");
  // 81 characters of three bytes and ".mp3": 247 bytes, which fits; " (2)" would not.
  Write(dir_ / LongNameUtf8(81), "user's long one");
  const auto before = Contents(dir_);

  const std::string song = PatternData(40 * 1024, 7);
  const std::string long_one = PatternData(40 * 1024, 8);
  server_.ServeData("/song", song);
  server_.ServeData("/long", long_one);
  const std::uint32_t numbered = Start("/song", u"song.mp3");
  const std::uint32_t cut = Start("/long", LongName(81));

  EXPECT_EQ(QueryUntil(numbered, Settled).szFilename(), u"song (100).mp3");
  EXPECT_TRUE(ReadFile(dir_ / "song (100).mp3") == song);
  // The stem loses one whole character so that the number fits.
  const InfoBlock end = QueryUntil(cut, Settled);
  EXPECT_EQ(end.stat(), kStatFinished);
  EXPECT_EQ(end.szFilename(), std::u16string(80, u'\u821E') + u" (2).mp3");
  EXPECT_TRUE(ReadFile(dir_ / (LongNameUtf8(80).substr(0, 240) + " (2).mp3")) == long_one);

  auto after = Contents(dir_);
  after.erase("song (100).mp3");
  after.erase(LongNameUtf8(80).substr(0, 240) + " (2).mp3");
  EXPECT_EQ(after, before);
}

TEST_F(P2pFileOwnershipTest, TwoTracksOfOneTitleFromTwoAddressesEndInTwoFiles) {
  const std::string first = PatternData(300 * 1024, 11);
  const std::string second = PatternData(200 * 1024, 12);
  server_.ServeData("/sitea/title.mp3", first, 256 * 1024);
  server_.ServeData("/siteb/title.mp3", second, 256 * 1024);
  const std::uint32_t a = Start("/sitea/title.mp3", u"Title.mp3");
  const std::uint32_t b = Start("/siteb/title.mp3", u"Title.mp3");
  const InfoBlock end_a = QueryUntil(a, Settled);
  const InfoBlock end_b = QueryUntil(b, Settled);
  EXPECT_EQ(end_a.stat(), kStatFinished);
  EXPECT_EQ(end_b.stat(), kStatFinished);
  EXPECT_EQ(end_a.szFilename(), u"Title.mp3");
  EXPECT_EQ(end_b.szFilename(), u"Title (2).mp3");
  EXPECT_TRUE(ReadFile(dir_ / "Title.mp3") == first);
  EXPECT_TRUE(ReadFile(dir_ / "Title (2).mp3") == second);
  EXPECT_EQ(ListDir(dir_).size(), 2u);
}

TEST_F(P2pFileOwnershipTest, RenamedDownloadResumesItsOwnFileInANewSession) {
  Write(dir_ / "kept.mp3", "the user's");
  const std::string data = PatternData(512 * 1024, 13);
  server_.ServeData("/kept", data, 64 * 1024);
  const std::uint32_t first = Start("/kept", u"kept.mp3");
  ASSERT_GE(
      QueryUntil(first, [](const InfoBlock& b) { return b.nTotalDownload() >= 100 * 1024; }).nTotalDownload(),
      100 * 1024);
  EXPECT_EQ(Query(first).szFilename(), u"kept (2).mp3");
  ASSERT_EQ(P2p().UnInit(), 1);
  ASSERT_TRUE(fs::exists(dir_ / "kept (2).mp3.aria2"));

  // The restored task asks for the name its record carries.
  server_.ServeData("/kept", data);
  const std::uint32_t second = Start("/kept", u"kept (2).mp3");
  const InfoBlock end = QueryUntil(second, Settled);
  EXPECT_EQ(end.stat(), kStatFinished);
  EXPECT_EQ(end.szFilename(), u"kept (2).mp3");
  EXPECT_TRUE(ReadFile(dir_ / "kept (2).mp3") == data);
  EXPECT_GE(server_.LastRangeStart("/kept"), 64 * 1024);
  EXPECT_EQ(ReadFile(dir_ / "kept.mp3"), "the user's");
}

TEST_F(P2pFileOwnershipTest, ServerThatSendsAlmostNothingFailsAsTooSlow) {
  // The window is 60 s in the program; the engine reads a shorter one from the environment at its start.
  ::setenv("MORVALIN_P2P_SLOW_SECONDS", "2", 1);
  server_.ServeData("/trickle", PatternData(64 * 1024, 14), 200);
  const std::uint32_t handle = Start("/trickle", u"trickle.mp3");
  const InfoBlock end = QueryUntil(handle, Settled);
  ::unsetenv("MORVALIN_P2P_SLOW_SECONDS");
  EXPECT_EQ(end.stat(), kStatFailed);
  EXPECT_EQ(end.fail_code(), XL_FAIL_TOO_SLOW);
}

}  // namespace
}  // namespace morvalin::test
