/*
 * Filters drag and drop events on the watched widgets: a drag of URLs is taken when the optional
 * accepting test allows it, and a drop hands on its local file paths.
 */
#include "FileDrops.h"

#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

void FileDrops::watch(QWidget* target) {
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

bool FileDrops::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove) {
        auto* e = static_cast<QDropEvent*>(event);
        // Returning true keeps the widget's own drag handling out.
        if (e->mimeData()->hasUrls() && (!accepting_ || accepting_())) {
            e->acceptProposedAction();
            return true;
        }
    } else if (type == QEvent::Drop) {
        auto* e = static_cast<QDropEvent*>(event);
        QStringList paths;
        // Other URLs are skipped; the list may be empty.
        for (const QUrl& url : e->mimeData()->urls())
            if (url.isLocalFile())
                paths << url.toLocalFile();
        e->acceptProposedAction();
        emit dropped(paths);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
