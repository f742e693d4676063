// The main window at any size from its designed one up: the controls keep their designed places at the
// smallest size; beyond it the tabs and the lists in them take the extra room, the lines under the tabs
// and the status bar stay at the bottom, and the big button stays at the top right.
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeView>
#include <utility>

#include "app/main_window.h"
#include "app/program_icon.h"
#include "app/run_log_view.h"

namespace morvalin {

void MainWindow::MakeResizable(QSize designed) {
  designed_size_ = designed;
  setMinimumSize(designed);
  resize(designed);
  setWindowIcon(ProgramIcon());
  using Grow = PlacedControl::Grow;
  const std::pair<QWidget*, Grow> controls[] = {
      {高级选择夹1, Grow::kBoth},     {下载列表框, Grow::kBoth},       {完成列表框, Grow::kBoth},
      {运行日志列表, Grow::kBoth},    {标签1, Grow::kMoveDown},        {标签2, Grow::kMoveDown},
      {超级链接框2, Grow::kMoveDown}, {状态条1, Grow::kWidthAtBottom}, {按钮1, Grow::kMoveRight}};
  for (const auto& [widget, grow] : controls) placed_.push_back({widget, grow, widget->geometry()});
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int extra_width = std::max(0, width() - designed_size_.width());
  const int extra_height = std::max(0, height() - designed_size_.height());
  for (const PlacedControl& control : placed_) {
    QRect place = control.designed;
    switch (control.grow) {
      case PlacedControl::Grow::kBoth:
        place.setSize(place.size() + QSize(extra_width, extra_height));
        break;
      case PlacedControl::Grow::kMoveDown:
        place.translate(0, extra_height);
        break;
      case PlacedControl::Grow::kWidthAtBottom:
        place.translate(0, extra_height);
        place.setWidth(place.width() + extra_width);
        break;
      case PlacedControl::Grow::kMoveRight:
        place.translate(extra_width, 0);
        break;
    }
    control.widget->setGeometry(place);
  }
}

}  // namespace morvalin
