/*
 * Builds a QTreeView and its TaskListModel, then hands every TaskListView call on to the model, so
 * the model holds all row texts and images while the view only displays them. Only the selection
 * is read from the view itself. Create must run before any other member, because the others
 * dereference view_ or model_.
 */
#include "app/tree_list_view.h"

#include <QHeaderView>
#include <QTreeView>

#include "app/state_images.h"

namespace morvalin {

QTreeView* TreeListView::Create(QWidget* page, std::vector<ListColumn> columns) {
  view_ = new QTreeView(page);
  // The model is a child of the view, so it is deleted together with the view.
  model_ = new TaskListModel(std::move(columns), view_);
  view_->setModel(model_);
  view_->setGeometry(5, 5, 755, 255);
  view_->setRootIsDecorated(false);
  view_->setUniformRowHeights(true);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setIconSize(QSize(kStateImageSize, kStateImageSize));
  // The view emits customContextMenuRequested instead of showing a default menu.
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The last column takes the room that the others leave, also when the window grows.
  view_->header()->setStretchLastSection(true);
  // The widths are read back from the model because the columns were moved into it.
  const std::vector<ListColumn>& shown = model_->Columns();
  for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
    view_->setColumnWidth(i, shown[static_cast<std::size_t>(i)].width);
  }
  return view_;
}

int TreeListView::RowCount() const { return model_->RowCount(); }

int TreeListView::AppendRow(std::string_view first_column) { return model_->AppendRow(first_column); }

int TreeListView::AppendFullRow(std::span<const std::string_view> cells, int image) {
  return model_->AppendFullRow(cells, image);
}

void TreeListView::ReserveRows(int rows) { model_->ReserveRows(rows); }

void TreeListView::RemoveRow(int row) { model_->RemoveRow(row); }

void TreeListView::RemoveAllRows() { model_->RemoveAllRows(); }

std::string TreeListView::CellText(int row, int column) const { return model_->CellText(row, column); }

void TreeListView::SetCellText(int row, int column, std::string_view text) {
  model_->SetCellText(row, column, text);
}

int TreeListView::StateImage(int row) const { return model_->StateImage(row); }

void TreeListView::SetStateImage(int row, int image) { model_->SetStateImage(row, image); }

int TreeListView::SelectedRow() const {
  // With SelectRows and SingleSelection at most one row is selected; when none is, for example
  // after RemoveAllRows, the result is -1.
  const QModelIndexList selected = view_->selectionModel()->selectedRows();
  return selected.isEmpty() ? -1 : selected.first().row();
}

}  // namespace morvalin
