/*
 * Holds one task list's rows as PackedRow texts plus one byte per row for the state image, and
 * keeps the view a step behind. shown_rows_ counts the rows the view has been told of. Changes to
 * a single row collect in changed_row_ with a column range. Appends and changes post at most one
 * queued flush. That flush emits dataChanged for the pending row and then one insertion covering
 * every row appended since.
 */
#include "app/task_list_model.h"

#include <algorithm>

#include "app/qt_text.h"
#include "tasks/task_table.h"

namespace morvalin {

TaskListModel::TaskListModel(std::vector<ListColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {
  // The icons are made once here, so data() hands back a stored QIcon on each paint.
  for (int i = 0; i < kStateImageCount; ++i) icons_[static_cast<std::size_t>(i)] = morvalin::StateImage(i);
}

signed char TaskListModel::ImageIndex(int image) {
  // An index without a picture shows none, as a row that never had one.
  return static_cast<signed char>(image >= 0 && image < kStateImageCount ? image : kNoIcon);
}

bool TaskListModel::Valid(int row, int column) const {
  return row >= 0 && row < RowCount() && column >= 0 && column < static_cast<int>(columns_.size());
}

int TaskListModel::AppendRow(std::string_view first_column) {
  texts_.emplace_back(columns_.size(), first_column);
  images_.push_back(static_cast<signed char>(kNoIcon));
  PostFlush();
  // The index counts every row, including rows the view does not show yet.
  return RowCount() - 1;
}

int TaskListModel::AppendFullRow(std::span<const std::string_view> cells, int image) {
  texts_.emplace_back(columns_.size(), cells);
  images_.push_back(ImageIndex(image));
  PostFlush();
  return RowCount() - 1;
}

void TaskListModel::ReserveRows(int rows) {
  if (rows <= 0) return;
  texts_.reserve(texts_.size() + static_cast<std::size_t>(rows));
  images_.reserve(images_.size() + static_cast<std::size_t>(rows));
}

void TaskListModel::RemoveRow(int row) {
  if (!Valid(row, 0)) return;
  // The pending range goes out first, because erasing shifts later rows and changed_row_ would
  // then name the wrong row.
  FlushChangedRow();
  // An unshown row is erased without a notice. Unshown rows are always the last, so shown_rows_
  // stays correct.
  const bool shown = row < shown_rows_;
  if (shown) beginRemoveRows({}, row, row);
  texts_.erase(texts_.begin() + row);
  images_.erase(images_.begin() + row);
  if (shown) {
    --shown_rows_;
    endRemoveRows();
  }
}

void TaskListModel::RemoveAllRows() {
  // The pending change is dropped, not sent, since the reset tells the view everything anew.
  changed_row_ = -1;
  beginResetModel();
  // Swapped out rather than cleared, so that the memory of a large list goes back at once.
  std::vector<PackedRow>().swap(texts_);
  std::vector<signed char>().swap(images_);
  shown_rows_ = 0;
  endResetModel();
}

std::string TaskListModel::CellText(int row, int column) const {
  if (!Valid(row, column)) return {};
  return std::string(texts_[static_cast<std::size_t>(row)].Cell(static_cast<std::size_t>(column)));
}

void TaskListModel::SetCellText(int row, int column, std::string_view text) {
  if (!Valid(row, column)) return;
  // SetCell's result gates the notice, so writing the text a cell already holds tells the view
  // nothing.
  if (texts_[static_cast<std::size_t>(row)].SetCell(static_cast<std::size_t>(column), text)) {
    MarkChanged(row, column);
  }
}

int TaskListModel::StateImage(int row) const {
  return Valid(row, 0) ? images_[static_cast<std::size_t>(row)] : kNoIcon;
}

void TaskListModel::SetStateImage(int row, int image) {
  if (!Valid(row, 0)) return;
  const signed char stored = ImageIndex(image);
  // Storing the same image is skipped for the same reason.
  if (images_[static_cast<std::size_t>(row)] == stored) return;
  images_[static_cast<std::size_t>(row)] = stored;
  MarkChanged(row, 0);
}

void TaskListModel::MarkChanged(int row, int column) {
  // A row the view has not been told of yet is read whole when it is.
  if (row >= shown_rows_) return;
  // Writing another row first sends the pending one, so at most one row is pending. Writing
  // columns 3 and then 1 of row 5 leaves the range 1 to 3.
  if (changed_row_ != row) {
    FlushChangedRow();
    changed_row_ = row;
    changed_first_ = changed_last_ = column;
  } else {
    changed_first_ = std::min(changed_first_, column);
    changed_last_ = std::max(changed_last_, column);
  }
  PostFlush();
}

void TaskListModel::PostFlush() {
  // The flag clears inside the queued call before flushing, so a write made during the flush posts
  // a new one.
  if (flush_posted_) return;
  flush_posted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        flush_posted_ = false;
        FlushChanges();
      },
      Qt::QueuedConnection);
}

void TaskListModel::FlushChanges() {
  // The changed row is always below shown_rows_, so it is sent before the insertions extend the
  // view.
  FlushChangedRow();
  FlushAppendedRows();
}

void TaskListModel::FlushAppendedRows() {
  if (shown_rows_ == RowCount()) return;
  // With 10 rows shown and 25 held, rows 10 to 24 go in as one insertion.
  beginInsertRows({}, shown_rows_, RowCount() - 1);
  shown_rows_ = RowCount();
  endInsertRows();
}

void TaskListModel::FlushChangedRow() {
  if (changed_row_ < 0) return;
  const int row = changed_row_;
  // Cleared before the emit, so a write from a slot connected to dataChanged starts a fresh
  // pending row.
  changed_row_ = -1;
  emit dataChanged(index(row, changed_first_), index(row, changed_last_));
}

int TaskListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_rows_; }

int TaskListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TaskListModel::data(const QModelIndex& index, int role) const {
  // Rows the view has not been told of are not served, even though they exist.
  if (!index.isValid() || index.row() >= shown_rows_ || !Valid(index.row(), index.column())) return {};
  switch (role) {
    case Qt::DisplayRole: {
      const std::string_view text =
          texts_[static_cast<std::size_t>(index.row())].Cell(static_cast<std::size_t>(index.column()));
      if (text.empty()) return {};
      return ToQString(text);
    }
    case Qt::DecorationRole: {
      const int image = images_[static_cast<std::size_t>(index.row())];
      // Only column 0 carries the picture, and a negative index means there is none.
      if (index.column() != 0 || image < 0) return {};
      return icons_[static_cast<std::size_t>(image)];
    }
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(columns_[static_cast<std::size_t>(index.column())].alignment |
                                 Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant TaskListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size())) return {};
  const ListColumn& column = columns_[static_cast<std::size_t>(section)];
  // Titles are UTF-8, unlike the cells, which go through ToQString.
  if (role == Qt::DisplayRole) return QString::fromUtf8(column.title);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(column.alignment | Qt::AlignVCenter);
  return {};
}

}  // namespace morvalin
