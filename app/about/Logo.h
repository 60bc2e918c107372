#pragma once
// The program's logo, drawn here: a sail over a strip of film on a blue tile, with a
// transparent background.

#include <QPixmap>

namespace about {

inline constexpr QSize LogoSize(53, 57); // as the About box shows it

QPixmap ChenfanLogo(const QSize& size = LogoSize);

} // namespace about
