/*
 * Shows a saved snapshot's file name on a dark band and hides it again after kShownMs through a
 * single-shot timer. Each showSaved restarts the timer, so the newest name stays for the full
 * time. A left click hides the band at once and emits folderClicked with the folder from the last
 * showSaved.
 */
#include "SnapshotNotice.h"

#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>

SnapshotNotice::SnapshotNotice(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("snapshotNotice"));
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    // light text on a dark band: it reads over any picture and on every skin
    setStyleSheet(QStringLiteral("QLabel#snapshotNotice { background: rgba(0, 0, 0, 190); "
                                 "color: white; padding: 0 4px; }"));
    hide_.setSingleShot(true);
    hide_.setInterval(kShownMs);
    connect(&hide_, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void SnapshotNotice::showSaved(const QString& filePath, const QString& folder) {
    folder_ = folder;
    const QString name = QFileInfo(filePath).fileName();
    // The width minus 8 leaves room for the style's 4 px padding on each side.
    setText(fontMetrics().elidedText(QStringLiteral("已保存快照：%1").arg(name), Qt::ElideMiddle,
                                     width() - 8));
    setToolTip(QStringLiteral("%1\n单击打开快照目录").arg(QDir::toNativeSeparators(filePath)));
    show();
    raise();
    hide_.start();
}

void SnapshotNotice::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        hide_.stop();
        hide();
        emit folderClicked(folder_);
    }
    // The base class still gets every press, left button or not.
    QLabel::mousePressEvent(event);
}
