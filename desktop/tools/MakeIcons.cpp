// Draws the program's icon for the desktop's icon theme from the logo the About box shows:
// PNG files at the theme's fixed sizes and an SVG file for any other size, all from the same
// painting code. Run by the build.
//
//   make_icons OUTPUT_FOLDER ICON_NAME
//
// writes OUTPUT_FOLDER/<N>x<N>/apps/ICON_NAME.png for each size and
// OUTPUT_FOLDER/scalable/apps/ICON_NAME.svg, the hicolor theme's layout.

#include "Logo.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

namespace {

constexpr int kPngSizes[] = {48, 128, 256};
constexpr int kSvgSize = 256;

bool writePng(const QString& folder, const QString& name, int side) {
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(side);
    if (!QDir().mkpath(dir))
        return false;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        about::PaintChenfanLogo(p, about::LogoPlaceInSquare(side));
    }
    return image.save(QStringLiteral("%1/%2.png").arg(dir, name), "PNG");
}

bool writeSvg(const QString& folder, const QString& name) {
    const QString dir = folder + QStringLiteral("/scalable/apps");
    if (!QDir().mkpath(dir))
        return false;
    QSvgGenerator svg;
    svg.setFileName(QStringLiteral("%1/%2.svg").arg(dir, name));
    svg.setSize(QSize(kSvgSize, kSvgSize));
    svg.setViewBox(QRect(0, 0, kSvgSize, kSvgSize));
    svg.setTitle(QStringLiteral("晨帆FLV视频转换器"));
    QPainter p;
    if (!p.begin(&svg))
        return false;
    about::PaintChenfanLogo(p, about::LogoPlaceInSquare(kSvgSize));
    return p.end();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: make_icons OUTPUT_FOLDER ICON_NAME\n");
        return 2;
    }
    const QString folder = args[1];
    const QString name = args[2];
    for (int side : kPngSizes) {
        if (!writePng(folder, name, side)) {
            std::fprintf(stderr, "make_icons: cannot write the %d px icon in %s\n", side,
                         qPrintable(folder));
            return 1;
        }
    }
    if (!writeSvg(folder, name)) {
        std::fprintf(stderr, "make_icons: cannot write the SVG icon in %s\n", qPrintable(folder));
        return 1;
    }
    return 0;
}
