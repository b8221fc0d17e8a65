#pragma once
// Draws the domain list's cells with grid lines and underlines the hot row (the row under the pointer).

#include <QStyledItemDelegate>

namespace kalvora {

class ListDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace kalvora
