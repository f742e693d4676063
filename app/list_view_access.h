#pragma once
// What a report list shows, read the way the view reads it: through its model, once the changes the
// model holds back for the event loop (appended rows, changed cells) have reached the view. For tests.
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QTreeView>

namespace morvalin::test {

inline void DeliverListUpdates(const QTreeView* list) { QCoreApplication::sendPostedEvents(list->model()); }

inline int ShownRows(const QTreeView* list) {
  DeliverListUpdates(list);
  return list->model()->rowCount();
}

inline QString ShownText(const QTreeView* list, int row, int column) {
  DeliverListUpdates(list);
  return list->model()->index(row, column).data(Qt::DisplayRole).toString();
}

}  // namespace morvalin::test
