#pragma once
// Draws the download list's progress column as a bar behind its text: the bar fills the share of the
// cell that the percentage text says ("50.00%" fills half); the text itself is drawn as the list
// shows it, unchanged.
#include <QStyledItemDelegate>

namespace morvalin {

class ProgressBarDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The fraction 0 to 1 that a percentage text such as "37.25%" gives; 0 for text without a number, and
// the fraction is held to 0..1.
double FractionOfPercentText(const QString& text);

}  // namespace morvalin
