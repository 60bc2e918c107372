/*
 * Turns two engine records into a readable list of the fields that differ, one line per field in
 * the form "name: a vs b", so a failed comparison names its cause. The output-record overload
 * compares texts and numbers through two small helpers; the input-record overload checks its
 * fields directly and, for some of them, names the field without its values.
 */
#pragma once
// Every field of the engine's records, named, so that a test comparing two of them says which
// fields differ (empty when none does).

#include "EngineTypes.h"

#include <sstream>
#include <string>

namespace testsupport {

// Texts are printed quoted and numbers bare, each number compared after conversion to long long.
// Example: volumes 100 and 150 add the line "AudioVolume: 100 vs 150". An empty string means every
// field listed here matches.
inline std::string differences(const engine::TOutputOptions& a, const engine::TOutputOptions& b) {
    std::ostringstream os;
    auto s = [&](const char* name, const QString& x, const QString& y) {
        if (x != y)
            os << name << ": \"" << x.toStdString() << "\" vs \"" << y.toStdString() << "\"\n";
    };
    auto n = [&](const char* name, long long x, long long y) {
        if (x != y)
            os << name << ": " << x << " vs " << y << "\n";
    };
    s("FileName", a.FileName, b.FileName);
    s("FileExt", a.FileExt, b.FileExt);
    s("FileFormat", a.FileFormat, b.FileFormat);
    s("AudioCodec", a.AudioCodec, b.AudioCodec);
    n("AudioVolume", a.AudioVolume, b.AudioVolume);
    n("AudioChannels", a.AudioChannels, b.AudioChannels);
    n("AudioSampleRate", a.AudioSampleRate, b.AudioSampleRate);
    n("AudioBitrate", a.AudioBitrate, b.AudioBitrate);
    s("VideoCodec", a.VideoCodec, b.VideoCodec);
    s("VideoPreset", a.VideoPreset, b.VideoPreset);
    n("DisableVideo", a.DisableVideo, b.DisableVideo);
    s("FrameRate", a.FrameRate, b.FrameRate);
    s("FrameSize", a.FrameSize, b.FrameSize);
    s("FrameAspectRatio", a.FrameAspectRatio, b.FrameAspectRatio);
    n("VideoBitrate", a.VideoBitrate, b.VideoBitrate);
    s("VideoTag", a.VideoTag, b.VideoTag);
    s("VideoFilters", a.VideoFilters, b.VideoFilters);
    n("TargetType", a.TargetType, b.TargetType);
    n("NormType", a.NormType, b.NormType);
    n("TimeLength", a.TimeLength, b.TimeLength);
    n("CropX", a.CropX, b.CropX);
    n("CropY", a.CropY, b.CropY);
    n("CropWidth", a.CropWidth, b.CropWidth);
    n("CropHeight", a.CropHeight, b.CropHeight);
    n("Rotate", a.Rotate, b.Rotate);
    n("FlipHorizontal", a.FlipHorizontal, b.FlipHorizontal);
    n("FlipVertical", a.FlipVertical, b.FlipVertical);
    s("SubtitleFile", a.SubtitleFile, b.SubtitleFile);
    n("SubtitleStream", a.SubtitleStream, b.SubtitleStream);
    s("SubtitleCharset", a.SubtitleCharset, b.SubtitleCharset);
    n("ConvertToSdr", a.ConvertToSdr, b.ConvertToSdr);
    n("RateMode", a.RateMode, b.RateMode);
    n("TargetSize", a.TargetSize, b.TargetSize);
    n("Quality", a.Quality, b.Quality);
    // The bitrate lists are compared as a whole and reported without their contents.
    if (a.AudioBitrates != b.AudioBitrates)
        os << "AudioBitrates differ\n";
    return os.str();
}

inline std::string differences(const engine::TInputOptions& a, const engine::TInputOptions& b) {
    std::ostringstream os;
    if (a.FileName != b.FileName)
        os << "FileName: \"" << a.FileName.toStdString() << "\" vs \"" << b.FileName.toStdString()
           << "\"\n";
    // The format is compared but reported without values, as are ProgramID, ExtOptions and Tag
    // below, which share a single line.
    if (a.FileFormat != b.FileFormat)
        os << "FileFormat differs\n";
    if (a.TimeStart != b.TimeStart)
        os << "TimeStart: " << a.TimeStart << " vs " << b.TimeStart << "\n";
    if (a.ProgramID != b.ProgramID || a.ExtOptions != b.ExtOptions || a.Tag != b.Tag)
        os << "ProgramID, ExtOptions or Tag differ\n";
    if (a.AudioTrack != b.AudioTrack)
        os << "AudioTrack: " << a.AudioTrack << " vs " << b.AudioTrack << "\n";
    return os.str();
}

} // namespace testsupport
