/*
 * Tests for the record field helpers. Utf16FieldText reads a text up to its first zero UTF-16 unit
 * or the field's end. WriteUtf16Field cuts a text to whole units and clears the rest of the field,
 * and Utf16CutLength must predict how much of the text reading the field back returns. FieldBytes
 * keeps a field within its record, and FlagIsSet reads a flag field.
 */
#include "engine_api/record_fields.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace morvalin::layout {
namespace {

// Cases are written as std::string with explicit lengths, since a plain literal would stop at its
// first zero byte.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
std::string Text(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// U+1F600 as a UTF-16LE surrogate pair.
const std::string kPair("\x3D\xD8\x00\xDE", 4);

TEST(Utf16FieldTextTest, StopsAtTheFirstZeroUnitOrTheFieldsEnd) {
  struct Case {
    const char* what;
    std::string field;
    std::string text;
  };
  // Reading goes unit by unit, not byte by byte. For 00 61 00 00, the first unit is 0x6100, which
  // is not zero, so the text is the first 2 bytes.
  const std::vector<Case> cases = {
      {"empty field", "", ""},
      {"terminated", std::string("a\0b\0\0\0c\0", 8), std::string("a\0b\0", 4)},
      {"zero first unit", std::string("\0\0a\0", 4), ""},
      {"a zero byte inside a unit is no end", std::string("\0a\0\0", 4), std::string("\0a", 2)},
      {"full field without a zero unit", std::string("a\0b\0", 4), std::string("a\0b\0", 4)},
      {"odd last byte is no unit", std::string("a\0b", 3), std::string("a\0", 2)},
      {"one byte", "a", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The field alone on the heap, so that a read past its end would be caught by the sanitizers.
    const std::vector<std::uint8_t> field = Bytes(c.field);
    EXPECT_EQ(Text(Utf16FieldText(field)), c.text);
  }
}

TEST(Utf16FieldTextTest, NeverReachesIntoTheNextField) {
  const std::string record("a\0b\0c\0\0\0", 8);
  const std::vector<std::uint8_t> bytes = Bytes(record);
  // The span keeps only the first 4 bytes, so the zero unit at byte 6 lies outside it. The read
  // must end at the span's end and not return a\0b\0c\0.
  EXPECT_EQ(Text(Utf16FieldText(std::span(bytes).first(4))), std::string("a\0b\0", 4));
}

TEST(WriteUtf16FieldTest, CutsToTheFieldAndClearsTheRest) {
  struct Case {
    const char* what;
    std::string units;
    std::size_t width;
    Utf16Cut cut;
    std::string field;
  };
  const std::string abc("a\0b\0c\0", 6);
  const std::string a_pair = std::string("a\0", 2) + kPair;
  // With width 4 and kKeepZeroUnit, abc leaves room for one unit plus the zero unit, giving
  // a\0\0\0. With width 4 and the pair, 'a' plus the high surrogate would fit, but the pair would
  // be split, so only 'a' is kept.
  const std::vector<Case> cases = {
      {"short text, rest cleared", std::string("a\0", 2), 6, Utf16Cut::kToField,
       std::string("a\0\0\0\0\0", 6)},
      {"exact fit fills the field", std::string("a\0b\0", 4), 4, Utf16Cut::kToField,
       std::string("a\0b\0", 4)},
      {"too long: cut at the end", abc, 4, Utf16Cut::kToField, std::string("a\0b\0", 4)},
      {"too long: a zero unit kept", abc, 4, Utf16Cut::kKeepZeroUnit, std::string("a\0\0\0", 4)},
      {"exact fit: a zero unit kept", std::string("a\0b\0", 4), 4, Utf16Cut::kKeepZeroUnit,
       std::string("a\0\0\0", 4)},
      {"short text with a zero unit kept", std::string("a\0", 2), 4, Utf16Cut::kKeepZeroUnit,
       std::string("a\0\0\0", 4)},
      {"half a surrogate pair is not kept", a_pair, 4, Utf16Cut::kToField, std::string("a\0\0\0", 4)},
      {"a whole surrogate pair is", a_pair, 6, Utf16Cut::kToField, a_pair},
      {"odd field width: whole units only", abc, 5, Utf16Cut::kToField, std::string("a\0b\0\0", 5)},
      {"odd text length: the half unit dropped", std::string("a\0b", 3), 4, Utf16Cut::kToField,
       std::string("a\0\0\0", 4)},
      {"empty text clears the field", "", 4, Utf16Cut::kToField, std::string(4, '\0')},
      {"one-unit field keeping a zero unit", abc, 2, Utf16Cut::kKeepZeroUnit, std::string(2, '\0')},
      {"one-byte field", abc, 1, Utf16Cut::kToField, std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A field that held something else before, so that what is not cleared shows.
    std::vector<std::uint8_t> field(c.width, 0xCC);
    WriteUtf16Field(field, Bytes(c.units), c.cut);
    EXPECT_EQ(Text(field), c.field);
    // This ties the two functions together: the predicted length must equal what Utf16FieldText
    // reads back. An exact fit under kToField has no zero unit, and the read stops at the field's
    // end instead.
    EXPECT_EQ(Utf16CutLength(Bytes(c.units), c.width, c.cut), Text(Utf16FieldText(field)).size());
  }
}

TEST(FieldBytesTest, GivesNothingOfAFieldTheRecordCannotHold) {
  const std::vector<std::uint8_t> record(10, 7);
  EXPECT_EQ(FieldBytes(record, Field{"inside", 6, 4}).size(), 4u);
  EXPECT_TRUE(FieldBytes(record, Field{"overlaps the end", 8, 4}).empty());
  EXPECT_TRUE(FieldBytes(record, Field{"after the end", 12, 2}).empty());
  // An offset of SIZE_MAX plus a width of 2 would wrap around if added, and it must still give
  // nothing.
  EXPECT_TRUE(FieldBytes(record, Field{"offset overflows", SIZE_MAX, 2}).empty());
}

TEST(FlagIsSetTest, AnyNonZeroByteOfTheFieldSetsIt) {
  EXPECT_FALSE(FlagIsSet(Bytes(std::string(4, '\0'))));
  EXPECT_TRUE(FlagIsSet(Bytes(std::string("\0\0\0\x01", 4))));
  EXPECT_TRUE(FlagIsSet(Bytes(std::string("\x01", 1))));
  // An empty field has no byte to set, so the flag reads as clear.
  EXPECT_FALSE(FlagIsSet({}));
}

}  // namespace
}  // namespace morvalin::layout
