/*
 * Checks the code-page conversions two ways: fixed inputs with known outputs, and mixed or
 * malformed inputs whose result must equal AppendConvertedByIconv, which sends the whole text
 * through iconv. The second way converts to each code page in kPages, through ConvertCodePage and
 * by appending after existing text, and puts each byte value alone, between ASCII and after lead
 * bytes. A long text makes the output cross the 4096-byte buffer of the iconv loop.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvalin {
namespace {

struct ConvertCase {
  const char* name;
  std::string input;
  CodePage from;
  CodePage to;
  std::string expected;
};

// gtest prints a parameter through a PrintTo found beside its type, so a failure shows the case
// name rather than raw bytes.
void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.name; }

class ConvertCodePageTest : public testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertCodePageTest, Converts) {
  const ConvertCase& c = GetParam();
  EXPECT_EQ(ConvertCodePage(c.input, c.from, c.to), c.expected);
}

// The last argument makes each case's name the test name, so names must be unique and use only
// letters, digits and underscores. The truncated-pair case ends on a lead byte with nothing after
// it: iconv stops with EINVAL and the byte becomes one question mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertCodePageTest,
    testing::Values(
        ConvertCase{"Empty", "", kCodePageUtf8, kCodePageGbk, ""},
        ConvertCase{"AsciiUnchanged", "abc 123", kCodePageUtf8, kCodePageGbk, "abc 123"},
        ConvertCase{"ChineseToGbk", "\xE4\xB8\xAD", kCodePageUtf8, kCodePageGbk, "\xD6\xD0"},
        ConvertCase{"GbkToUtf8", "\xD6\xD0", kCodePageGbk, kCodePageUtf8, "\xE4\xB8\xAD"},
        ConvertCase{"FullWidthSpace", "\xE3\x80\x80", kCodePageUtf8, kCodePageGbk, "\xA1\xA1"},
        ConvertCase{"EmDash", "\xE2\x80\x94", kCodePageUtf8, kCodePageGbk, "\xA1\xAA"},
        // A character code page 936 lacks (an emoji) becomes "?", the rest survives.
        ConvertCase{"MissingCharBecomesQuestionMark",
                    "a\xF0\x9F\x8E\xB5"
                    "b",
                    kCodePageUtf8, kCodePageGbk, "a?b"},
        ConvertCase{"InvalidUtf8Byte",
                    "a\xFF"
                    "b",
                    kCodePageUtf8, kCodePageGbk, "a?b"},
        ConvertCase{"TruncatedGbkPair", "a\xD6", kCodePageGbk, kCodePageUtf8, "a?"},
        ConvertCase{"GbkToUtf16", "A\xD6\xD0", kCodePageGbk, kCodePageUtf16Le, std::string("A\0\x2D\x4E", 4)},
        ConvertCase{"Utf16ToGbk", std::string("A\0\x2D\x4E", 4), kCodePageUtf16Le, kCodePageGbk, "A\xD6\xD0"},
        ConvertCase{"Utf16LoneSurrogate",
                    std::string("\x00\xD8"
                                "A\0",
                                4),
                    kCodePageUtf16Le, kCodePageUtf8, "?A"}),
    [](const testing::TestParamInfo<ConvertCase>& info) { return info.param.name; });

// 5000 repeats of four bytes make 20000 bytes of input, far more than the 4096-byte buffer holds,
// so iconv stops with E2BIG several times and resumes where it left off.
TEST(ConvertCodePage, LongTextCrossesBufferBoundaries) {
  std::string utf8;
  for (int i = 0; i < 5000; ++i)
    utf8 +=
        "\xE4\xB8\xAD"
        "x";
  std::string gbk = Utf8ToGbk(utf8);
  ASSERT_EQ(gbk.size(), 5000u * 3);
  EXPECT_EQ(GbkToUtf8(gbk), utf8);
}

// The reference result: every character through iconv, none copied as ASCII.
std::string ByIconv(std::string_view text, CodePage from, CodePage to) {
  std::string out;
  AppendConvertedByIconv(out, text, from, to);
  return out;
}

// Writes each 16-bit unit low byte first; a hex escape in a u"" literal gives the unit as written,
// so the surrogate cases can hold lone halves.
std::string Utf16(std::u16string_view units) {
  std::string bytes;
  for (char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// The code pages the conversion knows; the mixed tests convert to each, the byte-by-byte test from
// and to each.
constexpr CodePage kPages[] = {kCodePageGbk, kCodePageUtf8, kCodePageUtf16Le};

// ASCII is copied by the conversion itself and the rest goes through iconv; wherever the two meet,
// and whatever is wrong with the input, the result must be the one iconv gives for the whole text.
struct MixedCase {
  const char* name;
  std::string input;
  CodePage from;
};

void PrintTo(const MixedCase& c, std::ostream* os) { *os << c.name; }

class MixedTextTest : public testing::TestWithParam<MixedCase> {};

TEST_P(MixedTextTest, EqualsTheWholeTextThroughIconv) {
  const MixedCase& c = GetParam();
  for (CodePage to : kPages) {
    SCOPED_TRACE(testing::Message() << "to " << static_cast<int>(to));
    // For each target the reference is iconv over the whole text, and both entry points must equal
    // it.
    const std::string expected = ByIconv(c.input, c.from, to);
    EXPECT_EQ(ConvertCodePage(c.input, c.from, to), expected);
    // Appending after "prefix" checks that AppendConverted keeps what the buffer holds and writes
    // its ASCII copies at the end.
    std::string appended = "prefix";
    AppendConverted(appended, c.input, c.from, to);
    EXPECT_EQ(appended, "prefix" + expected);
  }
}

// The inputs put ASCII right beside non-ASCII runs, cut sequences, stray bytes, zero bytes, lone
// surrogates, units with a nonzero high byte and odd lengths: the places where copying ASCII runs
// and one iconv call over the rest could part from whole-text iconv.
INSTANTIATE_TEST_SUITE_P(
    Cases, MixedTextTest,
    testing::Values(MixedCase{"Utf8AsciiOnly", "http://sited.example/a b?c=1&d=%20", kCodePageUtf8},
                    MixedCase{"Utf8Mixed", "\xE5\xA4\x9C\xE5\xBA\x97 Vol.12.mp3", kCodePageUtf8},
                    MixedCase{"Utf8DateRuns",
                              "2016\xE5\xB9\xB4"
                              "5\xE6\x9C\x88"
                              "12\xE6\x97\xA5"
                              "7",
                              kCodePageUtf8},
                    MixedCase{"Utf8MissingInGbkBetweenAscii",
                              "a\xF0\x9F\x8E\xB5"
                              "b\xE4\xB8\xAD"
                              "c",
                              kCodePageUtf8},
                    MixedCase{"Utf8CutSequenceBeforeAscii",
                              "a\xE4\xB8"
                              "b\xE4"
                              "c",
                              kCodePageUtf8},
                    MixedCase{"Utf8CutSequenceAtEnd", "ab\xE4\xB8", kCodePageUtf8},
                    MixedCase{"Utf8StrayBytes",
                              "\x80"
                              "a\xBF\xFF"
                              "b\xC0\x80\xED\xA0\x80"
                              "c\xF8\x88\x80",
                              kCodePageUtf8},
                    MixedCase{"Utf8ZeroBytes", std::string("a\0\xE4\xB8\xAD\0", 6), kCodePageUtf8},
                    MixedCase{"GbkMixed", "\xD2\xB9\xB5\xEA Vol.7.mp3", kCodePageGbk},
                    // A lead byte takes the next byte as its second, also one below 0x80: 0x81 0x40 is one
                    // character, 0x81 0x20 a bad pair replaced whole.
                    MixedCase{"GbkSecondByteBelow80",
                              "a\x81\x40"
                              "b\x81\x20"
                              "c\xD6"
                              "d",
                              kCodePageGbk},
                    MixedCase{"GbkSingleBytesAbove7F",
                              "a\x80"
                              "b\xFF"
                              "c\xD6\xD0\x80",
                              kCodePageGbk},
                    MixedCase{"GbkLeadByteAtEnd", "abc\xD6", kCodePageGbk},
                    MixedCase{"Utf16Mixed", Utf16(u"A\u4E2D b\u6587."), kCodePageUtf16Le},
                    MixedCase{"Utf16SurrogatesBesideAscii",
                              Utf16(u"a\xD83C\xDFB5"
                                    "b\xD83C"
                                    "c\xDFB5"
                                    "d\xD83C"),
                              kCodePageUtf16Le},
                    MixedCase{"Utf16HighByteNotZero",
                              Utf16(u"a\x0141\x0100"
                                    "b"),
                              kCodePageUtf16Le},
                    MixedCase{"Utf16OddLength", Utf16(u"ab\x4E2D") + "c", kCodePageUtf16Le},
                    MixedCase{"Utf16OddLengthAfterAscii", Utf16(u"ab") + "c", kCodePageUtf16Le}),
    [](const testing::TestParamInfo<MixedCase>& info) { return info.param.name; });

// Every byte value (every unit with a low byte of any value, in UTF-16LE) alone and between ASCII
// characters, and before the second byte of a pair, in each source code page.
TEST(ConvertCodePage, EveryByteBesideAsciiEqualsIconv) {
  for (CodePage from : kPages) {
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      std::vector<std::string> inputs;
      // UTF-16LE: the byte as a unit's low byte alone and between ASCII units, as the high byte of
      // a unit after an ASCII unit with a lone last byte behind it, and as a lone byte.
      if (from == kCodePageUtf16Le) {
        inputs = {std::string{c, '\0'}, std::string{'a', '\0', c, '\0', 'b', '\0'},
                  std::string{'a', '\0', '\0', c, 'b'}, std::string{c}};
      } else {
        // Other pages: the byte alone, between ASCII, before an ASCII letter and a 0xD0 that takes
        // 'z' as its second byte in code page 936, after two bytes of a cut three-byte UTF-8
        // start, and after a 936 lead byte.
        inputs = {std::string{c}, std::string{'a', c, 'b'}, std::string{c, 'A', '\xD0', 'z'},
                  std::string{'\xE4', '\xB8', c, '.'}, std::string{'\xD6', c, c}};
      }
      for (const std::string& input : inputs) {
        for (CodePage to : kPages) {
          ASSERT_EQ(ConvertCodePage(input, from, to), ByIconv(input, from, to))
              << "byte " << b << " from " << static_cast<int>(from) << " to " << static_cast<int>(to);
        }
      }
    }
  }
}

}  // namespace
}  // namespace morvalin
