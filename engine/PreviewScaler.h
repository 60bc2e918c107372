#pragma once
// Turns video frames into QImages (RGB32): scaled down to a box with the display aspect kept
// (the live preview of a conversion), or at the frame's own size (the player's pictures). The
// one scaler from frames to images; one owner thread.

#include "AvPtr.h"
#include "EditFilters.h"

#include <QImage>
#include <QSize>

namespace engine {

class PreviewScaler {
public:
    explicit PreviewScaler(int maxWidth = 320, int maxHeight = 240)
        : maxWidth_(maxWidth), maxHeight_(maxHeight) {}
    // Pictures at the frame's own size, pixel for pixel.
    static PreviewScaler ownSize() { return PreviewScaler(0, 0); }

    // Pictures come out turned and mirrored so (a source's display rotation: the player shows
    // a phone's portrait clip upright). None by default.
    void setOrientation(const Orientation& orientation) { orientation_ = orientation; }

    // The picture of `frame`, in memory made for FFmpeg to write (FFmpegImage.h), turned as
    // setOrientation says. Null for a frame without a size or a format the scaler does not
    // take.
    QImage toImage(const AVFrame* frame);

    // The size toImage gives `frame`.
    QSize imageSize(const AVFrame* frame) const;
    // Scales `frame` into `image` (RGB32, of imageSize) as it stands. The caller vouches that
    // the image's memory has the room FFmpeg's writes need. False when the scaler refuses.
    bool scaleInto(const AVFrame* frame, QImage& image);

private:
    int maxWidth_, maxHeight_;
    SwsPtr sws_;
    Orientation orientation_;
};

} // namespace engine
