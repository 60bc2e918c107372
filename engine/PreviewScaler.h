#pragma once
// Turns video frames into QImages (RGB32): scaled down to a box with the display aspect kept
// (the live preview of a conversion), or at the frame's own size (the player's pictures). The
// one scaler from frames to images; one owner thread. Colours are read as the frame's tags say
// (untagged: BT.601 below HD sizes, BT.709 from HD); an HDR picture is tone-mapped to SDR as a
// conversion to an SDR format does it (PreviewToneMap), at the image's size.

#include "AvPtr.h"
#include "EditFilters.h"
#include "PreviewToneMap.h"

#include <QImage>
#include <QSize>

#include <memory>
#include <vector>

namespace engine {

class PreviewScaler {
public:
    explicit PreviewScaler(int maxWidth = 320, int maxHeight = 240)
        : maxWidth_(maxWidth), maxHeight_(maxHeight) {}
    // Pictures at the frame's own size, pixel for pixel; an HDR picture within kHdrWidth x
    // kHdrHeight, its shape kept (tone mapping costs by the pixel).
    static PreviewScaler ownSize() { return PreviewScaler(0, 0); }
    static constexpr int kHdrWidth = 640, kHdrHeight = 360;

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
    bool toneMapInto(const AVFrame* frame, QImage& image);

    int maxWidth_, maxHeight_;
    SwsPtr sws_;
    std::unique_ptr<PreviewToneMap> toneMap_;
    std::vector<uint16_t> hdrPlanes_; // the HDR picture at the image's size: G, B, R planes
    int hdrStride_ = 0;               // in uint16_t
    double peakNits_ = 0;             // of toneMap_
    Orientation orientation_;
};

} // namespace engine
