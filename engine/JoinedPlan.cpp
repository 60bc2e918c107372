// Planning of a joined task: each part as a task of its own, then the shape of the whole.

#include "TaskPlan.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {
namespace {} // namespace

TInputOptions partInput(const TJoinPart& part) {
    TInputOptions in;
    in.FileName = part.FileName;
    in.TimeStart = part.TimeStart;
    in.AudioTrack = part.AudioTrack;
    return in;
}

TOutputOptions partOutput(const TJoinPart& part, const TOutputOptions& output) {
    TOutputOptions o = output;
    o.TimeLength = part.TimeLength;
    o.CropX = part.CropX;
    o.CropY = part.CropY;
    o.CropWidth = part.CropWidth;
    o.CropHeight = part.CropHeight;
    o.Rotate = part.Rotate;
    o.FlipHorizontal = part.FlipHorizontal;
    o.FlipVertical = part.FlipVertical;
    o.SubtitleFile = part.SubtitleFile;
    o.SubtitleStream = part.SubtitleStream;
    o.SubtitleCharset = part.SubtitleCharset;
    return o;
}

// Every part is written in the whole's colours. The whole keeps an HDR picture HDR only when
// every part's picture is HDR of the same kind (an SDR part cannot be made HDR): otherwise the HDR
// parts are tone-mapped like any HDR source into an SDR file. Each part keeps how its own picture
// is read and its own fields.
void writeInOneColour(ColourPlan& whole, std::vector<JoinedPart>& parts) {
    const bool sameHdr = std::all_of(parts.begin(), parts.end(), [&whole](const JoinedPart& p) {
        const ColourPlan& c = p.plan.colour;
        return !p.plan.video || (c.hdr && c.sourceTransfer == whole.sourceTransfer &&
                                 c.sourcePrimaries == whole.sourcePrimaries);
    });
    if (whole.keepHdr && !sameHdr) {
        whole.keepHdr = false;
        whole.toneMap = true;
        whole.primaries = AVCOL_PRI_BT709;
        whole.transfer = AVCOL_TRC_BT709;
        whole.matrix = AVCOL_SPC_BT709;
        whole.mastering.reset();
        whole.light.reset();
    }
    for (JoinedPart& part : parts) {
        ColourPlan& c = part.plan.colour;
        c.keepHdr = c.hdr && whole.keepHdr;
        c.toneMap = c.hdr && !whole.keepHdr;
        c.primaries = whole.primaries;
        c.transfer = whole.transfer;
        c.matrix = whole.matrix;
        c.mastering = whole.mastering;
        c.light = whole.light;
    }
}

int64_t partFrames(int64_t durationUs, double frameRate) {
    if (durationUs <= 0 || frameRate <= 0)
        return 1;
    return std::max<int64_t>(1, std::llround(durationUs * frameRate / 1e6));
}

std::optional<TaskPlan> planJoinedTask(const TInputOptions& input, const TOutputOptions& output,
                                       const QString& outputFile,
                                       const std::vector<PlanSource>& sources, PlanError* error) {
    auto fail = [&](const QString& why, bool inputFault) {
        if (error)
            *error = PlanError{why, inputFault};
        return std::optional<TaskPlan>{};
    };
    const qsizetype count = input.JoinParts.size();
    if (count == 0 || sources.size() != static_cast<size_t>(count))
        return fail(QStringLiteral("合并的文件没有可以转换的片段"), true);

    std::vector<JoinedPart> parts;
    int firstVideo = -1, firstAudio = -1;
    for (qsizetype i = 0; i < count; ++i) {
        const TJoinPart& part = input.JoinParts[i];
        JoinedPart p;
        p.input = partInput(part);
        PlanError why;
        auto planned = planTask(p.input, partOutput(part, output), outputFile,
                                sources[static_cast<size_t>(i)], &why);
        if (!planned)
            return fail(QStringLiteral("第 %1 段“%2”：%3")
                            .arg(i + 1)
                            .arg(QFileInfo(part.FileName).fileName(), why.why),
                        why.input);
        p.plan = std::move(*planned);
        p.title = part.Title.isEmpty() ? QFileInfo(part.FileName).fileName() : part.Title;
        if (p.plan.video && firstVideo < 0)
            firstVideo = static_cast<int>(i);
        if (p.plan.audio && firstAudio < 0)
            firstAudio = static_cast<int>(i);
        parts.push_back(std::move(p));
    }

    // The whole: the first picture's upright (edited) shape and rate, the first sound's rate
    // and channels, or what the output's record says.
    TaskPlan t = firstVideo >= 0 ? parts[static_cast<size_t>(firstVideo)].plan : parts[0].plan;
    if (firstAudio >= 0) {
        const TaskPlan& sound = parts[static_cast<size_t>(firstAudio)].plan;
        t.audio = true;
        t.soundTrack = sound.soundTrack;
        t.sampleRate = sound.sampleRate;
        t.channels = sound.channels;
    }
    if (t.video && t.frameRate <= 0)
        t.frameRate = 25;
    writeInOneColour(t.colour, parts);
    // The parts' spans are their own: the whole is not trimmed.
    t.startUs = 0;
    t.lengthUs = -1;

    int64_t total = 0, frames = 0;
    bool known = true;
    for (size_t i = 0; i < parts.size(); ++i) {
        const int64_t d = parts[i].plan.durationUs;
        known = known && d > 0;
        Chapter mark;
        mark.title = parts[i].title;
        if (t.video) {
            // Every part takes whole pictures of the joined rate, and its sound as long.
            mark.startUs = std::llround(frames * 1e6 / t.frameRate);
            frames += partFrames(d, t.frameRate);
            mark.endUs = std::llround(frames * 1e6 / t.frameRate);
        } else {
            mark.startUs = total;
            mark.endUs = total + std::max<int64_t>(0, d);
        }
        total = mark.endUs;
        t.kept.chapters.push_back(mark);
    }
    t.durationUs = known ? total : -1;
    // Chapters go with the header (MP4's chapter track too), before the parts are read: a part
    // whose file does not tell its length (a raw H.264 stream) would put every mark after it
    // in the wrong place, so such a join gets none.
    if (!holdsChapters(t.output.muxer) || !known)
        t.kept.chapters.clear();

    SizeFacts& f = t.sizeFacts;
    f.durationUs = t.durationUs;
    f.audio = t.audio;
    if (t.audio) {
        f.audioEncoder = QString::fromUtf8(t.output.audioEncoder->name);
        f.audioBitrate = t.output.audioBitrate;
        f.audioBitrates.clear();
        for (int r : t.output.audioBitrates)
            f.audioBitrates.push_back(r);
        f.sampleRate = t.output.sampleRate > 0 ? t.output.sampleRate : t.sampleRate;
        f.channels = t.output.channels > 0 ? t.output.channels : t.channels;
        t.sampleRate = f.sampleRate;
        t.channels = f.channels;
    }
    t.parts = std::move(parts);
    return t;
}

} // namespace engine
