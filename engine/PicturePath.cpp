/*
 * Works out how a task's picture travels from decoder to encoder. picturePath takes the decoded
 * stream's size, format, aspect and guessed rate, runs them through the plan's shaping filters
 * and, when the record names no width, through the record's own filters. It then fits the encoder
 * settings to the output and copies them into the filter target. drawOnPicture then adds colours
 * and burned-in subtitles. Each step that changes the picture leaves a note for the task's log.
 */
#include "PicturePath.h"

#include "ColourPlan.h"
#include "Demuxer.h"
#include "TaskPlan.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace engine {

void drawOnPicture(const TaskPlan& plan, VideoTarget& target, const SubtitleSource& source,
                   int64_t offsetUs, std::unique_ptr<SubtitleBurn>* burn) {
    // Colour goes onto the target before the subtitle check, so a picture without subtitles still
    // gets its colours.
    applyColour(plan.colour, target);
    // With no subtitles, *burn keeps whatever it held and no renderer is made.
    if (source.empty())
        return;
    *burn = std::make_unique<SubtitleBurn>(
        source, offsetUs, target.pictureWidth > 0 ? target.pictureWidth : target.width,
        target.pictureHeight > 0 ? target.pictureHeight : target.height, target.sampleAspect);
    // The renderer draws at pictureWidth×pictureHeight when those are positive, otherwise at the
    // frame's own size. Its filter text becomes pictureFilters, so the renderer kept in *burn must
    // outlive these filters.
    target.pictureFilters = (*burn)->filters();
}

PicturePath picturePath(const TaskPlan& plan, const OutputPlan& out, const Demuxer& input,
                        int stream, const AVCodecContext* decoder, int64_t inputStartUs,
                        const QString& inputName, const QString& outputName) {
    PicturePath path;
    AVStream* st = input.stream(stream);
    VideoSource src;
    src.width = decoder->width;
    src.height = decoder->height;
    // A decoder that reports no pixel format falls back to yuv420p, so fitting always starts from
    // a concrete format.
    src.format = decoder->pix_fmt != AV_PIX_FMT_NONE ? decoder->pix_fmt : AV_PIX_FMT_YUV420P;
    src.sampleAspect = av_guess_sample_aspect_ratio(input.context(), st, nullptr);
    src.frameRate = input.guessedFrameRate(stream);

    const Orientation& own = plan.edit.source;
    if (!own.isIdentity()) {
        const QSize upright = own.map(QSize(src.width, src.height));
        path.notes << QStringLiteral("源画面带有显示方向（顺时针 %1 度%2），转正后 %3×%4")
                          .arg(own.degreesClockwise())
                          .arg(own.mirrored() ? QStringLiteral("，镜像") : QString())
                          .arg(upright.width())
                          .arg(upright.height());
    }
    // The shaping filters rewrite src's size and sample aspect to what they produce, so every
    // later step plans from the shaped picture.
    const QByteArray shape = pictureFilters(plan, &src.width, &src.height, &src.sampleAspect);
    if (!shape.isEmpty())
        path.notes << QStringLiteral("画面处理：%1").arg(QString::fromUtf8(shape));
    // A record that names a width keeps it; otherwise its own filters are probed on the shaped
    // picture to learn the size they give.
    if (!out.videoFilters.isEmpty() && out.width <= 0) {
        // The record's own filters decide the size when the record names none.
        probeVideoFilterOutput(out.videoFilters, src.width, src.height, src.format,
                               src.sampleAspect, &src.width, &src.height, &src.sampleAspect,
                               inputName);
    }
    path.settings = fitVideo(out, src, outputName, &path.notes);
    QString colourNote;
    applyColour(plan.colour, path.settings, &colourNote);
    if (!colourNote.isEmpty())
        path.notes << colourNote;

    VideoTarget& target = path.target;
    const VideoEncoderSettings& s = path.settings;
    target.width = s.width;
    target.height = s.height;
    target.format = s.format;
    target.sampleAspect = s.sampleAspect;
    target.frameRate = s.frameRate;
    // When the guessed source rate has a zero numerator, the output rate stands in for it.
    target.sourceFrameRate = src.frameRate.num > 0 ? src.frameRate : s.frameRate;
    target.shapeFilters = shape;
    target.userFilters = out.videoFilters;
    target.pictureWidth = s.pictureWidth;
    target.pictureHeight = s.pictureHeight;
    int64_t offsetUs = 0;
    // offsetUs is filled in by subtitlesOf and passed through unchanged to the renderer.
    const SubtitleSource subtitles = subtitlesOf(plan, input, inputStartUs, &offsetUs);
    drawOnPicture(plan, target, subtitles, offsetUs, &path.subtitles);
    if (!target.deinterlace.isEmpty())
        path.notes << QStringLiteral("隔行扫描：%1").arg(QString::fromUtf8(target.deinterlace));
    if (!target.pictureFilters.isEmpty())
        path.notes << QStringLiteral("字幕：%1").arg(QString::fromUtf8(target.pictureFilters));
    return path;
}

} // namespace engine
