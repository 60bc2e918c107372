#pragma once
// The conversion profile: what the chosen format and its six preset entries ask of the engine
// (the Video_ fields). Every row keeps one (conversion/RowSettings.h). Plain value; no widgets.

#include <QString>

#include <cstdint>
#include <optional>
#include <type_traits>

namespace catalogue {

struct Profile {
    QString Video_FileExt;           // container extension with its dot
    QString Video_VideoCodec;        // encoder name; brings its speed preset (encoderPresetOf)
    QString Video_VideoTag;          // four-character stream tag
    QString Video_AudioCodec;        // encoder name; empty or "AUTO": the container's default
    QString Video_AudioChannels;     // decimal text
    QString Video_AudioSampleRate;   // decimal text in Hz; empty or "AUTO": the default
    int32_t Video_AudioBitrate = -1; // bits per second; -1000 keeps the engine's default
    int32_t Video_VideoBitrate = -1; // bits per second; -1000 keeps the engine's default
    QString Video_FrameSize;         // "W*H"; empty keeps the source size
    QString Video_FrameRate;         // "25", "29.97", "25.00"; empty keeps the source rate
    QString Video_FrameAspectRatio;  // "4:3", "16:9", "37:20", "47:20"
    QString Video_AudioVolume = QStringLiteral("256"); // 256 leaves the volume unchanged
    QString Video_TargetType;                          // "vcd", "svcd", "dvd"
    QString Video_NormType;                            // "PAL", "NTSC"
    bool Video_DisableVideo = false;                   // the output has no video stream
    QString Video_FileFormat;                          // muxer name
    QString Video_VideoFilters;                        // filter description

    // Every text empty except the volume "256", both bit rates -1, video on.
    void reset() { *this = Profile{}; }

    friend bool operator==(const Profile&, const Profile&) = default;
};

// Calls `visit(name, field)` for every field of `profile` (const or not), by the name that
// keeps it outside the program (the list file): the one list of the profile's fields.
template <typename P, typename Visit>
requires std::is_same_v<std::remove_const_t<P>, Profile>
void forEachField(P& profile, Visit&& visit) {
    visit("Video_FileExt", profile.Video_FileExt);
    visit("Video_VideoCodec", profile.Video_VideoCodec);
    visit("Video_VideoTag", profile.Video_VideoTag);
    visit("Video_AudioCodec", profile.Video_AudioCodec);
    visit("Video_AudioChannels", profile.Video_AudioChannels);
    visit("Video_AudioSampleRate", profile.Video_AudioSampleRate);
    visit("Video_AudioBitrate", profile.Video_AudioBitrate);
    visit("Video_VideoBitrate", profile.Video_VideoBitrate);
    visit("Video_FrameSize", profile.Video_FrameSize);
    visit("Video_FrameRate", profile.Video_FrameRate);
    visit("Video_FrameAspectRatio", profile.Video_FrameAspectRatio);
    visit("Video_AudioVolume", profile.Video_AudioVolume);
    visit("Video_TargetType", profile.Video_TargetType);
    visit("Video_NormType", profile.Video_NormType);
    visit("Video_DisableVideo", profile.Video_DisableVideo);
    visit("Video_FileFormat", profile.Video_FileFormat);
    visit("Video_VideoFilters", profile.Video_VideoFilters);
}

// One row of the profile table. nullptr means the field keeps its reset value.
struct ProfileRow {
    int code;
    const char* outputExt; // what the build gives the output file name
    const char* fileExt;   // Video_FileExt; differs from outputExt in seven rows
    const char* videoCodec;
    const char* videoTag;
    const char* audioCodec;
    const char* audioChannels;
    const char* audioSampleRate;
    int32_t audioBitrate;
    int32_t videoBitrate;
    const char* frameSize;
    const char* frameRate;
    const char* aspect;
    const char* targetType;
    const char* normType;
    bool audioOnly;
};

const ProfileRow* profileRow(int code); // nullptr for a code that is not live

// The engine's speed preset that comes with a video encoder of the catalogue ("libx264" ->
// "libx264-default", "libx265" -> "libx265-fast", ...); empty for an encoder without one.
QString encoderPresetOf(const QString& videoCodec);

// Resets the profile and assigns the row of `code`. Returns the output
// extension that names the file being added, or nothing (profile only reset) for a code that
// is not live.
std::optional<QString> buildProfile(Profile& profile, int code);

} // namespace catalogue
