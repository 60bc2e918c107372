#pragma once
// How a picture is shaped before it is scaled and encoded: turned upright by the source's own
// display rotation (phones store a portrait clip as landscape pixels and a rotation), cropped,
// turned and mirrored by the user, all as one crop of the stored picture and one turn, so a
// picture is never moved twice. Plain geometry and filter texts; no FFmpeg object is made.

extern "C" {
#include <libavutil/rational.h>
}

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>

struct AVStream;

namespace engine {

// One of the eight ways a picture maps onto a rectangle by quarter turns and mirrors, as a
// linear map of pixel coordinates (x to the right, y downwards): x' = xx*x + xy*y,
// y' = yx*x + yy*y, each entry -1, 0 or 1.
struct Orientation {
    int xx = 1, xy = 0, yx = 0, yy = 1;

    // A turn clockwise by a multiple of 90 degrees (others count as none).
    static Orientation turn(int degreesClockwise);
    static Orientation mirror(bool horizontal, bool vertical);
    // What a stream's display matrix (FFmpeg's nine 16.16 numbers) asks for. A rotation that is
    // no multiple of 90 degrees (or a matrix that is none) counts as none; `*exact` says
    // whether the matrix was understood.
    static Orientation fromDisplayMatrix(const int32_t matrix[9], bool* exact = nullptr);

    // This one, then `next`.
    Orientation then(const Orientation& next) const;
    Orientation inverse() const;
    bool isIdentity() const { return xx == 1 && xy == 0 && yx == 0 && yy == 1; }
    // Width and height change places.
    bool swapsSides() const { return xx == 0; }
    // The clockwise turn and whether a horizontal mirror follows it: every orientation is one
    // of the four turns, mirrored or not.
    int degreesClockwise() const;
    bool mirrored() const { return xx * yy - xy * yx < 0; }

    QSize map(QSize size) const;
    // A rectangle of a picture of `size`, in the picture this orientation makes of it.
    QRect map(const QRect& rect, QSize size) const;

    // FFmpeg filters that do it ("transpose=clock", "hflip,vflip"); empty for none.
    QByteArray filters() const;

    friend bool operator==(const Orientation&, const Orientation&) = default;
};

// The source's display rotation and mirroring, from the stream's display matrix.
Orientation sourceOrientation(const AVStream* stream);

// The user's turn (clockwise degrees) followed by mirrors, as the output record names them.
Orientation userOrientation(int rotateDegrees, bool flipHorizontal, bool flipVertical);

// A crop rectangle made fit for encoding: inside a picture of `size`, with even offsets and
// sizes (4:2:0 pictures split colour by pairs of pixels). Null when nothing of it is left.
QRect evenCrop(const QRect& rect, QSize size);

struct PictureEdit {
    Orientation source; // turns the stored picture upright
    QRect crop;         // in the upright picture; null: all of it
    Orientation turn;   // the user's turn and mirrors, after the crop
};

struct ShapedPicture {
    QByteArray filters; // the filters to apply to the stored picture; empty: none
    int width = 0, height = 0;
    AVRational sampleAspect{1, 1};
};

// The filters that shape a stored picture of `width` x `height` pixels of sample aspect `sar`,
// and what comes out of them.
ShapedPicture shapePicture(const PictureEdit& edit, int width, int height, AVRational sar);

// "atrim" that keeps the sound from time zero to `lengthUs` (-1: to its end); the pipeline's
// input already starts at the span's start.
QByteArray soundSpanFilter(int64_t lengthUs);

// `text` as one value of a filter's options inside a filter graph description: escaped for the
// option parser, then for the graph parser.
QByteArray filterArgument(const QString& text);

} // namespace engine
