/*
 * Turns an opened input and the user's options into the plan every pass converts by. planSourceOf
 * gathers what the input offers: picture size, orientation, frame rate, colour, its sound tracks
 * and metadata. planTask checks the options against those facts and the output plan, then fills
 * the span, picture edit, sizes, rate, colour, subtitles, sound and the figures for a size
 * estimate. When it refuses, it says whether the input or the output settings are at fault.
 * pictureFilters and subtitlesOf read a finished plan while a pass is set up.
 */
#include "TaskPlan.h"

#include "Demuxer.h"
#include "SubtitleSource.h"

#include <algorithm>

namespace engine {
namespace {

// A zero or negative side, such as an unknown 0/0 or a broken 30000/0, gives 0 rather than a
// division; 30000/1001 gives about 29.97.
double rateOf(AVRational r) {
    return r.num > 0 && r.den > 0 ? av_q2d(r) : 0;
}

} // namespace

PlanSource planSourceOf(const Demuxer& input) {
    PlanSource s;
    s.durationUs = input.durationUs();
    const AVFormatContext* ctx = input.context();
    const int video = input.bestVideoStream();
    if (video >= 0) {
        s.video = true;
        const AVStream* st = input.stream(video);
        s.orientation = sourceOrientation(st);
        // The coded size goes through the stream's orientation, and planTask checks crops against
        // the result.
        s.picture = s.orientation.map(QSize(st->codecpar->width, st->codecpar->height));
        s.frameRate = input.guessedFrameRate(video);
        s.colour = sourceColourOf(st);
    }
    // The input was opened with the record's sound track: that stream is the one it takes.
    const int audio = input.bestAudioStream();
    // sounds holds every audio stream in stream order, so defaultSound is a position in that list,
    // not a stream index. With video at 0, audio at 1 and 2, and best audio 2, the list has two
    // entries and defaultSound is 1.
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVCodecParameters* par = ctx->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (static_cast<int>(i) == audio)
            s.defaultSound = static_cast<int>(s.sounds.size());
        s.sounds.push_back({par->sample_rate, par->ch_layout.nb_channels});
    }
    // With no stream to take, the list is emptied, so any AudioTrack fails planTask's range check
    // and the task has no audio.
    if (audio < 0)
        s.sounds.clear(); // none the task can take
    s.metadata = sourceMetadataOf(ctx, video, audio);
    return s;
}

