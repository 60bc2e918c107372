#pragma once
// Turns video frames into QImages (RGB32): scaled down to a box with the display aspect kept
// (the live preview of a conversion), or at the frame's own size (the player's pictures). The
// one scaler from frames to images; one owner thread.

#include "AvPtr.h"

#include <QImage>

namespace engine {

class PreviewScaler {
public:
    explicit PreviewScaler(int maxWidth = 320, int maxHeight = 240)
        : maxWidth_(maxWidth), maxHeight_(maxHeight) {}
    // Pictures at the frame's own size, pixel for pixel.
    static PreviewScaler ownSize() { return PreviewScaler(0, 0); }
    QImage toImage(const AVFrame* frame);

private:
    int maxWidth_, maxHeight_;
    SwsPtr sws_;
};

} // namespace engine
