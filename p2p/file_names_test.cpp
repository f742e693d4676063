/*
 * Checks SafeFileName against fixed cases and against names built at random, and checks FileKey
 * against one file reached through several spellings and a symbolic link inside a scratch
 * directory.
 */
#include "p2p/file_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "testsupport/scratch_dir.h"

namespace morvalin::p2p {
namespace {

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(SafeFileNameTest, NamesAreMadeSafeAndCutToTheLimit) {
  const std::string wu = "\xE8\x88\x9E";  // 舞, three bytes in UTF-8
  struct Case {
    const char* what;
    std::string name;
    std::string safe;
  };
  // Limit arithmetic for the cases: 100 three-byte characters plus ".mp3" must fit in 245 bytes,
  // and 81 characters take 243 while an 82nd would need 246. For 247 a's followed by a three-byte
  // character, that character would cross byte 249, so it is dropped. In the valid-prefix case, 10
  // characters take 30 bytes, leaving room for 219 stray bytes.
  const std::vector<Case> cases = {
      {"empty stays empty", "", ""},
      {"slash", "a/b.mp3", "a_b.mp3"},
      {"NUL", std::string("a\0b", 3), "a_b"},
      {"dot", ".", "_"},
      {"dot dot", "..", "__"},
      {"three dots are a name", "...", "..."},
      {"long ASCII keeps its extension", Repeat("x", 300) + ".mp3", Repeat("x", 245) + ".mp3"},
      {"long UTF-8 is cut between characters", Repeat(wu, 100) + ".mp3", Repeat(wu, 81) + ".mp3"},
      {"a character across the limit is left out", Repeat("a", 247) + wu + "bbb", Repeat("a", 247)},
      // Names that are not UTF-8 keep all the bytes the limit allows.
      {"only continuation bytes", Repeat("\x80", 300), Repeat("\x80", 249)},
      {"a dot, then continuation bytes", Repeat(".", 1) + Repeat("\xBF", 300),
       Repeat(".", 1) + Repeat("\xBF", 248)},
      {"two dots, then bytes no UTF-8 has", Repeat(".", 2) + Repeat("\xFF", 300),
       Repeat(".", 2) + Repeat("\xFF", 247)},
      {"a valid prefix is kept whole", Repeat(wu, 10) + Repeat("\xA0", 300),
       Repeat(wu, 10) + Repeat("\xA0", 219)},
      {"an invalid stem with an extension", Repeat("\x80", 300) + ".mp3", Repeat("\x80", 245) + ".mp3"},
      {"a broken character is cut like single bytes", Repeat("x", 248) + "\xE8\x88yyyy",
       Repeat("x", 248) + "\xE8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SafeFileName(c.name), c.safe);
  }
}

// Names of every kind, long and short, valid UTF-8 or not, starting with dots or not: the rule is
// idempotent, never yields "", "." or "..", keeps within the limit and uses nearly all of it, and cuts a
// name made of whole characters between two of them.
TEST(SafeFileNameTest, IsIdempotentAndNeverEmptiesAName) {
  const std::vector<std::string> prefixes = {"", ".", "..", "a", "\xE8\x88\x9E"};
  const std::vector<std::string> characters = {
      "a", ".", "/", std::string(1, '\0'), "\xC3\xA9", "\xE8\x88\x9E", "\xF0\x9F\x8E\xB5"};
  const std::vector<std::string> stray_bytes = {"\x80", "\xBF", "\xC3", "\xE8", "\xF0", "\xFF", "a", "."};
  const std::vector<std::string> continuation_bytes = {"\x80", "\xA0", "\xBF"};
  const std::vector<std::string>* kinds[] = {&characters, &stray_bytes, &continuation_bytes};
  // A fixed seed makes every run build the same names.
  std::mt19937 random(20260211);
  for (int round = 0; round < 3000; ++round) {
    // Every third round uses only whole characters and records where each one ends, so a cut can
    // be checked to fall on such a boundary.
    const bool whole_characters = round % 3 == 0;
    const std::vector<std::string>& pieces = *kinds[round % 3];
    std::string name = prefixes[random() % prefixes.size()];
    std::vector<std::size_t> boundaries = {name.size()};
    const std::size_t count = random() % 320;
    for (std::size_t i = 0; i < count; ++i) {
      name += pieces[random() % pieces.size()];
      boundaries.push_back(name.size());
    }
    SCOPED_TRACE(testing::PrintToString(name));

    const std::string safe = SafeFileName(name);
    EXPECT_EQ(SafeFileName(safe), safe);
    EXPECT_NE(safe, ".");
    EXPECT_NE(safe, "..");
    EXPECT_EQ(safe.empty(), name.empty());
    EXPECT_LE(safe.size(), kMaxFileNameBytes);
    EXPECT_EQ(safe.find_first_of(std::string("/\0", 2)), std::string::npos);
    if (name.size() > kMaxFileNameBytes) {
      // A cut stays at most three bytes below the limit.
      EXPECT_GE(safe.size() + 3, kMaxFileNameBytes) << "a cut loses at most one character";
      // When the result has no dot, no extension was kept, so the result is a prefix of the name,
      // and its length must be one of the recorded boundaries.
      if (whole_characters && safe.find('.') == std::string::npos) {
        EXPECT_NE(std::find(boundaries.begin(), boundaries.end(), safe.size()), boundaries.end());
      }
    }
  }
}

TEST(FileKeyTest, OneFileReachedByDifferentRoutesHasOneKey) {
  test::ScratchDir scratch("file-key");
  const std::string dir = scratch.path();
  std::filesystem::create_directory(dir + "/music");
  std::filesystem::create_directory_symlink(dir + "/music", dir + "/link");
  const std::string key = FileKey(dir + "/music/a.mp3");
  EXPECT_EQ(FileKey(dir + "/music//a.mp3"), key);
  EXPECT_EQ(FileKey(dir + "/music/./x/../a.mp3"), key);
  EXPECT_EQ(FileKey(dir + "/link/a.mp3"), key);
  EXPECT_NE(FileKey(dir + "/music/b.mp3"), key);
  // A folder not made yet still gives a key of its own.
  EXPECT_EQ(FileKey(dir + "/link/new/a.mp3"), FileKey(dir + "/music/new/a.mp3"));
  // An empty path gives an empty key.
  EXPECT_EQ(FileKey(""), "");
}

}  // namespace
}  // namespace morvalin::p2p
