#include "EditFilters.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace engine {
namespace {

// A 16.16 number as -1, 0 or 1; anything else is no quarter turn.
bool unitOf(int32_t fixed, int* unit) {
    constexpr int32_t kOne = 1 << 16;
    if (std::abs(fixed) < kOne / 10) {
        *unit = 0;
        return true;
    }
    if (std::abs(std::abs(fixed) - kOne) < kOne / 10) {
        *unit = fixed > 0 ? 1 : -1;
        return true;
    }
    return false;
}

QByteArray escaped(const QByteArray& text, const char* specials) {
    QByteArray out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        if (c == '\\' || c == '\'' || c == ' ' || c == '\t' || std::strchr(specials, c))
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

Orientation Orientation::turn(int degreesClockwise) {
    const int quarter = ((degreesClockwise % 360) + 360) % 360 / 90;
    if (degreesClockwise % 90 != 0)
        return {};
    // Clockwise on a picture whose y axis points down: right goes down, down goes left.
    constexpr std::array<Orientation, 4> kTurns{Orientation{1, 0, 0, 1}, Orientation{0, -1, 1, 0},
                                                Orientation{-1, 0, 0, -1},
                                                Orientation{0, 1, -1, 0}};
    return kTurns[static_cast<std::size_t>(quarter)];
}

Orientation Orientation::mirror(bool horizontal, bool vertical) {
    return {horizontal ? -1 : 1, 0, 0, vertical ? -1 : 1};
}

Orientation Orientation::fromDisplayMatrix(const int32_t m[9], bool* exact) {
    // FFmpeg maps a source point (p, q) to (a*p + c*q, b*p + d*q) with a, b, c, d = m[0], m[1],
    // m[3], m[4]: the picture as it is to be shown.
    Orientation o;
    const bool units =
        unitOf(m[0], &o.xx) && unitOf(m[3], &o.xy) && unitOf(m[1], &o.yx) && unitOf(m[4], &o.yy);
    const bool quarter = units && std::abs(o.xx) + std::abs(o.xy) == 1 &&
                         std::abs(o.yx) + std::abs(o.yy) == 1 &&
                         std::abs(o.xx) + std::abs(o.yx) == 1;
    if (exact)
        *exact = quarter;
    return quarter ? o : Orientation{};
}

Orientation Orientation::then(const Orientation& n) const {
    // n * this
    return {n.xx * xx + n.xy * yx, n.xx * xy + n.xy * yy, n.yx * xx + n.yy * yx,
            n.yx * xy + n.yy * yy};
}

Orientation Orientation::inverse() const {
    // The matrices are orthogonal: the inverse is the transpose.
    return {xx, yx, xy, yy};
}

int Orientation::degreesClockwise() const {
    const Orientation turned = mirrored() ? then(mirror(true, false)) : *this;
    for (int degrees : {0, 90, 180, 270}) {
        if (turn(degrees) == turned)
            return degrees;
    }
    return 0;
}

QSize Orientation::map(QSize size) const {
    return swapsSides() ? size.transposed() : size;
}

QRect Orientation::map(const QRect& rect, QSize size) const {
    auto apply = [this](int x, int y) { return QPoint(xx * x + xy * y, yx * x + yy * y); };
    // The picture's corners decide where the turned picture starts.
    int minX = 0, minY = 0;
    for (const QPoint& corner : {apply(0, 0), apply(size.width(), 0), apply(0, size.height()),
                                 apply(size.width(), size.height())}) {
        minX = std::min(minX, corner.x());
        minY = std::min(minY, corner.y());
    }
    const QPoint a = apply(rect.left(), rect.top());
    const QPoint b = apply(rect.left() + rect.width(), rect.top() + rect.height());
    return QRect(QPoint(std::min(a.x(), b.x()) - minX, std::min(a.y(), b.y()) - minY),
                 QSize(std::abs(a.x() - b.x()), std::abs(a.y() - b.y())));
}

QByteArray Orientation::filters() const {
    struct Known {
        Orientation orientation;
        const char* filters;
    };
    // transpose's four directions are the four orientations that swap the sides.
    static const Known kKnown[] = {
        {{1, 0, 0, 1}, ""},
        {{-1, 0, 0, 1}, "hflip"},
        {{1, 0, 0, -1}, "vflip"},
        {{-1, 0, 0, -1}, "hflip,vflip"},
        {{0, -1, 1, 0}, "transpose=dir=clock"},
        {{0, 1, -1, 0}, "transpose=dir=cclock"},
        {{0, 1, 1, 0}, "transpose=dir=cclock_flip"},
        {{0, -1, -1, 0}, "transpose=dir=clock_flip"},
    };
    for (const Known& k : kKnown) {
        if (k.orientation == *this)
            return k.filters;
    }
    return {};
}

Orientation sourceOrientation(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return {};
    int32_t matrix[9];
    std::memcpy(matrix, data, sizeof matrix);
    return Orientation::fromDisplayMatrix(matrix);
}

Orientation userOrientation(int rotateDegrees, bool flipHorizontal, bool flipVertical) {
    return Orientation::turn(rotateDegrees).then(Orientation::mirror(flipHorizontal, flipVertical));
}

QRect evenCrop(const QRect& rect, QSize size) {
    QRect r = rect.intersected(QRect(QPoint(0, 0), size));
    if (r.isEmpty())
        return {};
    // Offsets move in to the next even pixel, sizes shrink to even.
    const int left = (r.left() + 1) & ~1, top = (r.top() + 1) & ~1;
    const int width = (r.left() + r.width() - left) & ~1;
    const int height = (r.top() + r.height() - top) & ~1;
    if (width <= 0 || height <= 0)
        return {};
    return QRect(left, top, width, height);
}

ShapedPicture shapePicture(const PictureEdit& edit, int width, int height, AVRational sar) {
    ShapedPicture out;
    const QSize stored(width, height);
    const QSize upright = edit.source.map(stored);
    QSize size = stored;
    QByteArray filters;
    if (!edit.crop.isNull()) {
        const QRect wanted = evenCrop(edit.crop, upright);
        if (!wanted.isNull() && wanted != QRect(QPoint(0, 0), upright)) {
            // The crop is made on the stored picture, before any turn: fewer pixels to move.
            QRect inStored = edit.source.inverse().map(wanted, upright);
            if (const QRect even = evenCrop(inStored, stored); !even.isNull())
                inStored = even;
            filters = "crop=w=" + QByteArray::number(inStored.width()) +
                      ":h=" + QByteArray::number(inStored.height()) +
                      ":x=" + QByteArray::number(inStored.left()) +
                      ":y=" + QByteArray::number(inStored.top());
            size = inStored.size();
        }
    }
    const Orientation total = edit.source.then(edit.turn);
    if (const QByteArray turn = total.filters(); !turn.isEmpty())
        filters += (filters.isEmpty() ? "" : ",") + turn;
    out.filters = filters;
    const QSize shaped = total.map(size);
    out.width = shaped.width();
    out.height = shaped.height();
    out.sampleAspect = sar.num > 0 && sar.den > 0 ? sar : AVRational{1, 1};
    if (total.swapsSides())
        out.sampleAspect = av_inv_q(out.sampleAspect);
    return out;
}

QByteArray soundSpanFilter(int64_t lengthUs) {
    QByteArray f = "atrim=start=0";
    if (lengthUs > 0)
        f += ":end=" + QByteArray::number(static_cast<double>(lengthUs) / 1e6, 'f', 6);
    return f;
}

QByteArray filterArgument(const QString& text) {
    // The option parser splits at ':', the graph parser at '[', ']', ',' and ';'; both take a
    // backslash as "the next character as it is".
    return escaped(escaped(text.toUtf8(), ":"), "[],;");
}

} // namespace engine
