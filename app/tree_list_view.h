#pragma once
// A task list shown as a report: a QTreeView without root decoration over a TaskListModel, one row
// selected at a time, the state image as the icon of column 0, the columns' titles, widths and
// alignments fixed. The task logic reads and writes it through TaskListView; the view only shows the
// model's rows.
#include <vector>

#include "app/task_list_model.h"
#include "tasks/task_table.h"

class QTreeView;
class QWidget;

namespace morvalin {

class TreeListView : public TaskListView {
 public:
  // Makes the view (a child of `page`, at (5, 5), 755 x 255) and its model, once.
  QTreeView* Create(QWidget* page, std::vector<ListColumn> columns);

  QTreeView* View() const { return view_; }
  TaskListModel* Model() const { return model_; }

  int RowCount() const override;
  int AppendRow(std::string_view first_column) override;
  int AppendFullRow(std::span<const std::string_view> cells, int image) override;
  void ReserveRows(int rows) override;
  void RemoveRow(int row) override;
  void RemoveAllRows() override;
  std::string CellText(int row, int column) const override;
  void SetCellText(int row, int column, std::string_view text) override;
  int StateImage(int row) const override;
  void SetStateImage(int row, int image) override;
  int SelectedRow() const override;

 private:
  QTreeView* view_ = nullptr;
  TaskListModel* model_ = nullptr;  // owned by the view
};

}  // namespace morvalin
