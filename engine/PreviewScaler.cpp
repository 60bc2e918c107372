#include "PreviewScaler.h"

#include "FFmpegImage.h"

#include <QTransform>

#include <algorithm>

namespace engine {

QSize PreviewScaler::imageSize(const AVFrame* frame) const {
    if (frame->width <= 0 || frame->height <= 0)
        return {};
    if (maxWidth_ <= 0 || maxHeight_ <= 0)
        return {frame->width, frame->height};
    const AVRational sar =
        frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : AVRational{1, 1};
    const double displayWidth = frame->width * av_q2d(sar);
    const double scale =
        std::min({1.0, maxWidth_ / displayWidth, maxHeight_ / double(frame->height)});
    return {std::max(2, int(displayWidth * scale) & ~1),
            std::max(2, int(frame->height * scale) & ~1)};
}

bool PreviewScaler::scaleInto(const AVFrame* frame, QImage& image) {
    if (image.isNull() || image.format() != QImage::Format_RGB32 ||
        image.size() != imageSize(frame))
        return false;
    sws_.reset(sws_getCachedContext(
        sws_.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
        image.width(), image.height(), AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws_)
        return false;
    // AV_PIX_FMT_RGB32 is 0xAARRGGBB in native order, the layout of QImage::Format_RGB32.
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    return sws_scale(sws_.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride) >
           0;
}

QImage PreviewScaler::toImage(const AVFrame* frame) {
    const QSize size = imageSize(frame);
    if (size.isEmpty())
        return {};
    QImage image = ffmpegWritableImage(size.width(), size.height(), QImage::Format_RGB32);
    if (image.isNull() || !scaleInto(frame, image))
        return {};
    if (orientation_.isIdentity())
        return image;
    // Qt's transform of a picture maps (x, y) to (m11 x + m21 y, m12 x + m22 y) and places
    // the result at the origin, as Orientation does.
    const Orientation& o = orientation_;
    QImage turned = image.transformed(QTransform(o.xx, o.yx, o.xy, o.yy, 0, 0));
    return turned.format() == QImage::Format_RGB32 ? turned
                                                   : turned.convertToFormat(QImage::Format_RGB32);
}

} // namespace engine
