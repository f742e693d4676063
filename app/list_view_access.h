#pragma once
// What a report list shows, read the way the view reads it: through its model. For tests.
#include <QAbstractItemModel>
#include <QTreeView>

namespace morvalin::test {

inline int ShownRows(const QTreeView* list) { return list->model()->rowCount(); }

inline QString ShownText(const QTreeView* list, int row, int column) {
  return list->model()->index(row, column).data(Qt::DisplayRole).toString();
}

}  // namespace morvalin::test
