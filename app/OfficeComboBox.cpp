/*
 * A combo box whose items carry a title, a caption and an image, all painted by one delegate both
 * in the pop-up list and in the closed box. The delegate gives every row the height passed to it.
 * It draws either a bold title over a softer caption, or the caption alone, set a little smaller
 * when it is slightly too wide. The box clears the style's own text and icon, paints only the
 * frame, and hands the current item to the same drawItem, so the field matches the list.
 */
#include "OfficeComboBox.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

OfficeItemDelegate::OfficeItemDelegate(int itemHeight, bool showTitle, QObject* parent)
    : QStyledItemDelegate(parent), itemHeight_(itemHeight), showTitle_(showTitle) {}

QSize OfficeItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Only the height is fixed; the width stays what the base delegate works out.
    s.setHeight(itemHeight_);
    return s;
}

void OfficeItemDelegate::drawItem(QPainter* painter, const QRect& rect, const QModelIndex& index,
                                  bool selected, const QPalette& palette) const {
    painter->save();
    const QPixmap image = index.data(Qt::DecorationRole).value<QPixmap>();
    // The image sits 4 px in and is centred vertically, e.g. a 32 px image in a 40 px row starts 4
    // px down; the text begins 6 px after it.
    int x = rect.left() + 4;
    if (!image.isNull()) {
        const QPoint at(x, rect.top() + (rect.height() - image.height()) / 2);
        painter->drawPixmap(at, image);
        x += image.width() + 6;
    }
    // The text area keeps a 2 px margin at the top, bottom and right.
    const QRect text(x, rect.top() + 2, rect.right() - x - 2, rect.height() - 4);
    const QColor ink = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    QFont f = painter->font();
    if (showTitle_) {
        QFont bold = f;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(ink);
        // The title takes the upper half aligned to its bottom, and the caption the lower half
        // less a 2 px gap, so the two lines sit close together.
        const QRect top(text.left(), text.top(), text.width(), text.height() / 2);
        painter->drawText(top, Qt::AlignLeft | Qt::AlignBottom,
                          painter->fontMetrics().elidedText(index.data(TitleRole).toString(),
                                                            Qt::ElideRight, top.width()));
        painter->setFont(f);
        QColor soft = ink;
        // An unselected caption is drawn at alpha 170 of 255 to look softer; a selected one keeps
        // the full highlighted-text colour.
        if (!selected)
            soft.setAlpha(170);
        painter->setPen(soft);
        const QRect bottom(text.left(), top.bottom() + 2, text.width(), text.height() / 2 - 2);
        painter->drawText(bottom, Qt::AlignLeft | Qt::AlignTop,
                          painter->fontMetrics().elidedText(index.data(CaptionRole).toString(),
                                                            Qt::ElideRight, bottom.width()));
    } else {
        // A caption a little wider than the narrow category box ("新一代格式") is set a little
        // smaller rather than cut; only a much longer one loses its end.
        const QString caption = index.data(CaptionRole).toString();
        const int need = painter->fontMetrics().horizontalAdvance(caption);
        // A font sized in pixels reports a point size of -1, so it is left alone and the caption
        // is only elided.
        if (need > text.width() && text.width() > 0 && f.pointSizeF() > 0) {
            QFont smaller = f;
            // The scale is the width ratio, clamped at 0.8: a 60 px box and a 70 px caption give
            // 0.857, so 9 pt becomes about 7.7 pt; a 100 px caption gets 0.8 and is then elided.
            smaller.setPointSizeF(f.pointSizeF() * std::max(0.8, double(text.width()) / need));
            painter->setFont(smaller);
        }
        painter->setPen(ink);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(caption, Qt::ElideRight, text.width()));
    }
    painter->restore();
}

void OfficeItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const bool selected = opt.state & QStyle::State_Selected;
    // Text and icon are cleared so the style paints only the panel and the selection.
    opt.text.clear();
    opt.icon = QIcon();
    // the style draws the background and selection; the content is ours
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : nullptr;
    if (style)
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, w);
    else if (selected)
        painter->fillRect(opt.rect, opt.palette.highlight());
    drawItem(painter, opt.rect, index, selected, opt.palette);
}

OfficeComboBox::OfficeComboBox(int itemHeight, bool showTitle, QWidget* parent)
    : QComboBox(parent), delegate_(new OfficeItemDelegate(itemHeight, showTitle, this)) {
    setItemDelegate(delegate_);
    setMaxVisibleItems(4);
    // A list pop-up (not the style's menu-like one) so that four items show at a time.
    setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
}

void OfficeComboBox::addOfficeItem(const QString& title, const QString& caption,
                                   const QPixmap& image) {
    addItem(title);
    const int row = count() - 1;
    setItemData(row, caption, CaptionRole);
    setItemData(row, image, Qt::DecorationRole);
}

QString OfficeComboBox::title(int index) const {
    return itemData(index, TitleRole).toString();
}
QString OfficeComboBox::caption(int index) const {
    return itemData(index, CaptionRole).toString();
}

void OfficeComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // The style then draws only the frame and arrow; the item itself is drawn into the edit
    // field's rectangle below.
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    // With no current item (index -1) the field stays empty.
    if (currentIndex() >= 0)
        delegate_->drawItem(&painter, field, model()->index(currentIndex(), modelColumn()), false,
                            palette());
}
