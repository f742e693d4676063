/*
 * Checks the two engine records byte for byte: that Build puts each field at the offset the layout
 * gives, that the accessors encode and decode little-endian integers, flags and UTF-16LE texts at
 * those offsets, that over-long texts are cut to their field, and that a record with no block
 * reads empty and refuses writes. It also checks the code-page conversions the texts go through,
 * the temp-file image DeleteEngineTempFile passes to the engine, and that the engine calls skip a
 * record with no block. Offsets and widths are written out as plain numbers, so any change to the
 * layout shows up here.
 */
#include "engine/task_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine_calls.h"
#include "engine/fake_engine.h"
#include "engine/text_utf16.h"
#include "platform/code_page.h"

namespace morvalin {
namespace {

using test::FakeEngine;

// Copies `count` bytes starting `from` bytes into the block, so the caller must know the block is
// at least that long.
std::string Bytes(const void* block, std::size_t from, std::size_t count) {
  return std::string(static_cast<const char*>(block) + from, count);
}

// The value as the field holds it: `content` followed by zeros up to the width.
std::string Padded(std::string content, std::size_t width) {
  // resize also shortens content that is longer than the width, so Padded always returns exactly
  // `width` bytes.
  content.resize(width, '\0');
  return content;
}

// Runs Gbk's result through GbkToUtf16, so the result is the field bytes including the terminating
// zero unit that AnsiToUtf16 appends.
std::string U16(const char* utf8) { return GbkToUtf16(Gbk(utf8)); }

// One row of a layout table: the field's name for the trace, where the field starts, how wide it
// is, and what its leading bytes must be.
struct LaidOutField {
  const char* name;
  std::size_t offset;
  std::size_t width;
  std::string initial;  // leading bytes; the rest of the field is zero
};

// Checks the block's bytes field by field against a table that tiles it.
void ExpectLaidOut(const void* block, const std::vector<LaidOutField>& table) {
  // `next` is where the previous field ended. Starting at 0 means the first field must sit at
  // offset 0, and any gap or overlap between neighbouring fields fails the offset check.
  std::size_t next = 0;
  for (const LaidOutField& field : table) {
    SCOPED_TRACE(field.name);
    EXPECT_EQ(field.offset, next) << "the fields tile the block";
    // The whole width is compared, so stray bytes after a text's terminator fail the check too.
    EXPECT_EQ(Bytes(block, field.offset, field.width), Padded(field.initial, field.width));
    next = field.offset + field.width;
  }
}

// The record as the engine reads it, for the call the system makes: URL, file name and directory given,
// referrer and cookies left out, DisableAutoRename and IsResume true.
TEST(TaskParamBlockTest, LaysOutEveryFieldAtItsOffset) {
  TaskParamBlock params;
  void* block = params.Build("http://m.example/a.mp3", {}, {}, "a.mp3", "/home/dj/", false, true, true);
  ASSERT_NE(block, nullptr);
  // The last row covers bytes 26564 to 27000, past the laid-out record, and expects them to be
  // zero. Reading that far relies on Build's block being at least 27000 bytes long.
  const std::vector<LaidOutField> table = {
      {"nReserved", 0, 4, ""},
      {"szTaskUrl", 4, 4168, U16("http://m.example/a.mp3")},
      {"szRefUrl", 4172, 4168, ""},
      {"szCookies", 8340, 8192, ""},
      {"szFilename", 16532, 520, U16("a.mp3")},
      {"szReserved0", 17052, 520, ""},
      {"szSavePath", 17572, 520, U16("/home/dj/")},
      {"hReserved", 18092, 4, ""},
      {"bReserved", 18096, 4, ""},
      {"szReserved1", 18100, 128, ""},
      {"szReserved2", 18228, 128, ""},
      {"IsOnlyOriginal", 18356, 4, ""},
      {"nReserved1", 18360, 4, "\x05"},
      {"DisableAutoRename", 18364, 4, "\x01"},
      {"IsResume", 18368, 4, "\x01"},
      {"reserved", 18372, 8192, ""},
      {"(after the layout)", 26564, 27000 - 26564, ""},
  };
  ExpectLaidOut(block, table);
  // Five characters of one unit each, plus the terminating zero unit, make 12 bytes.
  EXPECT_EQ(U16("a.mp3"), std::string("a\0.\0m\0p\0"
                                      "3\0\0\0",
                                      12));
}

TEST(TaskParamBlockTest, BuildArgumentsLeftOutAndTheirFlags) {
  TaskParamBlock params;
  void* block = params.Build();
  ASSERT_NE(block, nullptr);
  // The 16 bytes from 18356 are IsOnlyOriginal, nReserved1, DisableAutoRename and IsResume, four
  // bytes each. The defaults false, false, true give 0, 5, 0, 1, and nReserved1 holds 5 in both
  // builds.
  EXPECT_EQ(Bytes(block, 18356, 16), std::string("\0\0\0\0\x05\0\0\0\0\0\0\0\x01\0\0\0", 16))
      << "IsOnlyOriginal and DisableAutoRename false, IsResume true";
  // An empty text converts to no bytes at all, not even a terminator, so the field stays as Build
  // zeroed it.
  EXPECT_EQ(Bytes(block, 4, 4168), std::string(4168, '\0')) << "an empty URL leaves the field all zero";

  // The same object gets a new block, with every flag flipped from the first build. The reads
  // below go through the accessors rather than the raw bytes.
  block = params.Build("u", "r", "c", "f", "d", true, false, false);
  EXPECT_EQ(Bytes(block, 18356, 16), std::string("\x01\0\0\0\x05\0\0\0\0\0\0\0\0\0\0\0", 16));
  EXPECT_EQ(params.szRefUrl(), "r");
  EXPECT_EQ(params.szCookies(), "c");
  EXPECT_TRUE(params.IsOnlyOriginal());
  EXPECT_FALSE(params.DisableAutoRename());
  EXPECT_FALSE(params.IsResume());
}

TEST(TaskParamBlockTest, BuildTwiceGivesTheSameBytesInAFreshBlock) {
  TaskParamBlock params;
  const std::string url = Gbk("http://m.example/舞曲.mp3");
  void* first = params.Build(url, {}, {}, Gbk("舞曲.mp3"), "/d/", false, true, true);
  ASSERT_NE(first, nullptr);
  // The bytes are copied now because `first` is not read after the rebuild, which lays out a fresh
  // block.
  const std::string first_bytes = Bytes(first, 0, 27000);
  // Disturb the block, so that a rebuild which kept it would show.
  ASSERT_TRUE(params.szSavePath("/elsewhere/"));
  void* second = params.Build(url, {}, {}, Gbk("舞曲.mp3"), "/d/", false, true, true);
  ASSERT_NE(second, nullptr);
  // The object must now report the block that the second Build returned.
  EXPECT_EQ(params.BlockAddress(), second);
  // Equal bytes show that the rebuild started from zeros and kept nothing of the changed save
  // path.
  EXPECT_EQ(Bytes(second, 0, 27000), first_bytes);
  // The double-byte URL must come back unchanged after its round trip through UTF-16LE.
  EXPECT_EQ(params.szTaskUrl(), url);
}

// Texts longer than their field are cut to it: the field is full and has no terminating zero unit,
// and the next field is untouched.
TEST(TaskParamBlockTest, LongTextsFillTheirFieldWithoutATerminator) {
  struct Case {
    const char* what;
    std::string file_name;
    std::string expected_read;
  };
  // szFilename is 520 bytes, which is 260 units. 259 characters give 518 bytes plus a 2-byte
  // terminator, exactly 520. 260 characters give 522 bytes with the terminator, so the cut at the
  // field's end drops the terminator. 300 characters keep only their first 260.
  const Case cases[] = {
      {"259 characters: the terminator still fits", std::string(259, 'a'), std::string(259, 'a')},
      {"260 characters", std::string(260, 'b'), std::string(260, 'b')},
      {"300 characters", std::string(300, 'c'), std::string(260, 'c')},
      {"300 double-byte characters",
       [] {
         std::string s;
         // Each of these double-byte characters is one UTF-16 unit, so 300 of them are cut to 260
         // units, which read back as 260 characters.
         for (int i = 0; i < 300; ++i) s += Gbk("舞");
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 260; ++i) s += Gbk("舞");
         return s;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TaskParamBlock params;
    void* block = params.Build("u", {}, {}, c.file_name, "/d/");
    ASSERT_NE(block, nullptr);
    const std::string field = Bytes(block, 16532, 520);
    // substr(0, 520) drops the terminator from the expectation when the text reaches the field's
    // width. For 259 characters the terminator is kept.
    EXPECT_EQ(field, GbkToUtf16(c.expected_read).substr(0, 520));
    if (c.file_name.size() >= 260) {
      EXPECT_NE(field.substr(518), std::string(2, '\0')) << "no terminating zero unit";
    }
    EXPECT_EQ(Bytes(block, 17052, 520), std::string(520, '\0')) << "szReserved0 untouched";
    EXPECT_EQ(params.szFilename(), c.expected_read);
  }
}

// fHashPercent and IsCreatingFile sit at odd offsets after the one-byte bIsOriginUsable, so the
// record has no padding between fields.
TEST(TaskInfoBlockTest, LaysOutEveryFieldAtItsOffset) {
  TaskInfoBlock info;
  void* block = info.Build();
  ASSERT_NE(block, nullptr);
  // stat starts at 2, which is XL_TASK_PAUSED in engine_api/p2p.h, and every other field is zero.
  // The 71 bytes past the laid-out 1429, up to 1500, must be zero too.
  const std::vector<LaidOutField> table = {
      {"stat", 0, 4, "\x02"},
      {"fail_code", 4, 4, ""},
      {"szFilename", 8, 520, ""},
      {"szReserved0", 528, 520, ""},
      {"nTotalSize", 1048, 8, ""},
      {"nTotalDownload", 1056, 8, ""},
      {"fPercent", 1064, 4, ""},
      {"nReserved0", 1068, 4, ""},
      {"nSrcTotal", 1072, 4, ""},
      {"nSrcUsing", 1076, 4, ""},
      {"nReserved1", 1080, 4, ""},
      {"nReserved2", 1084, 4, ""},
      {"nReserved3", 1088, 4, ""},
      {"nReserved4", 1092, 4, ""},
      {"nReserved5", 1096, 8, ""},
      {"nDonationP2P", 1104, 8, ""},
      {"nReserved6", 1112, 8, ""},
      {"nDonationOrgin", 1120, 8, ""},
      {"nDonationP2S", 1128, 8, ""},
      {"nReserved7", 1136, 8, ""},
      {"nReserved8", 1144, 8, ""},
      {"nSpeed", 1152, 4, ""},
      {"nSpeedP2S", 1156, 4, ""},
      {"nSpeedP2P", 1160, 4, ""},
      {"bIsOriginUsable", 1164, 1, ""},
      {"fHashPercent", 1165, 4, ""},
      {"IsCreatingFile", 1169, 4, ""},
      {"reserved", 1173, 256, ""},
      {"(after the layout)", 1429, 1500 - 1429, ""},
  };
  ExpectLaidOut(block, table);
  // Before any query: paused, every number 0, no file name.
  EXPECT_EQ(info.stat(), 2);
  EXPECT_EQ(info.szFilename(), "");
  EXPECT_EQ(info.nTotalSize(), 0);
  EXPECT_EQ(info.nTotalDownload(), 0);
  EXPECT_EQ(info.fPercent(), 0.0f);
  EXPECT_EQ(info.nSpeed(), 0);
}

// Each accessor's write form puts the value's wire bytes at the field's offset, and the read form
// gives the value back.
TEST(TaskInfoBlockTest, AccessorsEncodeAtTheFieldOffsets) {
  struct Case {
    const char* name;
    std::size_t offset;
    std::string bytes;  // what the write leaves at the offset
    std::function<bool(TaskInfoBlock&)> write;
    std::function<bool(const TaskInfoBlock&)> read_back;
  };
  // `bytes` is the value's little-endian image. For example, 1 << 32 puts 01 in the fifth byte of
  // nTotalSize, and 1024 (0x400) puts 04 in the second byte of nSpeed.
  const std::vector<Case> cases = {
      {"stat", 0, std::string("\x04\0\0\0", 4), [](TaskInfoBlock& b) { return b.stat(4); },
       [](const TaskInfoBlock& b) { return b.stat() == 4; }},
      {"fail_code", 4, "\xFF\xFF\xFF\xFF", [](TaskInfoBlock& b) { return b.fail_code(-1); },
       [](const TaskInfoBlock& b) { return b.fail_code() == -1; }},
      {"szFilename", 8, U16("曲.mp3"), [](TaskInfoBlock& b) { return b.szFilename(Gbk("曲.mp3")); },
       [](const TaskInfoBlock& b) { return b.szFilename() == Gbk("曲.mp3"); }},
      {"nTotalSize", 1048, std::string("\x00\x00\x00\x00\x01\x00\x00\x00", 8),
       [](TaskInfoBlock& b) { return b.nTotalSize(std::int64_t{1} << 32); },
       [](const TaskInfoBlock& b) { return b.nTotalSize() == std::int64_t{1} << 32; }},
      {"nTotalDownload", 1056, std::string("\x01\x02\0\0\0\0\0\0", 8),
       [](TaskInfoBlock& b) { return b.nTotalDownload(0x0201); },
       [](const TaskInfoBlock& b) { return b.nTotalDownload() == 0x0201; }},
      {"fPercent", 1064, std::string("\0\0\0\x3F", 4), [](TaskInfoBlock& b) { return b.fPercent(0.5f); },
       [](const TaskInfoBlock& b) { return b.fPercent() == 0.5f; }},
      {"nSrcTotal", 1072, std::string("\x03\0\0\0", 4), [](TaskInfoBlock& b) { return b.nSrcTotal(3); },
       [](const TaskInfoBlock& b) { return b.nSrcTotal() == 3; }},
      {"nSrcUsing", 1076, std::string("\x02\0\0\0", 4), [](TaskInfoBlock& b) { return b.nSrcUsing(2); },
       [](const TaskInfoBlock& b) { return b.nSrcUsing() == 2; }},
      {"nDonationP2P", 1104, std::string("\x07\0\0\0\0\0\0\0", 8),
       [](TaskInfoBlock& b) { return b.nDonationP2P(7); },
       [](const TaskInfoBlock& b) { return b.nDonationP2P() == 7; }},
      {"nDonationOrgin", 1120, std::string("\x08\0\0\0\0\0\0\0", 8),
       [](TaskInfoBlock& b) { return b.nDonationOrgin(8); },
       [](const TaskInfoBlock& b) { return b.nDonationOrgin() == 8; }},
      {"nDonationP2S", 1128, std::string("\x09\0\0\0\0\0\0\0", 8),
       [](TaskInfoBlock& b) { return b.nDonationP2S(9); },
       [](const TaskInfoBlock& b) { return b.nDonationP2S() == 9; }},
      {"nSpeed", 1152, std::string("\x00\x04\0\0", 4), [](TaskInfoBlock& b) { return b.nSpeed(1024); },
       [](const TaskInfoBlock& b) { return b.nSpeed() == 1024; }},
      {"nSpeedP2S", 1156, std::string("\x05\0\0\0", 4), [](TaskInfoBlock& b) { return b.nSpeedP2S(5); },
       [](const TaskInfoBlock& b) { return b.nSpeedP2S() == 5; }},
      {"nSpeedP2P", 1160, std::string("\x06\0\0\0", 4), [](TaskInfoBlock& b) { return b.nSpeedP2P(6); },
       [](const TaskInfoBlock& b) { return b.nSpeedP2P() == 6; }},
      {"bIsOriginUsable", 1164, "\x01", [](TaskInfoBlock& b) { return b.bIsOriginUsable(true); },
       [](const TaskInfoBlock& b) { return b.bIsOriginUsable(); }},
      {"IsCreatingFile", 1169, std::string("\x01\0\0\0", 4),
       [](TaskInfoBlock& b) { return b.IsCreatingFile(1); },
       [](const TaskInfoBlock& b) { return b.IsCreatingFile() == 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaskInfoBlock info;
    void* block = info.Build();
    ASSERT_NE(block, nullptr);
    // The expectation is the fresh block's own bytes with only the field's range replaced, so a
    // write that spills into a neighbouring field fails.
    std::string expected = Bytes(block, 0, 1500);
    // A text case replaces only its units and terminator, and the rest of its field is expected to
    // stay zero.
    expected.replace(c.offset, c.bytes.size(), c.bytes);
    ASSERT_TRUE(c.write(info));
    EXPECT_EQ(Bytes(block, 0, 1500), expected) << "only the field's own bytes change";
    EXPECT_TRUE(c.read_back(info));
  }
}

// Values the engine writes are read back as the engine meant them, including odd offsets and bytes
// that the write forms would never leave.
TEST(TaskInfoBlockTest, ReadsDecodeWhatTheEngineWrote) {
  TaskInfoBlock info;
  // Bytes are written straight into the block, as the engine would write them, without going
  // through the write forms.
  auto* block = static_cast<unsigned char*>(info.Build());
  ASSERT_NE(block, nullptr);
  // Little-endian with a top byte of 7F, this is the largest int64.
  const unsigned char size[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  std::memcpy(block + 1048, size, 8);
  block[1164] = 0x80;  // any non-zero byte is true
  // With only the sign bit set, the 32-bit read must give INT32_MIN rather than a positive value.
  const unsigned char creating[4] = {0x00, 0x00, 0x00, 0x80};
  std::memcpy(block + 1169, creating, 4);
  // A file name that fills its field: read up to the end of the field and no further.
  for (int i = 0; i < 520; i += 2) {
    block[8 + i] = 'z';
    block[8 + i + 1] = 0;
  }
  // A read that ran past the field would pick up this 'X'. Utf16FieldText stops at the field's
  // end, so the read gives exactly 260 'z'.
  block[528] = 'X';  // szReserved0, right after it
  EXPECT_EQ(info.nTotalSize(), INT64_MAX);
  EXPECT_TRUE(info.bIsOriginUsable());
  EXPECT_EQ(info.IsCreatingFile(), INT32_MIN);
  EXPECT_EQ(info.szFilename(), std::string(260, 'z'));
}

// After a long URL, a short write must clear what the long one left behind. WriteUtf16Field zeroes
// the field past the new text, and an empty text clears the whole field.
TEST(TaskRecordsTest, TextWritesReplaceTheWholeField) {
  TaskParamBlock params;
  ASSERT_NE(params.Build("http://m.example/long-name.mp3"), nullptr);
  EXPECT_TRUE(params.szTaskUrl("x"));
  EXPECT_EQ(params.szTaskUrl(), "x");
  EXPECT_TRUE(params.szTaskUrl(""));
  EXPECT_EQ(params.szTaskUrl(), "");
  EXPECT_EQ(Bytes(params.BlockAddress(), 4, 4168), std::string(4168, '\0'));
  // A boolean written false reads false whatever the field held.
  std::memset(static_cast<char*>(params.BlockAddress()) + 18368, 0x01, 4);
  // Writing false must clear all four bytes, because a flag reads true when any byte of its field
  // is non-zero.
  EXPECT_TRUE(params.IsResume(false));
  EXPECT_FALSE(params.IsResume());
}

TEST(TaskRecordsTest, WithoutABlockReadsAreEmptyAndWritesRefused) {
  TaskParamBlock params;
  TaskInfoBlock info;
  // The same checks run in three states with no block: never built, released, and destroyed. Reads
  // give 0, false or "", and writes return false.
  const auto check_empty = [&] {
    EXPECT_EQ(params.BlockAddress(), nullptr);
    EXPECT_EQ(info.BlockAddress(), nullptr);
    EXPECT_EQ(params.szTaskUrl(), "");
    EXPECT_FALSE(params.IsResume());
    EXPECT_FALSE(params.szFilename("a"));
    EXPECT_FALSE(params.IsResume(true));
    EXPECT_EQ(info.stat(), 0);
    EXPECT_EQ(info.nTotalSize(), 0);
    EXPECT_EQ(info.fPercent(), 0.0f);
    EXPECT_EQ(info.szFilename(), "");
    EXPECT_FALSE(info.stat(4));
  };
  {
    SCOPED_TRACE("before the first Build");
    check_empty();
  }
  ASSERT_NE(params.Build("u", {}, {}, "f", "d"), nullptr);
  ASSERT_NE(info.Build(), nullptr);
  // Release alone must leave both objects without a block. Destroy is then called on objects that
  // already have none, and must leave them that way.
  params.Release();
  info.Release();
  {
    SCOPED_TRACE("after Release");
    check_empty();
  }
  params.Destroy();
  info.Destroy();
  {
    SCOPED_TRACE("after Destroy");
    check_empty();
  }
}

TEST(TaskRecordsTest, CodePageConversions) {
  struct Case {
    const char* what;
    std::string text;  // code page 936
    std::string utf16;
  };
  // Each case checks both directions. The reverse conversion is compared with the text only up to
  // its first zero byte, because that is where AnsiToUtf16 stops.
  const Case cases[] = {
      {"empty: no terminator", "", ""},
      {"ASCII", "ab", std::string("a\0b\0\0\0", 6)},
      {"double-byte", Gbk("舞曲"), std::string("\x1E\x82\xF2\x66\0\0", 6)},
      {"ends at its first zero byte", std::string("a\0b", 3), std::string("a\0\0\0", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(GbkToUtf16(c.text), c.utf16);
    // AnsiToUtf16 given the code page explicitly must match GbkToUtf16.
    EXPECT_EQ(AnsiToUtf16(c.text, kCodePageGbk), c.utf16);
    EXPECT_EQ(Utf16ToAnsi(c.utf16, kCodePageGbk), c.text.substr(0, c.text.find('\0')));
  }
  // Reading stops at the first zero unit, and at the end of the bytes even without one.
  EXPECT_EQ(Utf16ToAnsi(std::string("a\0b\0\0\0c\0", 8), kCodePageGbk), "ab");
  // Three bytes hold one whole unit plus an odd byte that does not count.
  EXPECT_EQ(Utf16ToAnsi(std::string("a\0b", 3), kCodePageGbk), "a");
  // A leading zero unit means an empty text.
  EXPECT_EQ(Utf16ToAnsi(std::string("\0\0a\0", 4), kCodePageGbk), "");
}

// A stand-in that keeps the image XL_DelTempFile was given.
class ImageEngine : public FakeEngine {
 public:
  // Keeps the 26564 bytes of the laid-out parameter record and returns 42, so the test can see
  // DeleteEngineTempFile pass the engine's result through.
  std::int32_t XL_DelTempFile(const void* image) override {
    image_ = Bytes(image, 0, 26564);
    return 42;
  }
  std::string image_;
};

TEST(DeleteEngineTempFileTest, MakesTheImageWithTextsCutToTheirFields) {
  struct Case {
    const char* what;
    std::string directory;
    std::string file_name;
  };
  std::string long_name;
  for (int i = 0; i < 300; ++i) long_name += Gbk("曲");
  const Case cases[] = {
      {"ordinary", Gbk("/home/dj/DJ舞曲/"), Gbk("舞曲.mp3")},
      {"empty name", "/home/dj/", ""},
      {"empty directory", "", "a.mp3"},
      {"name and directory longer than their fields", std::string("/") + std::string(400, 'd'), long_name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageEngine engine;
    EXPECT_EQ(DeleteEngineTempFile(engine, c.directory, c.file_name), 42);
    const std::string& image = engine.image_;
    ASSERT_EQ(image.size(), 26564u);
    // The expected image is zero everywhere except nReserved1 = 5 at 18360, byte 18372 = 1, and
    // the two texts. IsResume at 18368 stays 0.
    std::string expected(26564, '\0');
    expected[18360] = 5;
    expected[18372] = 1;
    // Padded keeps a short text's terminator. The 300-character name (600 bytes) and the
    // 401-character directory are both cut to 260 units with no terminator.
    expected.replace(16532, 520, Padded(GbkToUtf16(c.file_name), 520).substr(0, 520));
    expected.replace(17572, 520, Padded(GbkToUtf16(c.directory), 520).substr(0, 520));
    EXPECT_EQ(image, expected);
    EXPECT_EQ(Bytes(image.data(), 18360, 4), std::string("\x05\0\0\0", 4));
    EXPECT_EQ(Bytes(image.data(), 18368, 4), std::string(4, '\0'));
    EXPECT_EQ(Bytes(image.data(), 18372, 4), std::string("\x01\0\0\0", 4));
  }
}

TEST(EngineCallsTest, TheEngineNeverReceivesANullRecord) {
  FakeEngine engine;
  TaskParamBlock params;
  TaskInfoBlock info;
  // With no block built, both calls give 0 and the fake engine records no call at all.
  EXPECT_EQ(CreateEngineTask(engine, params), 0u);
  EXPECT_EQ(QueryEngineTask(engine, 1, info), 0);
  EXPECT_TRUE(engine.Calls().empty());

  params.Build("http://m.example/a.mp3", {}, {}, "a.mp3", "/d/");
  info.Build();
  // After Build, the fake engine is expected to hand out handle 1 and to fill the info record's
  // file name from the task.
  const TaskHandle handle = CreateEngineTask(engine, params);
  EXPECT_EQ(handle, 1u);
  EXPECT_EQ(QueryEngineTask(engine, handle, info), 1);
  EXPECT_EQ(info.szFilename(), "a.mp3");
  // NullBlocks counts null records the fake engine received, and none may reach it.
  EXPECT_EQ(engine.NullBlocks(), 0);
}

}  // namespace
}  // namespace morvalin
