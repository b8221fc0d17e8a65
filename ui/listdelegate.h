#pragma once
// Draws list rows with grid lines and the row under the mouse (the hot row) underlined. Used by the
// domain list and the word-list preview.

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
