#include "app/task_list_model.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QSignalSpy>
#include <QTreeView>
#include <QWidget>

#include "app/tree_list_view.h"
#include "platform/code_page.h"
#include "tasks/memory_task_window.h"
#include "tasks/task_table.h"
#include "testsupport/test_application.h"

namespace morvalin::test {
namespace {

// The changed ranges the view was told of, as "row:first-last".
std::vector<std::string> Ranges(const QSignalSpy& spy) {
  std::vector<std::string> ranges;
  for (const QList<QVariant>& signal : spy) {
    const auto top_left = signal[0].value<QModelIndex>();
    const auto bottom_right = signal[1].value<QModelIndex>();
    EXPECT_EQ(top_left.row(), bottom_right.row());
    ranges.push_back(std::to_string(top_left.row()) + ":" + std::to_string(top_left.column()) + "-" +
                     std::to_string(bottom_right.column()));
  }
  return ranges;
}

class TaskListModelTest : public ::testing::Test {
 protected:
  TaskListModelTest() {
    view_ = list_.Create(&page_, {{"舞曲名称", 350, Qt::AlignLeft},
                                  {"下载速度", 80, Qt::AlignHCenter},
                                  {"舞曲来源", 80, Qt::AlignLeft}});
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) list_.AppendRow(name);
    QApplication::processEvents();  // the view learns of the rows
  }
  QAbstractItemModel& Model() { return *view_->model(); }

