#pragma once
// The program's logo, drawn here: a sail over a strip of film on a blue tile, with a
// transparent background.

#include <QPixmap>
#include <QRectF>

class QPainter;

namespace about {

inline constexpr QSize LogoSize(53, 57); // as the About box shows it

QPixmap ChenfanLogo(const QSize& size = LogoSize);

// Paints the logo into `target` on any paint device (a pixmap, an image, an SVG file).
void PaintChenfanLogo(QPainter& p, const QRectF& target);

// Where the logo goes on a square icon of that side: its full height, centred across.
QRectF LogoPlaceInSquare(double side);
// The logo on a transparent square: window managers and icon themes take square icons only
// (a 14 × 16 window icon is ignored by some, which then show one of their own).
QPixmap ChenfanIcon(int side);

} // namespace about
