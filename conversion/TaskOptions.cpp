/*
 * Builds the engine's input and output records for one row: the input path, the output path from
 * folder and name, and every profile field the profile actually names. The row's edits and rate
 * are applied last, so whatever they write replaces the profile's value. A profile value of
 * "AUTO", of -1000, or of text that is not a number leaves the engine's default in place.
 */
#include "TaskOptions.h"

#include <QDir>

#include <optional>

namespace conversion {
namespace {

const QString kAuto = QStringLiteral("AUTO");
constexpr int32_t kEngineDefault = -1000; // a bit rate the profile leaves to the engine

// A decimal number, surrounding blanks allowed; nothing for anything else.
std::optional<int> integerOf(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

engine::TOptionTargetType targetTypeOf(const QString& t) {
    // Matches are exact and case-sensitive, so "VCD" gives ttIgnore.
    if (t == QStringLiteral("vcd"))
        return engine::ttVCD;
    if (t == QStringLiteral("svcd"))
        return engine::ttSVCD;
    if (t == QStringLiteral("dvd"))
        return engine::ttDVD;
    return engine::ttIgnore;
}

engine::TOptionNormType normTypeOf(const QString& t) {
    // Matches are case-sensitive, so "pal" gives ntAuto.
    if (t == QStringLiteral("PAL"))
        return engine::ntPAL;
    if (t == QStringLiteral("NTSC"))
        return engine::ntNTSC;
    return engine::ntAuto;
}

TaskOptions taskOptions(const QString& inputPath, const QString& outputFolder,
                        const RowSettings& settings) {
    TaskOptions t;
    t.input.FileName = inputPath;
    // Folder and name are joined with the platform separator. An empty folder leaves a path that
    // starts with the separator.
    t.outputPath = outputFolder + QDir::separator() + settings.outputName;

    const catalogue::Profile& p = settings.profile;
    engine::TOutputOptions& r = t.output;
    r.FileName = t.outputPath;
    r.FileExt = p.Video_FileExt;
    r.FileFormat = p.Video_FileFormat;
    if (!p.Video_VideoCodec.isEmpty()) {
        r.VideoCodec = p.Video_VideoCodec;
        // The preset follows the codec and is set only when the profile names one.
        r.VideoPreset = catalogue::encoderPresetOf(p.Video_VideoCodec);
    }
    if (p.Video_VideoCodec != QStringLiteral("libx264"))
        r.VideoTag = p.Video_VideoTag;
    if (p.Video_AudioCodec != kAuto)
        r.AudioCodec = p.Video_AudioCodec;
    // "AUTO" is not a number, so the channel count needs no separate check.
    if (const auto channels = integerOf(p.Video_AudioChannels))
        r.AudioChannels = *channels;
    // "AUTO", and any text that is not a number, keep the engine's sample rate.
    if (p.Video_AudioSampleRate != kAuto)
        if (const auto rate = integerOf(p.Video_AudioSampleRate))
            r.AudioSampleRate = *rate;
    if (p.Video_AudioBitrate != kEngineDefault)
        r.AudioBitrate = p.Video_AudioBitrate;
    if (p.Video_VideoBitrate != kEngineDefault)
        r.VideoBitrate = p.Video_VideoBitrate;
    if (const auto volume = integerOf(p.Video_AudioVolume))
        r.AudioVolume = *volume;
    r.FrameSize = p.Video_FrameSize;
    r.FrameRate = p.Video_FrameRate;
    r.FrameAspectRatio = p.Video_FrameAspectRatio;
    r.VideoFilters = p.Video_VideoFilters;
    r.DisableVideo = p.Video_DisableVideo;
    // An empty target keeps the engine's target type. The norm, by contrast, is always set: an
    // empty or unknown norm gives ntAuto.
    if (!p.Video_TargetType.isEmpty())
        r.TargetType = targetTypeOf(p.Video_TargetType);
    r.NormType = normTypeOf(p.Video_NormType);
    applyEditSettings(settings.edit, t);
    applyRateSettings(settings.rate, settings.choice.formatCode(), t);
    return t;
}

} // namespace conversion
