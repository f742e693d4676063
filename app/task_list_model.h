#pragma once
// The rows of one task list as a Qt table model: the texts in code page 936 as the task logic writes
// them, converted to QString only when the view asks for a cell it paints, and the state image index
// per row. A row costs its texts and one byte, never a widget item, so the lists hold tens of
// thousands of rows cheaply.
//
// Writing a cell or an image with the value it already holds changes nothing and tells the view
// nothing, so a poll that rewrites every row repaints only the rows whose values moved. The changes
// to one row are told to the view at once, as one range: when another row is written, when rows are
// added or removed, and otherwise from the event loop (the poll lets events run after each row).
// Rows appended are told to the view together, from the event loop, so that restoring tens of
// thousands of rows costs the view one insertion, not one per row. Until then the view does not show
// them (they are always the last rows); the task logic sees every row at once.
//
// UI thread only.
#include <QAbstractTableModel>
#include <QIcon>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/packed_row.h"
#include "app/state_images.h"

namespace morvalin {

struct ListColumn {
  const char* title;  // UTF-8
  int width;          // pixels
  Qt::Alignment alignment;
};

class TaskListModel : public QAbstractTableModel {
 public:
  explicit TaskListModel(std::vector<ListColumn> columns, QObject* parent = nullptr);

  const std::vector<ListColumn>& Columns() const { return columns_; }

  // The rows as the task logic sees them; a row or column out of range reads "" or no image and is
  // not written.
  int RowCount() const { return static_cast<int>(texts_.size()); }
  int AppendRow(std::string_view first_column);
  int AppendFullRow(std::span<const std::string_view> cells, int image);
  void ReserveRows(int rows);
  void RemoveRow(int row);
  void RemoveAllRows();
  std::string CellText(int row, int column) const;
  void SetCellText(int row, int column, std::string_view text);
  int StateImage(int row) const;
  void SetStateImage(int row, int image);

  // QAbstractItemModel
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  static signed char ImageIndex(int image);
  bool Valid(int row, int column) const;
  void MarkChanged(int row, int column);
  // Tells the view, from the event loop, about the row changed last and the rows appended.
  void PostFlush();
  void FlushChanges();
  void FlushAppendedRows();
  void FlushChangedRow();

  std::vector<ListColumn> columns_;
  std::vector<PackedRow> texts_;
  std::vector<signed char> images_;  // per row; kNoIcon when none was set
  // The rows the view knows of: always the first ones, the rest having been appended since.
  int shown_rows_ = 0;
  std::array<QIcon, kStateImageCount> icons_;

  // The one row whose changes the view has not been told yet (-1: none), and their column range.
  int changed_row_ = -1;
  int changed_first_ = 0;
  int changed_last_ = 0;
  bool flush_posted_ = false;
};

}  // namespace morvalin
