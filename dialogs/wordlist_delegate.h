#pragma once
// Draws the rows of the word-list preview with grid lines and the row under the mouse underlined.

#include <QStyledItemDelegate>

namespace kalvora::ui {

class GridHotTrackDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace kalvora::ui
