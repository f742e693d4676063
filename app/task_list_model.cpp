#include "app/task_list_model.h"

#include "app/qt_text.h"
#include "app/state_images.h"
#include "tasks/task_table.h"

namespace morvalin {

TaskListModel::TaskListModel(std::vector<ListColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {
  static_assert(std::tuple_size_v<decltype(icons_)> == kStateImageCount);
  for (int i = 0; i < kStateImageCount; ++i) icons_[static_cast<std::size_t>(i)] = morvalin::StateImage(i);
}

bool TaskListModel::Valid(int row, int column) const {
  return row >= 0 && row < rows_ && column >= 0 && column < static_cast<int>(columns_.size());
}

std::size_t TaskListModel::Cell(int row, int column) const {
  return static_cast<std::size_t>(row) * columns_.size() + static_cast<std::size_t>(column);
}

int TaskListModel::AppendRow(std::string_view first_column) {
  FlushChanges();
  beginInsertRows({}, rows_, rows_);
  cells_.resize(cells_.size() + columns_.size());
  cells_[Cell(rows_, 0)] = first_column;
  images_.push_back(static_cast<signed char>(kNoIcon));
  ++rows_;
  endInsertRows();
  return rows_ - 1;
}

void TaskListModel::RemoveRow(int row) {
  if (!Valid(row, 0)) return;
  FlushChanges();
  beginRemoveRows({}, row, row);
  const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(Cell(row, 0));
  cells_.erase(first, first + static_cast<std::ptrdiff_t>(columns_.size()));
  images_.erase(images_.begin() + row);
  --rows_;
  endRemoveRows();
}

void TaskListModel::RemoveAllRows() {
  changed_row_ = -1;
  beginResetModel();
  // Swapped out rather than cleared, so that the memory of a large list goes back at once.
  std::vector<std::string>().swap(cells_);
  std::vector<signed char>().swap(images_);
  rows_ = 0;
  endResetModel();
}

std::string TaskListModel::CellText(int row, int column) const {
  return Valid(row, column) ? cells_[Cell(row, column)] : std::string();
}

void TaskListModel::SetCellText(int row, int column, std::string_view text) {
  if (!Valid(row, column)) return;
  std::string& cell = cells_[Cell(row, column)];
  if (cell == text) return;
  cell = text;
  MarkChanged(row, column);
}

int TaskListModel::StateImage(int row) const {
  return Valid(row, 0) ? images_[static_cast<std::size_t>(row)] : kNoIcon;
}

void TaskListModel::SetStateImage(int row, int image) {
  if (!Valid(row, 0)) return;
  // An index without a picture shows none, as a row that never had one.
  const auto stored = static_cast<signed char>(image >= 0 && image < kStateImageCount ? image : kNoIcon);
  if (images_[static_cast<std::size_t>(row)] == stored) return;
  images_[static_cast<std::size_t>(row)] = stored;
  MarkChanged(row, 0);
}

void TaskListModel::MarkChanged(int row, int column) {
  if (changed_row_ != row) {
    FlushChanges();
    changed_row_ = row;
    changed_first_ = changed_last_ = column;
  } else {
    changed_first_ = std::min(changed_first_, column);
    changed_last_ = std::max(changed_last_, column);
  }
  if (!flush_posted_) {
    flush_posted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          flush_posted_ = false;
          FlushChanges();
        },
        Qt::QueuedConnection);
  }
}

void TaskListModel::FlushChanges() {
  if (changed_row_ < 0) return;
  const int row = changed_row_;
  changed_row_ = -1;
  emit dataChanged(index(row, changed_first_), index(row, changed_last_));
}

int TaskListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TaskListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TaskListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !Valid(index.row(), index.column())) return {};
  switch (role) {
    case Qt::DisplayRole: {
      const std::string& text = cells_[Cell(index.row(), index.column())];
      if (text.empty()) return {};
      return ToQString(text);
    }
    case Qt::DecorationRole: {
      const int image = images_[static_cast<std::size_t>(index.row())];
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
  if (role == Qt::DisplayRole) return QString::fromUtf8(column.title);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(column.alignment | Qt::AlignVCenter);
  return {};
}

}  // namespace morvalin
