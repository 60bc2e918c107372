/*
 * Estimates black bars by sampling decoded pictures across a file and measuring where bright
 * pixels lie. Each sampled frame is converted to 8-bit gray at its stored size. contentOf then
 * finds the rows and columns with enough bright pixels, and the extents of all samples are merged
 * into one. Thin edges are ignored, the rectangle is snapped to even values, mapped into the
 * upright picture and snapped again. Cancellation is checked by the demuxer's interrupt callback
 * and before each sample.
 */
#include "CropDetect.h"

#include "AvPtr.h"
#include "Decoder.h"
#include "Demuxer.h"
#include "EditFilters.h"
#include "EngineError.h"
#include "FFmpegImage.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace engine {
namespace {

// Brighter than this (of 255) is picture, not bar: black in video is 16, and a compressed
// bar's noise stays well below this.
constexpr int kBright = 40;
// A bar thinner than this is an encoder's dark edge, not a bar.
constexpr int kThinnestBar = 4;
// Packets read after a seek to find one picture.
constexpr int kPacketsPerSample = 400;

// Returning 1 makes FFmpeg abandon a blocking read once the flag is set.
int cancelledCallback(void* opaque) {
    return static_cast<const std::atomic<bool>*>(opaque)->load() ? 1 : 0;
}

// The content of one picture in stored pixels; nothing for a picture that is all black.
struct Extent {
    int left, top, right, bottom; // inclusive
};

// A row counts when at least 1% of its width is bright, and a column when 1% of its height is. At
// 1920x1080 that is 19 pixels per row and 10 per column, with a minimum of 1 for tiny pictures.
std::optional<Extent> contentOf(const QImage& gray) {
    const int w = gray.width(), h = gray.height();
    const int enough = std::max(1, w / 100);
    const int enoughInColumn = std::max(1, h / 100);
    std::vector<int> columns(static_cast<size_t>(w), 0);
    int top = -1, bottom = -1;
    for (int y = 0; y < h; ++y) {
        const uchar* row = gray.constScanLine(y);
        int bright = 0;
        for (int x = 0; x < w; ++x) {
            if (row[x] > kBright) {
                ++bright;
                ++columns[static_cast<size_t>(x)];
            }
        }
        if (bright >= enough) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    }
    int left = -1, right = -1;
    for (int x = 0; x < w; ++x) {
        if (columns[static_cast<size_t>(x)] >= enoughInColumn) {
            left = left < 0 ? x : left;
            right = x;
        }
    }
    // Without both a bright row and a bright column the picture counts as all black.
    if (top < 0 || left < 0)
        return std::nullopt;
    return Extent{left, top, right, bottom};
}

} // namespace

