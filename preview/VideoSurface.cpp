/*
 * Draws the player picture as a child widget that covers its screen widget: everything is painted
 * black and the current image is scaled to its display aspect and centred in the drawing area. The
 * setters only store state and call update(); paintEvent fits the image through pictureRect, and
 * the filter installed on the screen refits the surface after each screen resize.
 */
#include "VideoSurface.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace engine::player {

VideoSurface::VideoSurface(QWidget* screen) : QWidget(screen) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    screen->installEventFilter(this);
    fitToScreen();
    show();
}

void VideoSurface::setPicture(const QImage& picture, double displayAspect) {
    picture_ = picture;
    aspect_ = displayAspect;
    update();
}

void VideoSurface::clearPicture() {
    picture_ = QImage();
    update();
}

void VideoSurface::setAreaSize(QSize size) {
    area_ = size;
    update();
}

void VideoSurface::fitToScreen() {
    if (QWidget* screen = parentWidget()) {
        setGeometry(screen->rect());
        raise();
    }
    update();
}

// Fits the widest rect of the aspect into the box. For an 800x400 box at 4/3, 800 / (4/3) rounds
// to 600, which is too tall, so h becomes 400 and w rounds 533.33 to 533.
QRect VideoSurface::pictureRect(const QRect& widget, QSize area, double displayAspect) {
    if (area.width() <= 0 || area.height() <= 0)
        area = widget.size();
    QRect box(QPoint(0, 0), area);
    box.moveCenter(widget.center());
    if (displayAspect <= 0 || box.isEmpty())
        return box;
    int w = box.width();
    int h = static_cast<int>(std::lround(w / displayAspect));
    if (h > box.height()) {
        h = box.height();
        w = static_cast<int>(std::lround(h * displayAspect));
    }
    QRect picture(0, 0, w, h);
    picture.moveCenter(box.center());
    return picture;
}

void VideoSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (picture_.isNull())
        return;
    // With no aspect given, the image's own ratio is used; max(1, ...) keeps a zero-height image
    // from dividing by zero.
    const double aspect =
        aspect_ > 0 ? aspect_ : double(picture_.width()) / std::max(1, picture_.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(rect(), area_, aspect), picture_);
}

bool VideoSurface::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitToScreen();
    return QWidget::eventFilter(watched, event);
}

} // namespace engine::player
