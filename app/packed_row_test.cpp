/*
 * Tests PackedRow only through Cell and SetCell. Each case builds a row, writes cells one after
 * another, and checks every column against an expected vector kept beside it. The cases cover
 * empty, grown, shrunk and embedded-zero texts, as well as columns the row does not have.
 */
#include "app/packed_row.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvalin {
namespace {

// Copies each view into a std::string, so the result stays valid whatever later SetCell calls do
// to the row's bytes.
std::vector<std::string> Cells(const PackedRow& row, std::size_t columns) {
  std::vector<std::string> cells;
  for (std::size_t i = 0; i < columns; ++i) cells.emplace_back(row.Cell(i));
  return cells;
}

TEST(PackedRowTest, EachCellKeepsItsOwnTextWhateverItsNeighboursBecome) {
  PackedRow row(4, "first.mp3");
  EXPECT_EQ(Cells(row, 4), (std::vector<std::string>{"first.mp3", "", "", ""}));
  struct Step {
    std::size_t column;
    std::string text;
    bool changed;
  };
  const Step steps[] = {
      {2, "sitea.example", true},
      {2, "sitea.example", false},        // the same text again
      {1, std::string("a\0b", 3), true},  // bytes, not C strings
      {0, "a much longer first text.mp3", true},
      {2, "", true},                              // shorter, down to nothing
      {3, "/home/dj/DJ\xce\xe8\xc7\xfa/", true},  // code page 936 bytes
      {0, "", true},
      {4, "no such column", false},
  };
  // Mirrors what the row should hold after each step; SetCell's return is checked separately.
  std::vector<std::string> expected = {"first.mp3", "", "", ""};
  for (const Step& step : steps) {
    EXPECT_EQ(row.SetCell(step.column, step.text), step.changed) << step.column << " " << step.text;
    // Only columns 0 to 3 are mirrored; the column 4 step must return false and leave all four
    // cells as they were.
    if (step.column < expected.size()) expected[step.column] = step.text;
    EXPECT_EQ(Cells(row, 4), expected);
  }
  // A column past the row's count, whether 4 or 100, reads as "" rather than failing.
  EXPECT_EQ(row.Cell(4), "");
  EXPECT_EQ(row.Cell(100), "");
}

// A row made whole holds the given cells in its columns, the missing ones empty and those past its
// columns left out, and is written afterwards like any other row.
TEST(PackedRowTest, ARowMadeWholeHoldsItsCellsAndCanBeWrittenLater) {
  using Texts = std::vector<std::string>;
  struct Case {
    std::vector<std::string_view> cells;
    Texts expected;
  };
  const Case cases[] = {
      {{"a.mp3", "2016", "sitea.example", "/music/"}, {"a.mp3", "2016", "sitea.example", "/music/"}},
      {{"a.mp3", "", std::string_view("x\0y", 3)}, {"a.mp3", "", std::string("x\0y", 3), ""}},
      {{}, {"", "", "", ""}},
      {{"1", "2", "3", "4", "past the columns"}, {"1", "2", "3", "4"}},
  };
  for (const Case& c : cases) {
    PackedRow row(4, std::span<const std::string_view>(c.cells));
    EXPECT_EQ(Cells(row, 4), c.expected);
    EXPECT_EQ(row.Cell(4), "");
    Texts expected = c.expected;
    // Column 1 grows past the block the whole row was sized for, so the row must still take a
    // longer text after being made whole.
    expected[1] = "a text longer than the row was made for";
    EXPECT_TRUE(row.SetCell(1, expected[1]));
    expected[3] = "";
    // The return is left unchecked: for the empty case, and for the three-cell case, column 3
    // already holds "" and SetCell returns false.
    row.SetCell(3, "");
    EXPECT_EQ(Cells(row, 4), expected);
  }
  const std::vector<std::string_view> cells = {"x"};
  // The one cell given lies past zero columns and is dropped, so nothing is readable or writable.
  PackedRow none(0, std::span<const std::string_view>(cells));
  EXPECT_EQ(none.Cell(0), "");
  EXPECT_FALSE(none.SetCell(0, "x"));
}

TEST(PackedRowTest, ARowWithoutColumnsHoldsNothing) {
  // With zero columns, `first` is dropped too.
  PackedRow row(0, "ignored");
  EXPECT_EQ(row.Cell(0), "");
  EXPECT_FALSE(row.SetCell(0, "x"));
}

}  // namespace
}  // namespace morvalin
