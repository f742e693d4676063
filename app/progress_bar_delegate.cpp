/*
 * Paints the progress column: the item's usual background goes down first, then a translucent
 * green bar sized by the cell's percentage text, then that text on top. FractionOfPercentText
 * turns the text into the bar's share and is also tested on its own.
 */
#include "app/progress_bar_delegate.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace morvalin {

// Trims the text, drops one trailing '%', and parses the rest; unparsable text, NaN and infinity
// give 0. Worked values: "250.00%" gives 2.5, clamped to 1, and "-5.00%" gives 0.
double FractionOfPercentText(const QString& text) {
  QString number = text.trimmed();
  if (number.endsWith(QLatin1Char('%'))) number.chop(1);
  bool ok = false;
  const double percent = number.toDouble(&ok);
  if (!ok || !std::isfinite(percent)) return 0;
  return std::clamp(percent / 100.0, 0.0, 1.0);
}

void ProgressBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  QStyleOptionViewItem item(option);
  initStyleOption(&item, index);
  const QWidget* widget = item.widget;
  const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  // The row's own background (the selection) first, then the bar, then the text over both.
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, widget);
  const double fraction = FractionOfPercentText(item.text);
  // A cell 104 pixels wide loses 2 pixels each side, leaving 100; at "50.00%" the bar is
  // lround(50) = 50 pixels.
  if (fraction > 0) {
    QRect bar = item.rect.adjusted(2, 2, -2, -2);
    bar.setWidth(static_cast<int>(std::lround(bar.width() * fraction)));
    painter->fillRect(bar, QColor(0x8c, 0xd0, 0x8c, 0xb0));
  }
  // Selected rows use the highlighted text colour so the text stays readable over the selection
  // background.
  const bool selected = (item.state & QStyle::State_Selected) != 0;
  style->drawItemText(painter, item.rect.adjusted(2, 0, -2, 0), static_cast<int>(item.displayAlignment),
                      item.palette, (item.state & QStyle::State_Enabled) != 0, item.text,
                      selected ? QPalette::HighlightedText : QPalette::Text);
}

}  // namespace morvalin
