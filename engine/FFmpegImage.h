#pragma once
// Pictures that FFmpeg writes into. libswscale's vectorised paths write whole blocks of pixels,
// so a destination whose rows end exactly at the picture's width is overrun at its end; FFmpeg
// allocates its own pictures with aligned rows and a padded tail for that reason. Every QImage
// that an FFmpeg function fills is made here, with the same room.

#include <QImage>

#include <cstddef>

extern "C" {
struct AVFrame;
}

namespace engine {

// Row length and whole size of such a picture. Rows are aligned to 64 bytes and hold at least
// 32 pixels more than asked for whole blocks; the tail is FFmpeg's input padding and more.
struct ImageLayout {
    int bytesPerLine = 0;
    std::size_t bytes = 0;
};
// Zero size for an empty picture, a format of no whole bytes per pixel, or sizes beyond int.
ImageLayout ffmpegImageLayout(int width, int height, QImage::Format format);

// A QImage of `format` over memory of that layout (av_malloc'ed, freed with the last copy of
// the image). Null when the size is empty or the memory is not there.
QImage ffmpegWritableImage(int width, int height, QImage::Format format);

// A copy of `image` in such memory, for FFmpeg to read: its vectorised readers read whole
// blocks as well. Null for a null image.
QImage ffmpegReadableCopy(const QImage& image);

} // namespace engine
