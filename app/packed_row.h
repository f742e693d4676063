#pragma once
// The texts of one list row in one allocation: each cell as a 32-bit little-endian length followed
// by its bytes, the cells in column order. A row of a few short texts then costs one small block
// rather than one string object (and often a block) per cell, which is what lets a list hold tens of
// thousands of rows in a few megabytes.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace morvalin {

class PackedRow {
 public:
  // A row of `columns` cells, `first` in the first and the others empty.
  PackedRow(std::size_t columns, std::string_view first);
  // A row of `columns` cells holding `cells` in order (those past `columns` left out, the missing
  // ones empty), in a block of just its size: a row made whole is seldom written again.
  PackedRow(std::size_t columns, std::span<const std::string_view> cells);

  // The text of `column`; "" for a column the row does not have.
  std::string_view Cell(std::size_t column) const;
  // Sets `column` to `text`; false, changing nothing, when it held that text already (or the row has
  // no such column).
  bool SetCell(std::size_t column, std::string_view text);

 private:
  // Where the length of `column` starts; npos when the row has no such column.
  std::size_t Find(std::size_t column) const;

  std::string bytes_;
};

}  // namespace morvalin
