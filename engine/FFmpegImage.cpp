/*
 * Makes QImages with room for FFmpeg's block-wise readers and writers. ffmpegImageLayout works out
 * a padded row length and a total size with a tail. ffmpegWritableImage wraps zeroed av_malloc
 * memory of that size in a QImage that frees it. ffmpegReadableCopy copies a picture into such
 * memory row by row.
 */
#include "FFmpegImage.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include <cstring>
#include <limits>

namespace engine {
namespace {

constexpr int kRowAlign = 64;    // bytes; the widest vector store FFmpeg has (AVX-512)
constexpr int kSlackPixels = 32; // a whole block past the last pixel of a row
constexpr std::size_t kTail = 2 * AV_INPUT_BUFFER_PADDING_SIZE;

void freeBuffer(void* data) {
    av_free(data);
}

} // namespace

ImageLayout ffmpegImageLayout(int width, int height, QImage::Format format) {
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (width <= 0 || height <= 0 || depth <= 0 || depth % 8 != 0)
        return {};
    const std::size_t bytesPerPixel = static_cast<std::size_t>(depth / 8);
    // For example, width 100 at 3 bytes per pixel gives (100+32)*3 = 396 bytes, which rounds up to
    // 448.
    std::size_t line = (static_cast<std::size_t>(width) + kSlackPixels) * bytesPerPixel;
    line = (line + kRowAlign - 1) / kRowAlign * kRowAlign;
    const std::size_t bytes = line * static_cast<std::size_t>(height) + kTail;
    // The division check catches a line*height product that wrapped around.
    if (line > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        bytes / line < static_cast<std::size_t>(height))
        return {};
    return {static_cast<int>(line), bytes};
}

QImage ffmpegWritableImage(int width, int height, QImage::Format format) {
    const ImageLayout layout = ffmpegImageLayout(width, height, format);
    if (layout.bytes == 0)
        return {};
    auto* data = static_cast<uchar*>(av_malloc(layout.bytes));
    if (!data)
        return {};
    // The padding is never shown; cleared so that nothing reads what was there before.
    std::memset(data, 0, layout.bytes);
    // freeBuffer receives data as its argument once the last QImage sharing the memory is gone.
    QImage image(data, width, height, layout.bytesPerLine, format, freeBuffer, data);
    if (image.isNull())
        av_free(data);
    return image;
}

QImage ffmpegReadableCopy(const QImage& image) {
    if (image.isNull())
        return {};
    QImage copy = ffmpegWritableImage(image.width(), image.height(), image.format());
    if (copy.isNull())
        return {};
    // Only the visible pixels of each row are copied, because the source stride may differ. The
    // copy's padding stays zeroed.
    const std::size_t row = static_cast<std::size_t>(image.width()) * (image.depth() / 8);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(copy.scanLine(y), image.constScanLine(y), row);
    return copy;
}

} // namespace engine
