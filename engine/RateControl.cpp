#include "RateControl.h"

#include "EngineError.h"
#include "MpegSecondPass.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {
namespace {

bool named(const AVCodec* codec, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(),
                       [codec](const char* n) { return std::strcmp(codec->name, n) == 0; });
}

// FFmpeg's MPEG-family encoders (one rate control for all of them) and libxvid: a fixed
// quantiser, and statistics through the context.
bool mpegFamily(const AVCodec* codec) {
    return plansMpegSecondPass(codec) || named(codec, {"libxvid"});
}

// For x265's presets that our records name: the parameters its second pass checks against the
// first pass's or reads from its statistics, as the preset sets them (x265's own preset table).
const char* x265FirstPassKeeps(const char* preset) {
    struct Keeps {
        const char* preset;
        const char* parameters;
    };
    static constexpr Keeps kKeeps[] = {
        {"fast", "bframes=4:b-adapt=0:weightp=1:scenecut=40:rc-lookahead=15"},
        {"medium", "bframes=4:b-adapt=2:weightp=1:scenecut=40:rc-lookahead=20"},
    };
    for (const Keeps& k : kKeeps) {
        if (std::strcmp(preset, k.preset) == 0)
            return k.parameters;
    }
    return nullptr;
}

// The statistics file of the encoders that hand theirs out through the context.
QString contextStatsFile(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("video-pass.log"));
}

} // namespace

std::optional<QualitySetting> qualitySettingFor(const AVCodec* codec, int q) {
    q = std::clamp(q, 0, 51);
    if (named(codec, {"libx264", "libx264rgb"}))
        return QualitySetting{QualitySetting::RateFactor, double(q)};
    // x265's rate factor gives about x264's picture five steps higher; SVT-AV1's and libvpx's
    // scales run to 63, with 35 and 31 about where x264's 23 lies.
    if (named(codec, {"libx265"}))
        return QualitySetting{QualitySetting::RateFactor, double(std::min(51, q + 5))};
    if (named(codec, {"libsvtav1"}))
        return QualitySetting{QualitySetting::RateFactor,
                              std::clamp(std::round(35 + (q - 23) * 1.3), 1.0, 63.0)};
    if (named(codec, {"libvpx-vp9"}))
        return QualitySetting{QualitySetting::RateFactor,
                              std::clamp(std::round(31 + (q - 23) * 1.15), 0.0, 63.0)};
    if (mpegFamily(codec)) {
        // H.264's quantiser step doubles every six steps and MPEG-4's quantiser q steps by 2q:
        // x264's 23 comes to about q 4, 0 to q 1 and the worst to q 31.
        return QualitySetting{QualitySetting::Quantiser,
                              std::clamp(std::round(std::exp2(q / 6.0) / 3.2), 1.0, 31.0)};
    }
    return std::nullopt;
}

bool statisticsThroughContext(const AVCodec* codec) {
    return mpegFamily(codec) || named(codec, {"libvpx", "libvpx-vp9"});
}

