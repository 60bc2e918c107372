#include "SizeEstimate.h"

#include "ListTexts.h"

#include "PresetChoice.h"
#include "Presets.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace conversion {
namespace {

// The catalogue's encoder names as the engine resolves them.
QString engineAudioEncoder(const QString& name) {
    if (name == QLatin1String("AUTO"))
        return {};
    if (name == QLatin1String("libfaac"))
        return QStringLiteral("aac");
    return name;
}

bool parseSize(const QString& text, int* width, int* height) {
    static const QRegularExpression size(QStringLiteral(R"(^\s*(\d+)\s*[*xX]\s*(\d+)\s*$)"));
    const auto m = size.match(text);
    if (!m.hasMatch())
        return false;
    *width = m.captured(1).toInt();
    *height = m.captured(2).toInt();
    return true;
}

} // namespace

engine::SizeFacts sizeFactsOf(const RowSettings& s, const SourceFacts& src) {
    const catalogue::Profile& p = s.profile;
    engine::SizeFacts f;
    f.durationUs = durationToConvertUs(src.durationUs, s.edit);
    // A disc target's muxer, else the container the extension names.
    if (!p.Video_TargetType.isEmpty())
        f.container = p.Video_TargetType;
    else if (!p.Video_FileExt.isEmpty())
        f.container = p.Video_FileExt;
    else
        f.container = QFileInfo(s.outputName).suffix();

    f.video = src.hasVideo && !p.Video_DisableVideo;
    if (f.video) {
        f.videoEncoder = p.Video_VideoCodec;
        if (!parseSize(p.Video_FrameSize, &f.width, &f.height)) {
            // the picture the row's shape leaves: upright, cropped, turned
            QSize shown = s.edit.crop.isEmpty() ? src.picture : s.edit.crop.size();
            if (s.edit.rotate % 180 != 0)
                shown.transpose();
            f.width = shown.width();
            f.height = shown.height();
        }
        bool ok = false;
        const double rate = p.Video_FrameRate.toDouble(&ok);
        f.frameRate = ok && rate > 0 ? rate : src.frameRate;
    }
    f.audio = src.hasAudio;
    if (f.audio) {
        f.audioEncoder = engineAudioEncoder(p.Video_AudioCodec);
        f.audioBitrate = p.Video_AudioBitrate > 0 ? p.Video_AudioBitrate : 0;
        for (const QString& entry :
             catalogue::presetEntries(s.choice.formatCode(), catalogue::PresetKind::AudioBitrate)) {
            if (const auto bits = catalogue::kbpsToBitsPerSecond(entry))
                f.audioBitrates.push_back(*bits);
        }
        bool ok = false;
        const int rate = p.Video_AudioSampleRate.toInt(&ok);
        f.sampleRate = ok && rate > 0 ? rate : src.sampleRate;
        const int channels = p.Video_AudioChannels.toInt(&ok);
        // the chosen sound track's channels, where the row chooses one
        const std::size_t track = static_cast<std::size_t>(std::max(0, s.edit.audioTrack));
        const int sourceChannels =
            track > 0 && track <= src.audio.size() && src.audio[track - 1].channels > 0
                ? src.audio[track - 1].channels
                : src.channels;
        f.channels = ok && channels > 0 ? channels : sourceChannels;
    }
    return f;
}

bool needsSample(const RowSettings& s, const SourceFacts& src) {
    return s.rate.mode == RateMode::Quality && src.hasVideo && !s.profile.Video_DisableVideo;
}

std::optional<int64_t> estimatedBytes(const RowSettings& s, const SourceFacts& src,
                                      std::optional<int64_t> sampledVideoBitrate) {
    const engine::SizeFacts f = sizeFactsOf(s, src);
    if (f.durationUs <= 0)
        return std::nullopt;
    // The sound's rate when the row names none: the usual default of FFmpeg's encoders.
    const int64_t audio = f.audioBitrate > 0 ? f.audioBitrate : 128000;
    int64_t video = 0;
    switch (s.rate.mode) {
    case RateMode::TargetSize: {
        const engine::SizeBudget b =
            engine::planSizeBudget(f, s.rate.targetBytes, engine::sizeAimFor(f));
        if (!b.fits)
            return std::nullopt;
        return b.expectedBytes;
    }
    case RateMode::Quality:
        if (needsSample(s, src)) {
            if (!sampledVideoBitrate)
                return std::nullopt;
            video = *sampledVideoBitrate;
        }
        break;
    case RateMode::Bitrate:
        if (f.video) {
            if (s.profile.Video_VideoBitrate <= 0)
                return std::nullopt;
            video = s.profile.Video_VideoBitrate;
        }
        break;
    }
    const int64_t bytes = engine::expectedFileBytes(f, video, audio);
    return bytes >= 0 ? std::optional<int64_t>(bytes) : std::nullopt;
}

QString sizeTargetRefusal(const RowSettings& s, const SourceFacts& src, SizeUnit unit) {
    if (s.rate.mode != RateMode::TargetSize || src.durationUs <= 0)
        return {};
    const engine::SizeFacts f = sizeFactsOf(s, src);
    const engine::SizeBudget b =
        engine::planSizeBudget(f, s.rate.targetBytes, engine::sizeAimFor(f));
    if (b.fits)
        return {};
    // a refusal without a smallest size names no size
    if (unit == SizeUnit::Decimal || b.smallestBytes <= 0)
        return b.refusal;
    return QStringLiteral("目标大小 %1 太小：按现在的设置，这个文件至少需要 %2%3")
        .arg(sizeText(s.rate.targetBytes), sizeTextAtLeast(b.smallestBytes),
             f.video ? QStringLiteral("（也可以选择较小的视频分辨率或较低的帧率）") : QString());
}

QString sizeTargetLostBy(const RowSettings& before, const RowSettings& after,
                         const SourceFacts& source) {
    const QString now = sizeTargetRefusal(after, source, SizeUnit::List);
    if (now.isEmpty())
        return {};
    // a target that did not fit before is no reason to refuse a change that may mend it
    if (before.rate.mode == RateMode::TargetSize && !sizeTargetRefusal(before, source).isEmpty())
        return {};
    return now;
}

bool samePicture(const RowSettings& a, const RowSettings& b) {
    return a.choice == b.choice && a.profile == b.profile && a.edit == b.edit &&
           a.rate.mode == b.rate.mode && a.rate.quality == b.rate.quality;
}

QString estimateText(int64_t bytes) {
    // An estimate to a tenth of a megabyte; small files keep two figures.
    const double mb = static_cast<double>(bytes) / 1024.0 / 1024.0;
    QString text = QString::number(mb, 'f', mb < 1 ? 2 : 1);
    while (text.contains(QLatin1Char('.')) &&
           (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    return QStringLiteral("≈") + text + QStringLiteral("MB");
}

} // namespace conversion
