/*
 * Turns a row's settings and a probe's SourceFacts into the engine's plan of the task, and from
 * that plan derives a size estimate, the refusal of a size target and the text the list shows.
 * planSourceOf feeds taskPlanOf, and every other function here calls taskPlanOf again. The second
 * estimatedBytes takes a plan already made, so a caller that holds one does not plan twice. A
 * quality-mode estimate waits for a sampled video bit rate from the caller. needsSample tells when
 * such a sample is needed, and samePicture tells when one sample serves two rows.
 */
#include "SizeEstimate.h"

#include "ListTexts.h"
#include "TaskOptions.h"

#include <algorithm>

namespace conversion {

// The sample rate always comes from the probe, and a stream's own channel count is used only when
// it is above zero. For two streams a and b, sounds ends as a, b, probe, and defaultSound is 2,
// one past every stream a row can choose.
engine::PlanSource planSourceOf(const SourceFacts& src) {
    engine::PlanSource p;
    p.durationUs = src.durationUs;
    p.video = src.hasVideo;
    if (p.video) {
        p.picture = src.picture;
        // The rotation is applied first and the mirror after it.
        p.orientation = engine::Orientation::turn(src.rotation)
                            .then(engine::Orientation::mirror(src.mirrored, false));
        // A rate of zero or less leaves the PlanSource's frameRate as it was. av_d2q turns the
        // double into a fraction whose terms stay within the given bound.
        if (src.frameRate > 0)
            p.frameRate = av_d2q(src.frameRate, 1001000);
    }
    if (src.hasAudio) {
        // Every stream a row may choose, in file order, then the one the probe describes, which
        // a row that chooses none takes (a track number never names it).
        for (const StreamChoice& a : src.audio)
            p.sounds.push_back({src.sampleRate, a.channels > 0 ? a.channels : src.channels});
        p.defaultSound = static_cast<int>(p.sounds.size());
        p.sounds.push_back({src.sampleRate, src.channels});
    }
    return p;
}

std::optional<engine::TaskPlan> taskPlanOf(const RowSettings& s, const SourceFacts& src,
                                           QString* error) {
    // The input path and output folder are empty, so only the row's settings reach the engine. The
    // output path is the separator followed by the row's output name.
    const TaskOptions task = taskOptions(QString(), QString(), s);
    engine::PlanError why;
    auto plan = engine::planTask(task.input, task.output, task.outputPath, planSourceOf(src), &why);
    // The engine's reason is copied only when planning failed and the caller passed somewhere to
    // put it.
    if (!plan && error)
        *error = why.why;
    return plan;
}

engine::SizeFacts sizeFactsOf(const RowSettings& s, const SourceFacts& src) {
    const auto plan = taskPlanOf(s, src);
    return plan ? plan->sizeFacts : engine::SizeFacts{};
}

namespace {

bool sampledPicture(const RowSettings& s, const engine::TaskPlan& plan) {
    // The plan's video flag decides, not the probe's, so a row whose plan carries no picture needs
    // no sample even in quality mode.
    return s.rate.mode == RateMode::Quality && plan.video;
}

} // namespace

bool needsSample(const RowSettings& s, const SourceFacts& src) {
    // Answers without planning when the mode, or a source without a picture, already settles it.
    if (s.rate.mode != RateMode::Quality || !src.hasVideo)
        return false;
    const auto plan = taskPlanOf(s, src);
    return plan && sampledPicture(s, *plan);
}

std::optional<int64_t> estimatedBytes(const RowSettings& s, const SourceFacts& src,
                                      std::optional<int64_t> sampledVideoBitrate) {
    const auto plan = taskPlanOf(s, src);
    if (!plan)
        return std::nullopt;
    return estimatedBytes(s, *plan, sampledVideoBitrate);
}

std::optional<int64_t> estimatedBytes(const RowSettings& s, const engine::TaskPlan& plan,
                                      std::optional<int64_t> sampledVideoBitrate) {
    const engine::SizeFacts& f = plan.sizeFacts;
    // An unknown or zero duration gives nothing in every mode, before any rate is looked at.
    if (f.durationUs <= 0)
        return std::nullopt;
    // The sound's rate when the row names none: the usual default of FFmpeg's encoders.
    const int64_t audio = f.audioBitrate > 0 ? f.audioBitrate : 128000;
    int64_t video = 0;
    switch (s.rate.mode) {
    // The size mode returns the budget's own expected bytes and never reaches expectedFileBytes. A
    // target that does not fit gives nothing rather than a size.
    case RateMode::TargetSize: {
        const engine::SizeBudget b =
            engine::planSizeBudget(f, s.rate.targetBytes, engine::sizeAimFor(f));
        if (!b.fits)
            return std::nullopt;
        return b.expectedBytes;
    }
    case RateMode::Quality:
        // In quality mode with no planned picture, video stays 0 and the estimate is the sound
        // alone. With a picture, the estimate waits for the sampled rate.
        if (sampledPicture(s, plan)) {
            if (!sampledVideoBitrate)
                return std::nullopt;
            video = *sampledVideoBitrate;
        }
        break;
    case RateMode::Bitrate:
        // An audio-only plan keeps video at 0. A planned picture without a positive video bit rate
        // gives nothing.
        if (f.video) {
            if (plan.output.videoBitrate <= 0)
                return std::nullopt;
            video = plan.output.videoBitrate;
        }
        break;
    }
    const int64_t bytes = engine::expectedFileBytes(f, video, audio);
    // A negative result from expectedFileBytes means no estimate.
    return bytes >= 0 ? std::optional<int64_t>(bytes) : std::nullopt;
}

QString sizeTargetRefusal(const RowSettings& s, const SourceFacts& src, SizeUnit unit) {
    // Rows outside the size mode, or with an unknown duration, are answered before any plan is
    // made.
    if (s.rate.mode != RateMode::TargetSize || src.durationUs <= 0)
        return {};
    const auto plan = taskPlanOf(s, src);
    if (!plan)
        return {};
    const engine::SizeFacts& f = plan->sizeFacts;
    const engine::SizeBudget b =
        engine::planSizeBudget(f, s.rate.targetBytes, engine::sizeAimFor(f));
    if (b.fits)
        return {};
    // a refusal without a smallest size names no size
    if (unit == SizeUnit::Decimal || b.smallestBytes <= 0)
        return b.refusal;
    // In the list's unit, the message is rebuilt from the target and the smallest size through the
    // list's size texts. A plan with a picture adds the hint about resolution and frame rate.
    return QStringLiteral("目标大小 %1 太小：按现在的设置，这个文件至少需要 %2%3")
        .arg(sizeText(s.rate.targetBytes), sizeTextAtLeast(b.smallestBytes),
             f.video ? QStringLiteral("（也可以选择较小的视频分辨率或较低的帧率）") : QString());
}

QString sizeTargetLostBy(const RowSettings& before, const RowSettings& after,
                         const SourceFacts& source) {
    // This refusal is worded in the list's unit. The check on `before` below uses the decimal
    // default, since only whether it is empty counts there.
    const QString now = sizeTargetRefusal(after, source, SizeUnit::List);
    if (now.isEmpty())
        return {};
    // a target that did not fit before is no reason to refuse a change that may mend it
    if (before.rate.mode == RateMode::TargetSize && !sizeTargetRefusal(before, source).isEmpty())
        return {};
    return now;
}

bool samePicture(const RowSettings& a, const RowSettings& b) {
    // The target bytes and the output name are left out, so changing them keeps a sample that was
    // already taken.
    return a.choice == b.choice && a.profile == b.profile && a.edit == b.edit &&
           a.rate.mode == b.rate.mode && a.rate.quality == b.rate.quality;
}

QString estimateText(int64_t bytes) {
    // An estimate to a tenth of a megabyte; small files keep two figures.
    const double mb = static_cast<double>(bytes) / 1024.0 / 1024.0;
    // 1,572,864 bytes is 1.5 and prints "1.5". 524,288 bytes is 0.5, printed as "0.50" and chopped
    // to "0.5". 10,485,760 bytes prints "10.0", chopped to "10." and then to "10".
    QString text = QString::number(mb, 'f', mb < 1 ? 2 : 1);
    // The '.' test stops the chopping once the point is gone, so the zero of "10" stays.
    while (text.contains(QLatin1Char('.')) &&
           (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    return QStringLiteral("≈") + text + QStringLiteral("MB");
}

} // namespace conversion