BlackBorders detectBlackBorders(const QString& file, const std::atomic<bool>* cancelled,
                                int samples) {
    AVIOInterruptCB interrupt{nullptr, nullptr};
    if (cancelled)
        interrupt = {&cancelledCallback, const_cast<std::atomic<bool>*>(cancelled)};
    Demuxer demux(file, TInputOptions{}, interrupt);
    const int video = demux.bestVideoStream();
    if (video < 0)
        throw EngineError(Stage::Open, QStringLiteral("文件中没有视频画面"), file);
    demux.useOnly(video, -1);
    AVStream* st = demux.stream(video);
    Decoder decoder(st, 1, file);
    const Orientation orientation = sourceOrientation(st);
    const QSize stored(st->codecpar->width, st->codecpar->height);

    BlackBorders result;
    result.picture = orientation.map(stored);
    result.content = QRect(QPoint(0, 0), result.picture);

    std::optional<Extent> all;
    SwsPtr sws;
    QImage gray;
    auto look = [&](AVFrame* frame) {
        // Frames whose size differs from the stream's are skipped, since the gray buffer and the
        // extents use stored pixels.
        if (frame->width != stored.width() || frame->height != stored.height())
            return;
        // The cached context is handed back in and reused while the frame's size and format stay
        // the same.
        sws.reset(sws_getCachedContext(
            sws.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
            frame->width, frame->height, AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr, nullptr));
        if (!sws)
            return;
        if (gray.isNull())
            gray = ffmpegWritableImage(frame->width, frame->height, QImage::Format_Grayscale8);
        if (gray.isNull())
            throw EngineError(Stage::Decode, QStringLiteral("内存不足"), file, AVERROR(ENOMEM));
        uint8_t* planes[4] = {gray.bits(), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(gray.bytesPerLine()), 0, 0, 0};
        sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
        // All-black pictures are counted too, even though they add no extent.
        ++result.samples;
        // The merged extent is the smallest rectangle holding every sample's content, so one dark
        // scene cannot shrink it.
        if (const auto e = contentOf(gray)) {
            if (!all)
                all = e;
            else
                all = Extent{std::min(all->left, e->left), std::min(all->top, e->top),
                             std::max(all->right, e->right), std::max(all->bottom, e->bottom)};
        }
    };

    const int64_t durationUs = demux.durationUs();
    AVFormatContext* ctx = demux.context();
    const int64_t origin = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    PacketPtr pkt = makePacket();
    if (!pkt)
        throw EngineError(Stage::Decode, QStringLiteral("内存不足"), file, AVERROR(ENOMEM));
    samples = std::max(1, samples);
    for (int i = 0; i < samples; ++i) {
        if (cancelled && cancelled->load())
            throw TaskStopped();
        if (durationUs > 0) {
            // The middle of each of `samples` equal parts of the file.
            const int64_t at = origin + durationUs * (2 * i + 1) / (2 * samples);
            // A failed seek on the first sample still reads from where the file stands. A failure
            // on a later sample ends the sampling.
            if (avformat_seek_file(ctx, -1, INT64_MIN, at, at, 0) < 0 && i > 0)
                break;
            // Flushing drops frames buffered before the seek, so the next frame comes from the new
            // position.
            avcodec_flush_buffers(decoder.context());
        } else if (i > 0) {
            // No length: pictures a little apart from the start on.
            for (int skip = 0; skip < 25 && demux.read(pkt.get()); ++skip)
                av_packet_unref(pkt.get());
            avcodec_flush_buffers(decoder.context());
        }
        bool seen = false;
        // Reading stops at the first decoded frame, or after kPacketsPerSample packets.
        for (int n = 0; n < kPacketsPerSample && !seen; ++n) {
            if (!demux.read(pkt.get()))
                break;
            decoder.decode(pkt.get(), [&](AVFrame* f) {
                if (!seen)
                    look(f);
                seen = true;
            });
            av_packet_unref(pkt.get());
        }
        if (!seen)
            decoder.decode(nullptr, [&](AVFrame* f) {
                if (!seen)
                    look(f);
                seen = true;
            });
    }
    // When no sample showed content, the whole picture is reported.
    if (!all)
        return result;

    // Sides whose bar is too thin to be one stay.
    Extent e = *all;
    // Example: a 3-pixel left edge is under kThinnestBar, so that side keeps its full extent.
    if (e.left < kThinnestBar)
        e.left = 0;
    if (e.top < kThinnestBar)
        e.top = 0;
    if (stored.width() - 1 - e.right < kThinnestBar)
        e.right = stored.width() - 1;
    if (stored.height() - 1 - e.bottom < kThinnestBar)
        e.bottom = stored.height() - 1;
    if (e.left == 0 && e.top == 0 && e.right == stored.width() - 1 &&
        e.bottom == stored.height() - 1)
        return result;
    // The inclusive corners match QRect's two-point constructor, e.g. left 0 and right 1919 give a
    // width of 1920.
    const QRect inStored =
        evenCrop(QRect(QPoint(e.left, e.top), QPoint(e.right, e.bottom)), stored);
    if (inStored.isNull())
        return result;
    // Mapping can change which sides are even, so the upright rectangle is snapped again. A null
    // result keeps the full picture.
    const QRect upright = evenCrop(orientation.map(inStored, stored), result.picture);
    if (!upright.isNull())
        result.content = upright;
    return result;
}

} // namespace engine
