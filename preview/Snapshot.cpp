/*
 * Saves a preview picture as a snapshot file. nextSnapshotPath picks the first unused name of the
 * form <base>_<n><ext> in the chosen folder, and writeSnapshot writes the image there. BMP, JPG
 * and PNG go through QImageWriter. GIF goes through FFmpeg: swscale converts the picture to the
 * RGB8 palette format, and the gif encoder and muxer write it as one frame. On failure *error
 * receives a reason naming the path, and a failed image write or GIF encoding removes the file it
 * began.
 */
#include "Snapshot.h"

#include "Images.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

namespace preview {

// Drops the part after the last dot, so clip.final.mp4 gives base clip.final and candidates run
// clip.final_1<ext>, clip.final_2<ext> and on until one does not exist. A name without a dot is
// used whole.
QString nextSnapshotPath(const QString& folder, const QString& previewFile, PictureFormat format) {
    const QString fileName = QFileInfo(previewFile).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    QString dir = folder;
    // Adds a separator only when the folder lacks one, accepting either the native separator or
    // '/'.
    if (!dir.endsWith(QDir::separator()) && !dir.endsWith(QLatin1Char('/')))
        dir += QDir::separator();
    const QString ext = settings::PictureFormatExtension(format);
    for (int n = 1;; ++n) {
        const QString candidate = dir + base + QLatin1Char('_') + QString::number(n) + ext;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

namespace {

// Combines the stage name with FFmpeg's text for the error code.
QString ffmpegFailure(const QString& path, const char* stage, int err) {
    return QStringLiteral("无法保存快照 %1（%2）：%3")
        .arg(QDir::toNativeSeparators(path), QString::fromLatin1(stage), engine::avErrorText(err));
}

// One frame through swscale to RGB8, FFmpeg's gif encoder and the gif muxer.
bool writeGif(const QImage& image, const QString& path, QString* error) {
    // swscale reads whole blocks past a row's end, so it reads from memory with that room.
    const QImage rgb = engine::ffmpegReadableCopy(image.convertToFormat(QImage::Format_RGB888));
    // A null copy means the converted picture or its padded copy could not be made.
    if (rgb.isNull()) {
        *error = QStringLiteral("无法保存快照 %1：内存不足").arg(QDir::toNativeSeparators(path));
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
    if (!codec) {
        *error = QStringLiteral("无法保存快照 %1：没有 GIF 编码器").arg(path);
        return false;
    }
    engine::CodecContextPtr enc(avcodec_alloc_context3(codec));
    enc->width = rgb.width();
    enc->height = rgb.height();
    // The encoder takes RGB8 input; the time base set here is copied to the stream later, and the
    // single frame gets pts 0.
    enc->pix_fmt = AV_PIX_FMT_RGB8;
    enc->time_base = AVRational{1, 25};
    int err = avcodec_open2(enc.get(), codec, nullptr);
    if (err < 0) {
        *error = ffmpegFailure(path, "open encoder", err);
        return false;
    }

    engine::FramePtr frame = engine::makeFrame();
    frame->format = AV_PIX_FMT_RGB8;
    frame->width = rgb.width();
    frame->height = rgb.height();
    // Allocates the frame's planes for RGB8 at this size; alignment 0 lets FFmpeg choose.
    if ((err = av_frame_get_buffer(frame.get(), 0)) < 0) {
        *error = ffmpegFailure(path, "frame", err);
        return false;
    }
    engine::SwsPtr sws(sws_getContext(rgb.width(), rgb.height(), AV_PIX_FMT_RGB24, rgb.width(),
                                      rgb.height(), AV_PIX_FMT_RGB8, SWS_BICUBIC, nullptr, nullptr,
                                      nullptr));
    const uint8_t* src[1] = {rgb.constBits()};
    const int srcStride[1] = {static_cast<int>(rgb.bytesPerLine())};
    // A scaler that could not be created and a scale that yields no rows both fail as a colour
    // conversion.
    if (!sws ||
        sws_scale(sws.get(), src, srcStride, 0, rgb.height(), frame->data, frame->linesize) <= 0) {
        *error = QStringLiteral("无法保存快照 %1：无法转换为 GIF 的颜色")
                     .arg(QDir::toNativeSeparators(path));
        return false;
    }
    frame->pts = 0;

    AVFormatContext* raw = nullptr;
    const QByteArray file = QFile::encodeName(path);
    // The muxer is named explicitly, so it does not depend on the path's extension.
    err = avformat_alloc_output_context2(&raw, nullptr, "gif", file.constData());
    if (err < 0 || !raw) {
        *error = ffmpegFailure(path, "muxer", err);
        return false;
    }
    engine::OutputContextPtr out(raw);
    AVStream* st = avformat_new_stream(out.get(), nullptr);
    // The stream takes the opened encoder's size and pixel format before the header is written.
    avcodec_parameters_from_context(st->codecpar, enc.get());
    st->time_base = enc->time_base;
    if ((err = avio_open(&out->pb, file.constData(), AVIO_FLAG_WRITE)) < 0) {
        *error = ffmpegFailure(path, "open file", err);
        return false;
    }
    // a still picture: no looping
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "loop", "-1", 0);
    err = avformat_write_header(out.get(), &opts);
    av_dict_free(&opts);
    if (err < 0) {
        *error = ffmpegFailure(path, "write header", err);
        return false;
    }
    engine::PacketPtr pkt = engine::makePacket();
    // Writes every packet the encoder has ready. EAGAIN (wants more input) and EOF (fully flushed)
    // end the loop normally; any other negative code is returned.
    auto drain = [&]() -> int {
        int r;
        while ((r = avcodec_receive_packet(enc.get(), pkt.get())) >= 0) {
            av_packet_rescale_ts(pkt.get(), enc->time_base, st->time_base);
            pkt->stream_index = st->index;
            if ((r = av_interleaved_write_frame(out.get(), pkt.get())) < 0)
                return r;
        }
        return r == AVERROR(EAGAIN) || r == AVERROR_EOF ? 0 : r;
    };
    // Send the frame, take its packets, send null to flush, take the rest, then write the trailer;
    // the first step that fails supplies the code for the message.
    if ((err = avcodec_send_frame(enc.get(), frame.get())) < 0 || (err = drain()) < 0 ||
        (err = avcodec_send_frame(enc.get(), nullptr)) < 0 || (err = drain()) < 0 ||
        (err = av_write_trailer(out.get())) < 0) {
        *error = ffmpegFailure(path, "encode", err);
        // Releases the output context before the half-written file is removed.
        out.reset();
        QFile::remove(path);
        return false;
    }
    return true;
}

} // namespace

bool writeSnapshot(const QImage& image, const QString& path, PictureFormat format, QString* error) {
    QString ignored;
    // error may be null; messages then go into a local string that is dropped.
    if (!error)
        error = &ignored;
    // Nothing to save: no file is created.
    if (image.isNull() || image.width() == 0) {
        *error = QStringLiteral("没有可以保存的画面");
        return false;
    }
    if (format == PictureFormat::GIF)
        return writeGif(image, path, error);

    QImageWriter writer(path);
    switch (format) {
    case PictureFormat::BMP:
        writer.setFormat("bmp");
        break;
    case PictureFormat::JPG:
        writer.setFormat("jpeg");
        writer.setQuality(90);
        writer.setProgressiveScanWrite(false);
        break;
    case PictureFormat::PNG:
        writer.setFormat("png");
        break;
    // GIF has already returned above; this case keeps the switch complete.
    case PictureFormat::GIF:
        break;
    }
    // JPEG carries no alpha channel, so the picture is converted to RGB888 first; the other
    // formats get the image as it is.
    const QImage picture =
        format == PictureFormat::JPG ? image.convertToFormat(QImage::Format_RGB888) : image;
    if (!writer.write(picture)) {
        *error = QStringLiteral("无法保存快照 %1：%2")
                     .arg(QDir::toNativeSeparators(path), writer.errorString());
        // Removes whatever the failed write left at the path.
        QFile::remove(path);
        return false;
    }
    return true;
}

} // namespace preview