// On refusal it returns nothing and, when error is not null, fills it; the flag is true when the
// input is at fault and false when the output settings are.
std::optional<TaskPlan> planTask(const TInputOptions& in, const TOutputOptions& o,
                                 const QString& outputFile, const PlanSource& src,
                                 PlanError* error) {
    auto fail = [&](const QString& why, bool input) {
        if (error)
            *error = PlanError{why, input};
        return std::optional<TaskPlan>{};
    };
    TaskPlan t;

    // The span: progress counts it, and reading ends after it.
    t.startUs = std::max<int64_t>(0, in.TimeStart);
    t.lengthUs = o.TimeLength > 0 ? o.TimeLength : -1;
    // Example: 60 s input, TimeStart 10 s, TimeLength 20 s gives 50 s, then 20 s. Unknown duration
    // with TimeLength 20 s gives 20 s; with neither the result is -1.
    int64_t total = src.durationUs > 0 ? src.durationUs : -1;
    if (total > 0 && in.TimeStart > 0) {
        if (in.TimeStart >= total)
            return fail(QStringLiteral("开始时间 %1 秒不在输入文件的长度 %2 秒之内")
                            .arg(in.TimeStart / 1e6, 0, 'f', 3)
                            .arg(total / 1e6, 0, 'f', 3),
                        true);
        total -= in.TimeStart;
    }
    if (o.TimeLength > 0)
        total = total > 0 ? std::min(total, o.TimeLength) : o.TimeLength;
    t.durationUs = total;

    SourceHints hints;
    hints.frameRate = src.frameRate;
    QString why;
    auto output = planOutput(o, outputFile, hints, &why);
    if (!output)
        return fail(why, false);
    t.output = std::move(*output);
    const OutputPlan& out = t.output;

    const bool hasVideo = src.video;
    // AudioTrack counts within the sounds list. A negative value picks the default, and one past
    // the end leaves the task without audio rather than failing.
    const int sound = in.AudioTrack >= 0 ? in.AudioTrack : src.defaultSound;
    const bool hasAudio = sound >= 0 && sound < static_cast<int>(src.sounds.size());
    // Only an explanation from the output plan fails the task; a missing encoder without one just
    // leaves that kind of media out. DisableVideo skips the video check.
    if (hasVideo && !o.DisableVideo && !out.videoEncoder && !out.videoUnavailable.isEmpty())
        return fail(out.videoUnavailable, false);
    if (hasAudio && !out.audioEncoder && !out.audioUnavailable.isEmpty())
        return fail(out.audioUnavailable, false);
    t.video = hasVideo && out.videoEncoder;
    t.audio = hasAudio && out.audioEncoder;
    // The message names what is lacking: both kinds, audio in the input for an audio-only format,
    // or else video for a video-only format.
    if (!t.video && !t.audio) {
        if (!hasVideo && !hasAudio)
            return fail(QStringLiteral("输入文件中没有可以转换的视频或音频"), true);
        if (!hasAudio)
            return fail(
                QStringLiteral("输出格式“%1”只存放音频，而输入文件中没有音频").arg(out.muxer->name),
                true);
        return fail(
            QStringLiteral("输出格式“%1”只存放视频，而输入文件中没有视频").arg(out.muxer->name),
            true);
    }

    if (t.video) {
        if (o.Rotate % 90 != 0 || o.Rotate < 0 || o.Rotate >= 360)
            return fail(
                QStringLiteral("旋转角度只能是 90、180 或 270 度，不能是 %1 度").arg(o.Rotate),
                false);
        t.edit.source = src.orientation;
        t.edit.turn = userOrientation(o.Rotate, o.FlipHorizontal, o.FlipVertical);
        const QSize upright = src.picture;
        QSize shown = upright;
        // A crop applies only when both sides are positive. Against a 1920×1080 picture, 1000×1080
        // at x 1000 fails because its right edge is 2000; an unknown size is not checked.
        if (o.CropWidth > 0 && o.CropHeight > 0) {
            t.edit.crop = QRect(o.CropX, o.CropY, o.CropWidth, o.CropHeight);
            if (o.CropX < 0 || o.CropY < 0 ||
                (!upright.isEmpty() && !QRect(QPoint(0, 0), upright).contains(t.edit.crop)))
                return fail(QStringLiteral("裁剪区域 %1:%2:%3:%4 超出了 %5×%6 的画面")
                                .arg(o.CropWidth)
                                .arg(o.CropHeight)
                                .arg(o.CropX)
                                .arg(o.CropY)
                                .arg(upright.width())
                                .arg(upright.height()),
                            true);
            shown = t.edit.crop.size();
        }
        // A turn by 90 or 270 degrees swaps the sides: a 1280×720 crop becomes 720×1280, and the
        // output takes that size unless its own width or height is set.
        if (t.edit.turn.swapsSides())
            shown.transpose();
        t.shaped = shown;
        t.width = out.width > 0 ? out.width : shown.width();
        t.height = out.height > 0 ? out.height : shown.height();
        t.frameRate = rateOf(out.frameRate.num > 0 ? out.frameRate : src.frameRate);
        t.subtitleCharset = o.SubtitleCharset;
        t.colour = planColour(src.colour, out, o.ConvertToSdr, t.width, t.height);
        // A separate subtitle file wins over a subtitle stream, which is read again from the input
        // file itself.
        if (!o.SubtitleFile.isEmpty()) {
            t.subtitleFile = o.SubtitleFile;
        } else if (o.SubtitleStream >= 0) {
            t.subtitleFile = in.FileName;
            t.subtitleStream = o.SubtitleStream;
        }
    }
    if (t.audio) {
        // The user's choice is kept as given, negative when the default track was taken.
        t.soundTrack = in.AudioTrack;
        const PlanSource::Sound& s = src.sounds[static_cast<size_t>(sound)];
        t.sampleRate = out.sampleRate > 0 ? out.sampleRate : s.sampleRate;
        t.channels = out.channels > 0 ? out.channels : s.channels;
    }

    if (o.KeepMetadata) {
        // A subtitle stream burned into the picture is not also a track of its own.
        t.kept = planKeptMetadata(src.metadata, out.muxer, {t.startUs, t.durationUs}, t.video,
                                  t.audio, t.subtitleStream);
    }

    // Fields for a kind of media that is not converted stay at their defaults.
    SizeFacts& f = t.sizeFacts;
    f.durationUs = t.durationUs;
    f.container = QString::fromUtf8(out.muxer->name);
    f.video = t.video;
    if (t.video) {
        f.videoEncoder = QString::fromUtf8(out.videoEncoder->name);
        f.width = t.width;
        f.height = t.height;
        f.frameRate = t.frameRate;
    }
    f.audio = t.audio;
    if (t.audio) {
        f.audioEncoder = QString::fromUtf8(out.audioEncoder->name);
        f.audioBitrate = out.audioBitrate;
        for (int r : out.audioBitrates)
            f.audioBitrates.push_back(r);
        f.sampleRate = t.sampleRate;
        f.channels = t.channels;
    }
    f.keptBytes = t.kept.bytes();
    return t;
}

// Width, height and sample aspect go in as the decoder's and come back as the filters deliver
// them.
QByteArray pictureFilters(const TaskPlan& plan, int* width, int* height, AVRational* sar) {
    const ShapedPicture shaped = shapePicture(plan.edit, *width, *height, *sar);
    *width = shaped.width;
    *height = shaped.height;
    *sar = shaped.sampleAspect;
    return shaped.filters;
}

SubtitleSource subtitlesOf(const TaskPlan& plan, const Demuxer& input, int64_t inputStartUs,
                           int64_t* offsetUs) {
    SubtitleSource subtitles;
    *offsetUs = 0;
    if (plan.subtitleFile.isEmpty())
        return subtitles;
    subtitles.file = plan.subtitleFile;
    subtitles.stream = plan.subtitleStream;
    subtitles.charset = plan.subtitleCharset;
    // Picture time zero is this moment of the subtitles: of the input's own clock for its
    // streams, of its first moment for a subtitle file.
    *offsetUs = subtitles.stream >= 0 ? input.startOffsetUs() : std::max<int64_t>(0, inputStartUs);
    return subtitles;
}

} // namespace engine