void applyVideoRateControl(AVCodecContext* ctx, AVDictionary** options,
                           const VideoRateControl& rate, const QString& fileName) {
    const AVCodec* codec = ctx->codec;
    const QString name = QString::fromLatin1(codec->name);
    switch (rate.kind) {
    case VideoRateControl::Bitrate:
        return;
    case VideoRateControl::Quality: {
        const auto setting = qualitySettingFor(codec, rate.quality);
        if (!setting)
            throw EngineError(Stage::Encode,
                              QStringLiteral("编码器“%1”不能按固定画质编码").arg(name), fileName);
        ctx->bit_rate = 0;
        if (setting->kind == QualitySetting::RateFactor) {
            av_dict_set(options, "crf", QByteArray::number(setting->value).constData(), 0);
        } else {
            ctx->flags |= AV_CODEC_FLAG_QSCALE;
            ctx->global_quality = static_cast<int>(FF_QP2LAMBDA * setting->value);
        }
        return;
    }
    case VideoRateControl::FirstPass:
    case VideoRateControl::SecondPass:
        break;
    }

    const bool first = rate.kind == VideoRateControl::FirstPass;
    const QDir folder(rate.statsFolder);
    if (named(codec, {"libx264", "libx264rgb"})) {
        ctx->flags |= first ? AV_CODEC_FLAG_PASS1 : AV_CODEC_FLAG_PASS2;
        av_dict_set(options, "stats", folder.filePath(QStringLiteral("x264.log")).toUtf8(), 0);
        return;
    }
    if (named(codec, {"libx265"})) {
        // FFmpeg's wrapper leaves passes to x265's own parameters; they join the preset's.
        // The first pass looks at the picture quickly: it only has to measure it.
        const QString params = QStringLiteral("pass=%1:stats=%2%3")
                                   .arg(first ? 1 : 2)
                                   .arg(folder.filePath(QStringLiteral("x265.log")),
                                        first ? QStringLiteral(":slow-firstpass=0") : QString());
        const AVDictionaryEntry* own = av_dict_get(*options, "x265-params", nullptr, 0);
        QString joined = own ? QString::fromUtf8(own->value) + QLatin1Char(':') + params : params;
        if (first) {
            const AVDictionaryEntry* preset = av_dict_get(*options, "preset", nullptr, 0);
            if (const char* kept = x265FirstPassKeeps(preset ? preset->value : "medium")) {
                // The quickest preset measures the picture in about half the time; what the
                // second pass compares with its own settings or takes from the statistics
                // (the B-pictures, weighted prediction, scene cuts, the lookahead) stays the
                // preset's. The record's own parameters still come last.
                av_dict_set(options, "preset", "ultrafast", 0);
                joined = QString::fromLatin1(kept) + QLatin1Char(':') + joined;
            }
        }
        av_dict_set(options, "x265-params", joined.toUtf8().constData(), 0);
        return;
    }
    if (!statisticsThroughContext(codec))
        throw EngineError(Stage::Encode, QStringLiteral("编码器“%1”不能分两遍编码").arg(name),
                          fileName);
    ctx->flags |= first ? AV_CODEC_FLAG_PASS1 : AV_CODEC_FLAG_PASS2;
    if (first)
        return;
    QFile stats(contextStatsFile(rate.statsFolder));
    QByteArray text;
    if (stats.open(QIODevice::ReadOnly))
        text = stats.readAll();
    if (text.isEmpty())
        throw EngineError(Stage::Encode, QStringLiteral("找不到第一遍编码留下的统计数据"),
                          fileName);
    if (plansMpegSecondPass(codec)) {
        // A rate this encoder's second pass refuses would end the program (MpegSecondPass.h).
        const auto plan = MpegSecondPass::read(text, mpegRateSettingsOf(ctx, *options));
        if (!plan)
            throw EngineError(Stage::Encode, QStringLiteral("第一遍编码留下的统计数据已损坏"),
                              fileName);
        if (!plan->opensAt(ctx->bit_rate))
            throw SecondPassRateTooLow(name, plan->leastBitRate(), fileName);
    }
    // Owned by the context from here; Encoder frees it (FFmpeg does not).
    ctx->stats_in = av_strdup(text.constData());
    if (!ctx->stats_in)
        throw EngineError(Stage::Encode, QStringLiteral("内存不足"), fileName, AVERROR(ENOMEM));
}

SecondPassRateTooLow::SecondPassRateTooLow(const QString& encoder, int64_t least,
                                           const QString& fileName)
    : EngineError(Stage::Encode,
                  QStringLiteral("编码器 %1 的第二遍至少需要约 %2 kbps 的视频比特率")
                      .arg(encoder)
                      .arg((least + 999) / 1000),
                  fileName),
      encoder_(encoder), least_(least) {}

void PassStatistics::packetTaken(const AVCodecContext* ctx) {
    if (ctx->stats_out && *ctx->stats_out) {
        text_ += ctx->stats_out;
        any_ = true;
    }
}

void PassStatistics::ended(const AVCodecContext* ctx, const QString& fileName) {
    if (!any_ && ctx->stats_out)
        text_ = ctx->stats_out;
    QFile file(contextStatsFile(folder_));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text_.data(), static_cast<qint64>(text_.size())) !=
            static_cast<qint64>(text_.size()) ||
        !file.flush())
        throw EngineError(
            Stage::Write,
            QStringLiteral("无法写入第一遍编码的统计数据（%1）").arg(file.errorString()), fileName);
}

} // namespace engine
