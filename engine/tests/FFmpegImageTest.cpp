// Pictures that FFmpeg writes into: the scaler's destination lies directly before a page that
// may not be touched, so a write past the memory the layout promises ends the test program
// with a fault (swscale is not instrumented, so no sanitizer would see it).

#include "FFmpegImage.h"
#include "PreviewScaler.h"

#include "AvPtr.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace {

// Memory whose last byte lies just before a page that may be neither read nor written.
class GuardedBuffer {
public:
    explicit GuardedBuffer(std::size_t bytes) : bytes_(bytes) {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t body = (bytes + page - 1) / page * page;
        mapped_ = body + page;
        void* base =
            mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) {
            base_ = nullptr;
            return;
        }
        base_ = static_cast<uchar*>(base);
        if (mprotect(base_ + body, page, PROT_NONE) != 0) {
            munmap(base_, mapped_);
            base_ = nullptr;
            return;
        }
        data_ = base_ + body - bytes;
        std::memset(data_, 0x5a, bytes);
    }
    ~GuardedBuffer() {
        if (base_)
            munmap(base_, mapped_);
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uchar* data() const { return data_; }
    std::size_t size() const { return bytes_; }

private:
    std::size_t bytes_;
    std::size_t mapped_ = 0;
    uchar* base_ = nullptr;
    uchar* data_ = nullptr;
};

// A frame of the decoder's kind, filled with a ramp so the scaler has something to convert.
engine::FramePtr makeFrame(int width, int height, AVPixelFormat format) {
    engine::FramePtr frame = engine::makeFrame();
    frame->width = width;
    frame->height = height;
    frame->format = format;
    frame->sample_aspect_ratio = AVRational{1, 1};
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return {};
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->data[plane]; ++plane) {
        const int rows = plane == 0
                             ? height
                             : AV_CEIL_RSHIFT(height, av_pix_fmt_desc_get(format)->log2_chroma_h);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < frame->linesize[plane]; ++x)
                frame->data[plane][y * frame->linesize[plane] + x] = static_cast<uint8_t>(x + y);
    }
    return frame;
}

struct Case {
    int width, height;
    AVPixelFormat format;
};

// Widths that are no multiple of 16 or 32 (1080 is the one that corrupted the window's
// memory), tiny ones, and the pixel formats decoders give.
const Case kCases[] = {
    {1080, 720, AV_PIX_FMT_YUV420P},     {1078, 720, AV_PIX_FMT_YUV420P},
    {302, 226, AV_PIX_FMT_YUV420P},      {33, 17, AV_PIX_FMT_YUV420P},
    {2, 2, AV_PIX_FMT_YUV420P},          {1920, 1080, AV_PIX_FMT_YUV420P},
    {641, 481, AV_PIX_FMT_YUV420P},      {1080, 720, AV_PIX_FMT_YUVJ420P},
    {1078, 608, AV_PIX_FMT_YUV422P},     {1080, 720, AV_PIX_FMT_YUV444P},
    {1078, 720, AV_PIX_FMT_NV12},        {302, 226, AV_PIX_FMT_RGB24},
    {1080, 720, AV_PIX_FMT_BGR0},        {33, 31, AV_PIX_FMT_GRAY8},
    {1080, 720, AV_PIX_FMT_YUV420P10LE},
};

std::string caseName(const Case& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
           av_get_pix_fmt_name(c.format);
}

