#include "FileListView.h"

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>

namespace {
constexpr int kNoticeHeight = 20;
}

FileListView::FileListView(QWidget* parent) : QTreeView(parent), notice_(new QLabel(this)) {
    notice_->setObjectName(QStringLiteral("listNotice"));
    notice_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // colours from the list's own palette, so that it reads on every skin
    notice_->setStyleSheet(QStringLiteral(
        "QLabel#listNotice { background: palette(alternate-base); color: palette(text); "
        "border-top: 1px solid palette(mid); padding: 0 6px; }"));
    notice_->hide();
    // whatever moves the rows but the run's own following is the user's doing (the wheel, the
    // scroll bar, the keys)
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!following_)
            userScrolled_ = true;
    });
}

void FileListView::startFollowing() {
    userScrolled_ = false;
}

void FileListView::followRow(int row) {
    if (userScrolled_ || !model() || row < 0 || row >= model()->rowCount())
        return;
    const QScopedValueRollback guard(following_, true);
    scrollTo(model()->index(row, 0), QAbstractItemView::EnsureVisible);
}

void FileListView::setNotice(const QString& text, const QString& toolTip) {
    notice_->setText(text);
    notice_->setToolTip(toolTip);
    notice_->setVisible(!text.isEmpty());
    updateGeometries();
}

QString FileListView::notice() const {
    return notice_->isHidden() ? QString() : notice_->text();
}

QString FileListView::noticeToolTip() const {
    return notice_->isHidden() ? QString() : notice_->toolTip();
}

void FileListView::updateGeometries() {
    // The tree view gives the viewport a top margin for the header and none below; the notice
    // takes a margin below, inside the list's frame.
    QTreeView::updateGeometries();
    if (placing_)
        return;
    placing_ = true;
    const QMargins margins = viewportMargins();
    const int bottom = notice_->isHidden() ? 0 : kNoticeHeight;
    if (margins.bottom() != bottom)
        setViewportMargins(margins.left(), margins.top(), margins.right(), bottom);
    // a fixed size: a new text never asks the window to lay itself out again
    const QRect area = viewport()->geometry();
    notice_->setFixedSize(area.width(), kNoticeHeight);
    notice_->move(area.left(), area.bottom() + 1);
    placing_ = false;
}

void FileListView::mousePressEvent(QMouseEvent* event) {
    // The empty area below the rows selects nothing: the selected row lets go.
    if (!indexAt(event->position().toPoint()).isValid())
        clearSelection();
    QTreeView::mousePressEvent(event);
}

void FileListView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit listClicked();
}
