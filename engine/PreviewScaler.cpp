#include "PreviewScaler.h"

#include "ColourPlan.h"
#include "FFmpegImage.h"

extern "C" {
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

#include <QTransform>

#include <algorithm>

namespace engine {
namespace {

// The matrix of the frame's YUV: its tag, or what players take an untagged picture for.
int matrixOf(const AVFrame* f) {
    if (f->colorspace != AVCOL_SPC_UNSPECIFIED && f->colorspace != AVCOL_SPC_RESERVED &&
        f->colorspace != AVCOL_SPC_RGB)
        return f->colorspace;
    return f->height > 576 || f->width > 1024 ? SWS_CS_ITU709 : SWS_CS_ITU601;
}

bool fullRange(const AVFrame* f) {
    const auto format = static_cast<AVPixelFormat>(f->format);
    return f->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
           format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
           format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

// Reads the frame's YUV with its own matrix and range into full-range RGB.
void useFrameColours(SwsContext* sws, const AVFrame* f) {
    const int* coefficients = sws_getCoefficients(matrixOf(f));
    sws_setColorspaceDetails(sws, coefficients, fullRange(f) ? 1 : 0, coefficients, 1, 0, 1 << 16,
                             1 << 16);
}

// What the scaler reads of a frame: the whole of it, or of an interlaced one its first field
// alone (every other line, chroma lines too), which the scaler stretches to the full height: a
// picture without combing at no cost.
struct Source {
    const uint8_t* data[AV_NUM_DATA_POINTERS] = {};
    int linesize[AV_NUM_DATA_POINTERS] = {};
    int height = 0;

    explicit Source(const AVFrame* f) : height(f->height) {
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
        const bool field = f->interlaced_frame && f->height >= 4 && d &&
                           !(d->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                                         AV_PIX_FMT_FLAG_HWACCEL));
        for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
            data[i] = f->data[i];
            linesize[i] = f->linesize[i];
            if (field && f->data[i]) {
                if (!f->top_field_first)
                    data[i] += linesize[i];
                linesize[i] *= 2;
            }
        }
        if (field)
            height = f->height / 2;
    }
};

// The brightest light of an HDR frame, as the conversion's plan takes it.
double peakNitsOf(const AVFrame* f) {
    if (f->color_trc == AVCOL_TRC_ARIB_STD_B67)
        return 1000;
    if (const AVFrameSideData* sd = av_frame_get_side_data(f, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL)) {
        const auto* light = reinterpret_cast<const AVContentLightMetadata*>(sd->data);
        if (light->MaxCLL > 0)
            return std::clamp<double>(light->MaxCLL, 250, 10000);
    }
    if (const AVFrameSideData* sd =
            av_frame_get_side_data(f, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA)) {
        const auto* m = reinterpret_cast<const AVMasteringDisplayMetadata*>(sd->data);
        if (m->has_luminance && av_q2d(m->max_luminance) > 0)
            return std::clamp(av_q2d(m->max_luminance), 250.0, 10000.0);
    }
    return 1000;
}

} // namespace

QSize PreviewScaler::imageSize(const AVFrame* frame) const {
    if (frame->width <= 0 || frame->height <= 0)
        return {};
    if (maxWidth_ <= 0 || maxHeight_ <= 0) {
        if (!isHdrTransfer(frame->color_trc))
            return {frame->width, frame->height};
        // An HDR picture is tone-mapped at about the size a preview shows, its shape kept: the
        // player keeps its pace.
        const double scale =
            std::min({1.0, double(kHdrWidth) / frame->width, double(kHdrHeight) / frame->height});
        return {std::max(2, int(frame->width * scale) & ~1),
                std::max(2, int(frame->height * scale) & ~1)};
    }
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
    if (isHdrTransfer(frame->color_trc))
        return toneMapInto(frame, image);
    const Source src(frame);
    sws_.reset(sws_getCachedContext(
        sws_.release(), frame->width, src.height, static_cast<AVPixelFormat>(frame->format),
        image.width(), image.height(), AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws_)
        return false;
    useFrameColours(sws_.get(), frame);
    // AV_PIX_FMT_RGB32 is 0xAARRGGBB in native order, the layout of QImage::Format_RGB32.
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    return sws_scale(sws_.get(), src.data, src.linesize, 0, src.height, dst, dstStride) > 0;
}

bool PreviewScaler::toneMapInto(const AVFrame* frame, QImage& image) {
    const int w = image.width(), h = image.height();
    // Planar 16-bit RGB: swscale's quick path from high bit depths.
    const Source src(frame);
    sws_.reset(sws_getCachedContext(sws_.release(), frame->width, src.height,
                                    static_cast<AVPixelFormat>(frame->format), w, h,
                                    AV_PIX_FMT_GBRP16, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws_)
        return false;
    useFrameColours(sws_.get(), frame);
    // Rows aligned to 64 bytes with room for whole blocks past the width, and a spare row.
    hdrStride_ = (w + 64) / 32 * 32;
    const size_t plane = static_cast<size_t>(hdrStride_) * static_cast<size_t>(h + 1);
    hdrPlanes_.resize(3 * plane);
    uint16_t* g = hdrPlanes_.data();
    uint16_t* b = g + plane;
    uint16_t* r = b + plane;
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(g), reinterpret_cast<uint8_t*>(b),
                       reinterpret_cast<uint8_t*>(r), nullptr};
    int dstStride[4] = {hdrStride_ * 2, hdrStride_ * 2, hdrStride_ * 2, 0};
    if (sws_scale(sws_.get(), src.data, src.linesize, 0, src.height, dst, dstStride) <= 0)
        return false;
    const double peak = peakNitsOf(frame);
    if (!toneMap_ || toneMap_->transfer() != frame->color_trc || peak != peakNits_) {
        toneMap_ = std::make_unique<PreviewToneMap>(frame->color_trc, peak);
        peakNits_ = peak;
    }
    for (int y = 0; y < h; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(hdrStride_);
        toneMap_->mapRow(r + row, g + row, b + row, reinterpret_cast<uint32_t*>(image.scanLine(y)),
                         w);
    }
    return true;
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