// The scaler writes the picture into memory of exactly the promised layout, followed by the
// guard page; the test program faults if it writes one byte more.
void scaleNextToGuard(engine::PreviewScaler& scaler, const Case& c) {
    SCOPED_TRACE(caseName(c));
    engine::FramePtr frame = makeFrame(c.width, c.height, c.format);
    ASSERT_TRUE(frame);
    const QSize size = scaler.imageSize(frame.get());
    const engine::ImageLayout layout =
        engine::ffmpegImageLayout(size.width(), size.height(), QImage::Format_RGB32);
    ASSERT_GT(layout.bytes, 0u);
    ASSERT_EQ(layout.bytesPerLine % 64, 0);
    GuardedBuffer memory(layout.bytes);
    ASSERT_NE(memory.data(), nullptr);
    QImage image(memory.data(), size.width(), size.height(), layout.bytesPerLine,
                 QImage::Format_RGB32);
    ASSERT_TRUE(scaler.scaleInto(frame.get(), image));
    // The picture is really there: not the fill pattern any more at its last pixel.
    EXPECT_NE(image.pixel(size.width() - 1, size.height() - 1), 0x5a5a5a5au);
}

TEST(FFmpegImage, ThePlayersPicturesStayInsideTheirMemory) {
    engine::PreviewScaler scaler = engine::PreviewScaler::ownSize();
    for (const Case& c : kCases)
        scaleNextToGuard(scaler, c);
}

TEST(FFmpegImage, TheLivePreviewsScaledPicturesStayInsideTheirMemory) {
    // The box's width follows the source's display aspect, so it lands on odd widths too.
    engine::PreviewScaler scaler;
    for (const Case& c : kCases)
        scaleNextToGuard(scaler, c);
    for (int num : {1, 8, 10, 16, 40, 64}) {
        engine::FramePtr frame = makeFrame(720, 576, AV_PIX_FMT_YUV420P);
        frame->sample_aspect_ratio = AVRational{num, 11};
        const QSize size = scaler.imageSize(frame.get());
        EXPECT_LE(size.width(), 320);
        EXPECT_LE(size.height(), 240);
        scaleNextToGuard(scaler, {720, 576, AV_PIX_FMT_YUV420P});
    }
}

TEST(FFmpegImage, ImagesAreMadeWithTheirLayoutAndHoldThePicture) {
    // What toImage gives: the layout's row length, and the frame's content at its corners.
    engine::PreviewScaler scaler = engine::PreviewScaler::ownSize();
    engine::FramePtr frame = makeFrame(1080, 720, AV_PIX_FMT_BGR0);
    ASSERT_TRUE(frame);
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1080; ++x) {
            uint8_t* p = frame->data[0] + y * frame->linesize[0] + x * 4;
            p[0] = 10, p[1] = static_cast<uint8_t>(x / 5), p[2] = static_cast<uint8_t>(y / 3);
        }
    const QImage image = scaler.toImage(frame.get());
    ASSERT_EQ(image.size(), QSize(1080, 720));
    EXPECT_EQ(image.bytesPerLine(),
              engine::ffmpegImageLayout(1080, 720, QImage::Format_RGB32).bytesPerLine);
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(0, 0, 10));
    EXPECT_EQ(QColor(image.pixel(1079, 719)), QColor(239, 215, 10));
    // A copy made later by Qt (a deep one) no longer points into FFmpeg's memory.
    QImage copy = image;
    copy.setPixel(0, 0, 0xff123456u);
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(0, 0, 10));
}

TEST(FFmpegImage, LayoutsRefuseWhatCannotBeMade) {
    EXPECT_EQ(engine::ffmpegImageLayout(0, 10, QImage::Format_RGB32).bytes, 0u);
    EXPECT_EQ(engine::ffmpegImageLayout(10, -1, QImage::Format_RGB32).bytes, 0u);
    EXPECT_EQ(engine::ffmpegImageLayout(10, 10, QImage::Format_Mono).bytes, 0u);
    EXPECT_EQ(engine::ffmpegImageLayout(1 << 30, 1 << 30, QImage::Format_RGB32).bytes, 0u);
    EXPECT_TRUE(engine::ffmpegWritableImage(0, 0, QImage::Format_RGB32).isNull());
    const QImage rgb = engine::ffmpegReadableCopy(QImage(33, 7, QImage::Format_RGB888));
    EXPECT_EQ(rgb.size(), QSize(33, 7));
    EXPECT_EQ(rgb.bytesPerLine() % 64, 0);
}

} // namespace