  QApplication& application_ = TestApplication();  // before any widget
  QWidget page_;
  TreeListView list_;
  QTreeView* view_ = nullptr;
};

TEST_F(TaskListModelTest, ShowsTextsIconsAlignmentsAndTitlesAsTheViewReadsThem) {
  list_.SetCellText(1, 1, Gbk("————"));
  list_.SetStateImage(1, kIconPaused);
  EXPECT_EQ(Model().rowCount(), 3);
  EXPECT_EQ(Model().columnCount(), 3);
  EXPECT_EQ(Model().index(1, 0).data().toString(), "b.mp3");
  EXPECT_EQ(Model().index(1, 1).data().toString(), QString::fromUtf8("————"));
  EXPECT_FALSE(Model().index(1, 2).data().isValid());  // an empty cell, as a widget item's unset text
  EXPECT_FALSE(Model().index(0, 0).data(Qt::DecorationRole).isValid());  // no image set yet
  EXPECT_FALSE(Model().index(1, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_FALSE(Model().index(1, 1).data(Qt::DecorationRole).isValid());  // the image is column 0's
  const auto alignment = [](const QVariant& value) { return value.value<Qt::Alignment>(); };
  EXPECT_EQ(alignment(Model().index(0, 0).data(Qt::TextAlignmentRole)), Qt::AlignLeft | Qt::AlignVCenter);
  EXPECT_EQ(alignment(Model().index(0, 1).data(Qt::TextAlignmentRole)), Qt::AlignHCenter | Qt::AlignVCenter);
  EXPECT_EQ(Model().headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("下载速度"));
  EXPECT_EQ(alignment(Model().headerData(1, Qt::Horizontal, Qt::TextAlignmentRole)),
            Qt::AlignHCenter | Qt::AlignVCenter);
  EXPECT_EQ(view_->columnWidth(0), 350);
  // The last column fills what the others leave of the list, never less than its designed width.
  EXPECT_GE(view_->columnWidth(2), 80);
  EXPECT_FALSE(view_->rootIsDecorated());
}

TEST_F(TaskListModelTest, RowsOutsideTheListReadEmptyAndAreNotWritten) {
  for (const auto& [row, column] : std::vector<std::pair<int, int>>{{-1, 0}, {3, 0}, {0, -1}, {0, 3}}) {
    list_.SetCellText(row, column, "x");
    EXPECT_EQ(list_.CellText(row, column), "") << row << "," << column;
  }
  list_.SetStateImage(3, kIconPaused);
  list_.RemoveRow(3);
  list_.RemoveRow(-1);
  EXPECT_EQ(list_.StateImage(3), kNoIcon);
  EXPECT_EQ(list_.RowCount(), 3);
  // An index without a picture leaves the row without one.
  list_.SetStateImage(0, 7);
  EXPECT_EQ(list_.StateImage(0), kNoIcon);
}

TEST_F(TaskListModelTest, OnlyRealChangesReachTheViewOneRangePerRow) {
  list_.SetCellText(0, 1, "1 KB");
  list_.SetCellText(1, 1, "2 KB");
  QApplication::processEvents();
  QSignalSpy changed(&Model(), &QAbstractItemModel::dataChanged);

  // A pass that writes every row again: row 0 as it was, row 1 with two new values and an icon.
  list_.SetCellText(0, 0, "a.mp3");
  list_.SetCellText(0, 1, "1 KB");
  list_.SetCellText(1, 0, "b.mp3");
  list_.SetCellText(1, 1, "3 KB");
  list_.SetCellText(1, 2, "siteb.example");
  list_.SetStateImage(1, kIconDownloading);
  list_.SetCellText(2, 1, "");     // empty as before
  EXPECT_TRUE(changed.isEmpty());  // told when another row is written or the events run
  QApplication::processEvents();
  EXPECT_EQ(Ranges(changed), std::vector<std::string>{"1:0-2"});

  changed.clear();
  list_.SetStateImage(1, kIconDownloading);
  list_.SetCellText(0, 2, "sitea.example");
  list_.SetCellText(2, 1, "5 KB");
  list_.SetCellText(0, 1, "4 KB");
  EXPECT_EQ(Ranges(changed), (std::vector<std::string>{"0:2-2", "2:1-1"}));
  list_.RemoveRow(1);  // a removal tells the pending row first, at its old index
  EXPECT_EQ(Ranges(changed), (std::vector<std::string>{"0:2-2", "2:1-1", "0:1-1"}));
  QApplication::processEvents();
  EXPECT_EQ(changed.size(), 3);
}

TEST_F(TaskListModelTest, AppendedRowsReachTheViewInOneInsertion) {
  QSignalSpy inserted(&Model(), &QAbstractItemModel::rowsInserted);
  QSignalSpy changed(&Model(), &QAbstractItemModel::dataChanged);
  for (int i = 0; i < 5000; ++i) {
    const int row = list_.AppendRow("x.mp3");
    list_.SetCellText(row, 1, std::to_string(i));
    list_.SetStateImage(row, kIconFinished);
  }
  // The task logic sees every row at once; the view learns of them from the event loop.
  EXPECT_EQ(list_.RowCount(), 5003);
  EXPECT_EQ(list_.CellText(5002, 1), "4999");
  EXPECT_EQ(Model().rowCount(), 3);
  list_.SetCellText(0, 1, "0 KB");
  list_.RemoveRow(1);     // a row the view knows
  list_.RemoveRow(4000);  // and one it does not
  EXPECT_TRUE(inserted.isEmpty());
  QApplication::processEvents();
  ASSERT_EQ(inserted.size(), 1);
  EXPECT_EQ(inserted[0][1].toInt(), 2);
  EXPECT_EQ(inserted[0][2].toInt(), 5000);
  EXPECT_EQ(Ranges(changed), std::vector<std::string>{"0:1-1"});  // the new rows are read whole
  EXPECT_EQ(Model().rowCount(), 5001);
  EXPECT_EQ(Model().index(2, 1).data().toString(), "0");
  EXPECT_EQ(Model().index(5000, 1).data().toString(), "4999");
  EXPECT_FALSE(Model().index(5000, 0).data(Qt::DecorationRole).isNull());
}

// A row appended whole is the row that AppendRow, SetCellText and SetStateImage make (as the task
// logic's in-memory list makes it), and reaches the view with the other appended rows.
TEST_F(TaskListModelTest, RowsAppendedWholeAreTheRowsAppendedCellByCell) {
  using Cells = std::vector<std::string_view>;
  struct Case {
    Cells cells;
    int image;
  };
  const Case cases[] = {
      {{"d.mp3", "1 KB", "sitea.example"}, kIconFinished},
      {{"e.mp3"}, kIconPaused},
      {{"f.mp3", "", "siteb.example", "past the columns"}, kNoIcon},
      {{}, kIconDownloading},
  };
  MemoryListView reference(3);
  for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) reference.AppendRow(name);
  QSignalSpy inserted(&Model(), &QAbstractItemModel::rowsInserted);
  list_.ReserveRows(static_cast<int>(std::size(cases)));
  for (const Case& c : cases) {
    EXPECT_EQ(list_.AppendFullRow(c.cells, c.image), reference.AppendFullRow(c.cells, c.image));
  }
  ASSERT_EQ(list_.RowCount(), 7);
  for (int row = 0; row < 7; ++row) {
    for (int column = 0; column < 4; ++column) {
      EXPECT_EQ(list_.CellText(row, column), reference.CellText(row, column)) << row << "," << column;
    }
    EXPECT_EQ(list_.StateImage(row), reference.StateImage(row)) << row;
  }
  // An index without a picture leaves the row without one, as SetStateImage does.
  EXPECT_EQ(list_.AppendFullRow(Cells{"g.mp3"}, 9), 7);
  EXPECT_EQ(list_.StateImage(7), kNoIcon);
  QApplication::processEvents();
  ASSERT_EQ(inserted.size(), 1);
  EXPECT_EQ(Model().rowCount(), 8);
  EXPECT_EQ(Model().index(3, 2).data().toString(), "sitea.example");
  list_.ReserveRows(-1);  // nothing to make room for
  EXPECT_EQ(list_.RowCount(), 8);
}

TEST_F(TaskListModelTest, RemovingRowsKeepsTheSelectionOnItsRow) {
  view_->setCurrentIndex(Model().index(2, 0));
  EXPECT_EQ(list_.SelectedRow(), 2);
  list_.SetCellText(2, 1, "9 KB");  // a change not yet told when the row above goes
  QSignalSpy told(&Model(), &QAbstractItemModel::dataChanged);
  list_.RemoveRow(0);
  EXPECT_EQ(Ranges(told), std::vector<std::string>{"2:1-1"});
  EXPECT_EQ(list_.SelectedRow(), 1);
  EXPECT_EQ(list_.CellText(1, 0), "c.mp3");
  EXPECT_EQ(list_.CellText(1, 1), "9 KB");
  QSignalSpy changed(&Model(), &QAbstractItemModel::dataChanged);
  QApplication::processEvents();
  EXPECT_TRUE(changed.isEmpty());  // told before the removal, not again
}

TEST_F(TaskListModelTest, RemovingAllRowsResetsTheViewAtOnce) {
  for (int i = 0; i < 1000; ++i) list_.AppendRow("x.mp3");
  QApplication::processEvents();
  list_.SetCellText(5, 1, "1 KB");
  view_->setCurrentIndex(Model().index(5, 0));
  QSignalSpy reset(&Model(), &QAbstractItemModel::modelReset);
  QSignalSpy removed(&Model(), &QAbstractItemModel::rowsRemoved);
  list_.RemoveAllRows();
  EXPECT_EQ(reset.size(), 1);
  EXPECT_TRUE(removed.isEmpty());
  EXPECT_EQ(list_.RowCount(), 0);
  EXPECT_EQ(Model().rowCount(), 0);
  EXPECT_EQ(list_.SelectedRow(), -1);
  QSignalSpy changed(&Model(), &QAbstractItemModel::dataChanged);
  QApplication::processEvents();
  EXPECT_TRUE(changed.isEmpty());  // the change to a row that is gone is never told
  EXPECT_EQ(list_.AppendRow("new.mp3"), 0);
  EXPECT_EQ(list_.CellText(0, 1), "");
  EXPECT_EQ(list_.StateImage(0), kNoIcon);
}

}  // namespace
}  // namespace morvalin::test
