/*
 * Draws the upright picture through the user's turn, scaled to fit and centred in the widget, dims
 * what the crop leaves out, and outlines the subtitle over the crop, or over the whole picture
 * when there is no crop. Three frames meet here: widget pixels, the turned picture's pixels and
 * the upright picture's pixels. pictureArea and a scale of area width over turned width go between
 * the first two; turnTransform or engine::Orientation's map go between the last two. A drag runs
 * press, moves, release: the press records where it began and the crop as turned, each move
 * rebuilds the crop from those, and the release evens it and emits cropDragged.
 */
#include "EditorCanvas.h"

#include "Analysis.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Measured in widget pixels, so the grip is the same on screen at any size; edgeAt also widens the
// crop by it before testing.
constexpr int kGrip = 6;      // pixels around an edge that take hold of it
// Checked in turned picture pixels after each move; a move that would go below it either way is
// ignored, so the crop keeps its last size.
constexpr int kSmallest = 16; // the smallest crop a drag makes, in picture pixels

// Turned picture pixels to the widget: the turn's own translation puts the turned picture at
// the origin.
QTransform turnTransform(const engine::Orientation& o, QSize size) {
    // The corners decide the offset, as Orientation::map does.
    int minX = 0, minY = 0;
    // Only the corners can be smallest after a linear map, so they give the shift. With xx=0,
    // xy=-1, yx=1, yy=0 on 1920×1080, x' of the corners runs 0, 0, -1080, -1080 and y' runs 0,
    // 1920, 0, 1920, so the shift is (1080, 0) and the turned picture spans 0..1080 by 0..1920.
    for (const QPoint& c : {QPoint(0, 0), QPoint(size.width(), 0), QPoint(0, size.height()),
                            QPoint(size.width(), size.height())}) {
        minX = std::min(minX, o.xx * c.x() + o.xy * c.y());
        minY = std::min(minY, o.yx * c.x() + o.yy * c.y());
    }
    // QTransform takes m11, m12, m21, m22 in that order: placing xx, yx, xy, yy so gives x' = xx·x
    // + xy·y and y' = yx·x + yy·y, the same sums as the loop.
    return QTransform(o.xx, o.yx, o.xy, o.yy, -minX, -minY);
}

} // namespace

EditorCanvas::EditorCanvas(QWidget* parent) : QWidget(parent) {
    // Moves arrive without a button held, so mouseMoveEvent can set the cursor over edges and
    // grips.
    setMouseTracking(true);
    setMinimumSize(320, 180);
    // paintEvent fills the whole widget black first, so Qt need not clear it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void EditorCanvas::setPicture(const QImage& picture) {
    picture_ = picture;
    // A null picture keeps the size last known, from the probe or an earlier picture.
    if (!picture.isNull())
        size_ = picture.size();
    update();
}

void EditorCanvas::setPictureSize(QSize size) {
    // While a picture is on show its own size stands and this one is dropped.
    if (picture_.isNull())
        size_ = size;
    update();
}

void EditorCanvas::setTurn(const engine::Orientation& turn) {
    turn_ = turn;
    update();
}

void EditorCanvas::setSubtitle(const QString& text) {
    if (text == subtitle_)
        return;
    subtitle_ = text;
    update();
}

void EditorCanvas::setCrop(const QRect& crop) {
    crop_ = crop;
    update();
}

QRect EditorCanvas::pictureArea() const {
    const QSize turned = turn_.map(size_);
    // No size yet, or a turn that leaves it empty: the whole widget.
    if (turned.isEmpty())
        return rect();
    // Fitted by aspect and centred: 1920×1080 in an 800×600 widget gives 800×450, with bars of
    // about 75 above and below.
    QSize fitted = turned.scaled(size(), Qt::KeepAspectRatio);
    QRect area(QPoint(0, 0), fitted);
    area.moveCenter(rect().center());
    return area;
}

QPoint EditorCanvas::toPicture(const QPointF& p) const {
    const QRect area = pictureArea();
    const QSize turned = turn_.map(size_);
    // No picture or no room: the origin.
    if (turned.isEmpty() || area.isEmpty())
        return {};
    // One scale serves both axes because the area keeps the turned aspect, up to rounding.
    const double scale = double(area.width()) / turned.width();
    const QPointF inTurned = (p - area.topLeft()) / scale;
    // Back through the inverse of the turn's transform to upright pixels; the rounded result is
    // clamped to 0..width and 0..height inclusive, so the far edge itself can be reached as a
    // crop's right or bottom end.
    const QTransform back = turnTransform(turn_, size_).inverted();
    const QPointF upright = back.map(inTurned);
    return QPoint(std::clamp(int(std::lround(upright.x())), 0, size_.width()),
                  std::clamp(int(std::lround(upright.y())), 0, size_.height()));
}

