/*
 * Paints the logo with QPainter paths on a fixed 53 × 57 grid and scales that grid into any target
 * rectangle, so the pixmap, the square icon and other paint devices share one drawing. The pixmap
 * and icon helpers clear to transparent first, then paint into either the whole pixmap or a
 * centred, full-height slot on a square.
 */
#include "Logo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace about {

QPixmap ChenfanLogo(const QSize& size) {
    QPixmap pixmap(size);
    // A new pixmap's contents are undefined, so it is cleared first; everything outside the drawn
    // shapes stays transparent.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    PaintChenfanLogo(p, QRectF(QPointF(0, 0), size));
    return pixmap;
}

QRectF LogoPlaceInSquare(double side) {
    // Keeps the logo's aspect. For side 32 the width is 32 × 53 / 57 ≈ 29.8, leaving about 1.1 on
    // each side; side is a double, so small icons are not rounded here.
    const double width = side * LogoSize.width() / LogoSize.height();
    return {(side - width) / 2.0, 0.0, width, side};
}

QPixmap ChenfanIcon(int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    PaintChenfanLogo(p, LogoPlaceInSquare(side));
    return pixmap;
}

void PaintChenfanLogo(QPainter& p, const QRectF& target) {
    // save and restore around the drawing keep the translate, the scale, the pens and the brushes
    // out of the caller's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 53 × 57 grid and scaled to the target.
    p.translate(target.topLeft());
    // The two axes scale separately, so a target of another aspect stretches the logo; a 53 × 57
    // target draws at scale 1.
    p.scale(target.width() / 53.0, target.height() / 57.0);

    // The tile: a film frame with perforations along its top and bottom edges.
    const QRectF tile(2, 4, 49, 49);
    QLinearGradient blue(tile.topLeft(), tile.bottomRight());
    blue.setColorAt(0, QColor(0x3d, 0x9c, 0xf0));
    blue.setColorAt(1, QColor(0x0b, 0x46, 0x9c));
    p.setPen(QPen(QColor(0x08, 0x33, 0x73), 1.2));
    p.setBrush(blue);
    p.drawRoundedRect(tile, 9, 9);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 190));
    for (int i = 0; i < 6; ++i) {
        // Six holes spaced 6.5 apart from x 8.5, so the last one ends at 44.5, inside the tile's
        // right edge at 51; the top row sits at y 7 and the bottom row at y 47.
        p.drawRoundedRect(QRectF(8.5 + i * 6.5, 7, 3.5, 3), 0.8, 0.8);
        p.drawRoundedRect(QRectF(8.5 + i * 6.5, 47, 3.5, 3), 0.8, 0.8);
    }

    // The sails on their mast.
    p.setPen(QPen(QColor(0x5a, 0x3a, 0x1e), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(26, 13), QPointF(26, 40));
    p.setPen(Qt::NoPen);
    QPainterPath mainSail;
    mainSail.moveTo(27.5, 13);
    mainSail.quadTo(41, 26, 42, 38);
    mainSail.lineTo(27.5, 38);
    mainSail.closeSubpath();
    QLinearGradient white(27, 13, 42, 38);
    white.setColorAt(0, Qt::white);
    white.setColorAt(1, QColor(0xdc, 0xe9, 0xf7));
    p.setBrush(white);
    p.drawPath(mainSail);
    QPainterPath jib;
    jib.moveTo(24.5, 17);
    jib.quadTo(15, 28, 13, 38);
    jib.lineTo(24.5, 38);
    jib.closeSubpath();
    p.setBrush(QColor(0xff, 0xb1, 0x3b));
    p.drawPath(jib);

    // Hull and a wave.
    QPainterPath hull;
    hull.moveTo(11, 40);
    hull.lineTo(43, 40);
    hull.lineTo(38, 44.5);
    hull.lineTo(16, 44.5);
    hull.closeSubpath();
    p.setBrush(QColor(0xe8, 0x5d, 0x1a));
    p.drawPath(hull);
    p.restore();
}

} // namespace about
