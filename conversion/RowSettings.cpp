/*
 * Links a row's stored choice to its profile and its list texts. defaultChoice pairs a format's
 * positions with its default preset positions. profileForChoice rebuilds the profile from the
 * format code, first building the format's profile and then applying the preset texts at the
 * stored positions. settingsText reads one column's text back from the settings.
 */
#include "RowSettings.h"

#include "Formats.h"

namespace conversion {

int RowChoice::formatCode() const {
    return catalogue::formatCode(format.category, format.format);
}

std::optional<RowChoice> defaultChoice(int categoryPosition, int formatPosition) {
    const int code = catalogue::formatCode(categoryPosition, formatPosition);
    const auto defaults = catalogue::defaultPresetPositions(code);
    // A format code with no default positions means the two positions name no format, so no choice
    // is made.
    if (!defaults)
        return std::nullopt;
    return RowChoice{{categoryPosition, formatPosition}, *defaults};
}

std::optional<catalogue::Profile> profileForChoice(const RowChoice& choice, QString* outputExt) {
    const int code = choice.formatCode();
    const auto shown = catalogue::presetTextsAt(code, choice.presets);
    // The preset texts are looked up before the profile is built, so a position outside its list
    // fails before any work on p.
    if (!shown)
        return std::nullopt;
    catalogue::Profile p;
    const auto ext = catalogue::buildProfile(p, code);
    if (!ext || !catalogue::applyPresetTexts(p, *shown))
        return std::nullopt;
    // The extension is written only on success, so a failed call leaves *outputExt as it was.
    if (outputExt)
        *outputExt = *ext;
    return p;
}

QString settingsText(const RowSettings& s, SubItem item) {
    const catalogue::Profile& p = s.profile;
    switch (item) {
    case SubItem::OutputFile:
        return s.outputName;
    case SubItem::FormatKey:
        return QString::number(
            catalogue::rowFormatKey(s.choice.format.category, s.choice.format.format));
    case SubItem::PresetPositions:
        return catalogue::encodePresetPositions(s.choice.presets);
    case SubItem::VideoCodec:
        return p.Video_VideoCodec;
    case SubItem::AudioCodec:
        return p.Video_AudioCodec;
    case SubItem::AudioChannels:
        return p.Video_AudioChannels;
    case SubItem::VideoTag:
        return p.Video_VideoTag;
    case SubItem::FileExt:
        return p.Video_FileExt;
    case SubItem::FrameSize:
        return p.Video_FrameSize;
    case SubItem::VideoBitrate:
        // Bit rates are printed in decimal, while the other profile columns pass their text
        // through unchanged.
        return QString::number(p.Video_VideoBitrate);
    case SubItem::FrameRate:
        return p.Video_FrameRate;
    case SubItem::AudioBitrate:
        return QString::number(p.Video_AudioBitrate);
    case SubItem::SampleRate:
        return p.Video_AudioSampleRate;
    case SubItem::Aspect:
        return p.Video_FrameAspectRatio;
    case SubItem::DisableVideo:
        return p.Video_DisableVideo ? QStringLiteral("True") : QStringLiteral("False");
    case SubItem::TargetType:
        return p.Video_TargetType;
    case SubItem::NormType:
        return p.Video_NormType;
    // Duration, size, progress and the other run columns are not settings, so they read empty.
    default:
        return {};
    }
}

} // namespace conversion