QRect EditorCanvas::cropOnScreen() const {
    // A null rectangle means no crop; edgeAt and paintEvent both read it so.
    if (crop_.isNull() || size_.isEmpty())
        return {};
    const QRect area = pictureArea();
    const QSize turned = turn_.map(size_);
    const double scale = double(area.width()) / turned.width();
    // The crop is turned with the upright size, then scaled and moved into the area just as the
    // picture is.
    const QRect t = turn_.map(crop_, size_);
    return QRect(area.x() + int(std::lround(t.x() * scale)),
                 area.y() + int(std::lround(t.y() * scale)), int(std::lround(t.width() * scale)),
                 int(std::lround(t.height() * scale)));
}

void EditorCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QRect area = pictureArea();
    const QSize turned = turn_.map(size_);
    if (!picture_.isNull() && !turned.isEmpty()) {
        const double scale = double(area.width()) / turned.width();
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // QTransform products apply left to right: turn, then scale, then move to the area, so the
        // upright image can be drawn at the origin.
        p.setTransform(turnTransform(turn_, size_) * QTransform::fromScale(scale, scale) *
                       QTransform::fromTranslate(area.x(), area.y()));
        p.drawImage(QPoint(0, 0), picture_);
        p.restore();
    }
    const QRect crop = cropOnScreen();
    QRect shown = area;
    if (!crop.isNull()) {
        // What the crop leaves out is dimmed; the rectangle has grips at its corners.
        QPainterPath outside;
        outside.addRect(area);
        QPainterPath inside;
        inside.addRect(crop);
        // The area minus the crop, so only the part left out darkens.
        p.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 150));
        p.setPen(QPen(QColor(255, 210, 0), 2, Qt::DashLine));
        // Shrunk by one because an outlined QRect reaches one pixel past its width.
        p.drawRect(crop.adjusted(0, 0, -1, -1));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 210, 0));
        // 7×7 squares centred on the corners, three pixels each way.
        for (const QPoint& c :
             {crop.topLeft(), crop.topRight(), crop.bottomLeft(), crop.bottomRight()})
            p.drawRect(QRect(c - QPoint(3, 3), QSize(7, 7)));
        // The subtitle then sits in what the crop keeps.
        shown = crop;
    }
    if (!subtitle_.isEmpty() && !shown.isEmpty()) {
        // As libass draws a plain subtitle: white with a dark outline, centred near the bottom
        // of the converted picture.
        QFont font(QString::fromLatin1(engine::kSubtitleFont));
        // Scaled with what is shown, at least 10 px: a crop 280 px tall gives 20 px.
        font.setPixelSize(std::max(10, shown.height() / 14));
        const QFontMetrics metrics(font);
        const QStringList lines = subtitle_.split(QLatin1Char('\n'));
        QPainterPath path;
        // The last line's baseline sits a twentieth of the height plus the descent above the
        // bottom, and earlier lines stack above it. For 280 px and two lines, the first baseline
        // is at bottom − 14 − descent − one line spacing.
        int y = shown.bottom() - shown.height() / 20 - metrics.descent() -
                (static_cast<int>(lines.size()) - 1) * metrics.lineSpacing();
        for (const QString& line : lines) {
            const int width = metrics.horizontalAdvance(line);
            // Each line is centred on its own width.
            path.addText(shown.center().x() - width / 2, y, font, line);
            y += metrics.lineSpacing();
        }
        p.setRenderHint(QPainter::Antialiasing);
        // Stroked before filled, so the white fill covers the outline's inner half and the dark
        // shows only around the letters; the pen is an eighth of the pixel size, at least 2.
        p.strokePath(path, QPen(Qt::black, std::max(2, font.pixelSize() / 8)));
        p.fillPath(path, Qt::white);
    }
}

