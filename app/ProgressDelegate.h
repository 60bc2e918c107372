#pragma once
// Draws a progress bar behind the text of the "转换进度" cell (kProgressRole); the text stays as
// the row has it.

#include <QStyledItemDelegate>

class ProgressDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