int EditorCanvas::edgeAt(const QPoint& pos) const {
    const QRect c = cropOnScreen();
    if (c.isNull())
        return None;
    // The crop widened by the grip: anything outside is neither edge nor inside.
    const QRect grip = c.adjusted(-kGrip, -kGrip, kGrip, kGrip);
    if (!grip.contains(pos))
        return None;
    int edge = None;
    // Left is tried before right and top before bottom, so on a crop narrower than two grips the
    // left or top edge wins.
    if (std::abs(pos.x() - c.left()) <= kGrip)
        edge |= Left;
    else if (std::abs(pos.x() - c.right()) <= kGrip)
        edge |= Right;
    if (std::abs(pos.y() - c.top()) <= kGrip)
        edge |= Top;
    else if (std::abs(pos.y() - c.bottom()) <= kGrip)
        edge |= Bottom;
    // Within the widened rectangle a point near no edge can only lie inside the crop, and that
    // moves it whole.
    return edge == None ? Inside : edge;
}

void EditorCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || size_.isEmpty())
        return;
    // Drags work on the picture as turned on screen; the crop is kept upright.
    const QPoint at = turn_.map(QRect(toPicture(event->position()), QSize(0, 0)), size_).topLeft();
    dragFrom_ = at;
    dragging_ = edgeAt(event->position().toPoint());
    if (dragging_ == None) {
        // A new rectangle from here.
        cropBefore_ = QRect(at, QSize(0, 0));
        // Starts as a point pulled by its right and bottom; the min and max in mouseMoveEvent let
        // the drag go any way from it.
        dragging_ = Right | Bottom;
    } else {
        // Edges move in turned pixels, as the user sees them.
        cropBefore_ = turn_.map(crop_, size_);
    }
}

void EditorCanvas::mouseMoveEvent(QMouseEvent* event) {
    // No drag: only the cursor follows the pointer, by the edge under it; outside the crop a cross
    // offers a new rectangle.
    if (dragging_ == None) {
        switch (edgeAt(event->position().toPoint())) {
        case Left | Top:
        case Right | Bottom:
            setCursor(Qt::SizeFDiagCursor);
            break;
        case Left | Bottom:
        case Right | Top:
            setCursor(Qt::SizeBDiagCursor);
            break;
        case Left:
        case Right:
            setCursor(Qt::SizeHorCursor);
            break;
        case Top:
        case Bottom:
            setCursor(Qt::SizeVerCursor);
            break;
        case Inside:
            setCursor(Qt::SizeAllCursor);
            break;
        default:
            setCursor(Qt::CrossCursor);
        }
        return;
    }
    const QSize turned = turn_.map(size_);
    const QPoint at = turn_.map(QRect(toPicture(event->position()), QSize(0, 0)), size_).topLeft();
    // The offset from the press is applied each time to the crop as it was at the press, so
    // rounding does not pile up over moves.
    const QPoint moved = at - dragFrom_;
    int left = cropBefore_.left(), top = cropBefore_.top();
    int right = cropBefore_.left() + cropBefore_.width();
    int bottom = cropBefore_.top() + cropBefore_.height();
    if (dragging_ == Inside) {
        // Clamped so the whole rectangle stays in the turned picture: with left 100 and right 500
        // in a picture 1920 wide, dx runs −100..1420.
        const int dx = std::clamp(moved.x(), -left, turned.width() - right);
        const int dy = std::clamp(moved.y(), -top, turned.height() - bottom);
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    } else {
        if (dragging_ & Left)
            left += moved.x();
        if (dragging_ & Right)
            right += moved.x();
        if (dragging_ & Top)
            top += moved.y();
        if (dragging_ & Bottom)
            bottom += moved.y();
    }
    // Min and max let an edge dragged past its opposite flip the rectangle instead of giving a
    // negative size.
    QRect r = QRect(QPoint(std::min(left, right), std::min(top, bottom)),
                    QPoint(std::max(left, right), std::max(top, bottom)));
    r = QRect(r.topLeft(), QSize(r.width() - 1, r.height() - 1)) // QPoint pairs are inclusive
            .intersected(QRect(QPoint(0, 0), turned));
    // Also catches a rectangle dragged off the picture, which the intersection shrinks or empties.
    if (r.width() < kSmallest || r.height() < kSmallest)
        return;
    // Back to upright through the inverse turn, which takes the turned size.
    crop_ = turn_.inverse().map(r, turned);
    update();
}

void EditorCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || dragging_ == None)
        return;
    dragging_ = None;
    // A null crop, from a drawn rectangle that never reached the smallest size, is sent as it is.
    if (!crop_.isNull()) {
        crop_ = engine::evenCrop(crop_, size_);
        update();
    }
    // Sent for every left-button drag that ends, moved or not.
    emit cropDragged(crop_);
}
