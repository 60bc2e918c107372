/*
 * Turns a format code into a conversion profile, using a fixed table of format rows and a small
 * table of per-encoder speed presets. profileRow finds a row by scanning the table. buildProfile
 * resets the Profile and copies that row's columns into the matching Video_ fields. A null text
 * column becomes an empty QString, so the field keeps its reset value, while numeric and boolean
 * columns are copied as they are. encoderPresetOf is separate: it maps a video encoder name to the
 * engine's named preset, so a row only needs to store its encoder.
 */
#include "Profile.h"

namespace catalogue {
namespace {

// One row per live format code, in catalogue order. Rows that look odd are meant so: 2400
// writes an AVI file although its title says MP4, 106 names the file ".ra" but asks for the
// ".rm" container, 11-13 leave everything to the disc target, 14 sets only encoder and size.
constexpr ProfileRow kProfiles[] = {
    // code, output ext, FileExt, video codec, tag, audio codec, channels, sample rate,
    // audio bit rate, video bit rate, frame size, frame rate, aspect, target, norm, audio only
    {1100, ".flv", ".flv", nullptr, nullptr, "libmp3lame", "2", "22050", 128000, 1200000, nullptr,
     "25", nullptr, nullptr, nullptr, false},
    {1101, ".swf", ".swf", nullptr, nullptr, "libmp3lame", "2", "22050", 128000, 528000, nullptr,
     "25", nullptr, nullptr, nullptr, false},
    {1102, ".flv", nullptr, nullptr, nullptr, "libmp3lame", "2", "22050", 128000, -1, nullptr,
     nullptr, nullptr, nullptr, nullptr, true},
    {1103, ".swf", nullptr, nullptr, nullptr, "libmp3lame", "2", "22050", 128000, -1, nullptr,
     nullptr, nullptr, nullptr, nullptr, true},
    {0, ".avi", ".avi", "mpeg4", "XVID", "libmp3lame", "2", "44100", 128000, 816000, nullptr, "25",
     nullptr, nullptr, nullptr, false},
    {1, ".mp4", ".mp4", "mpeg4", nullptr, "libmp3lame", "2", "44100", 128000, 816000, nullptr, "25",
     nullptr, nullptr, nullptr, false},
    {2, ".avi", ".avi", "mpeg4", "DX50", "libmp3lame", "2", "44100", 128000, 816000, nullptr, "25",
     nullptr, nullptr, nullptr, false},
    {3, ".mov", ".mov", nullptr, nullptr, "libfaac", "2", "44100", 128000, 816000, nullptr, "25",
     nullptr, nullptr, nullptr, false},
    {4, ".avi", ".avi", "libxvid", nullptr, "libmp3lame", "2", "44100", 128000, 816000, nullptr,
     "25", nullptr, nullptr, nullptr, false},
    {5, ".mkv", ".mkv", "mpeg4", nullptr, "libmp3lame", "2", "44100", 128000, 1200000, nullptr,
     "25", nullptr, nullptr, nullptr, false},
    {6, ".mpg", ".mpg", "mpeg1video", nullptr, nullptr, "2", "44100", 128000, 528000, nullptr, "25",
     nullptr, nullptr, nullptr, false},
    {7, ".mpg", ".mpg", "mpeg2video", nullptr, nullptr, "2", "44100", 128000, 816000, nullptr, "25",
     nullptr, nullptr, nullptr, false},
    {8, ".asf", ".asf", "msmpeg4", nullptr, "wmav2", "2", "44100", 128000, 816000, nullptr, "25",
     nullptr, nullptr, nullptr, false},
    {9, ".3gp", ".3gp", "mpeg4", nullptr, "libfaac", "1", "8000", 12000, 128000, "176*144", "12",
     "4:3", nullptr, nullptr, false},
    {10, ".wmv", ".wmv", "wmv2", nullptr, "wmav2", "2", "44100", 128000, 816000, nullptr, "25",
     nullptr, nullptr, nullptr, false},
    {11, ".mpg", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1000, -1000, nullptr,
     nullptr, nullptr, "dvd", "PAL", false},
    {12, ".mpg", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1000, -1000, nullptr,
     nullptr, nullptr, "svcd", "PAL", false},
    {13, ".mpg", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1000, -1000, nullptr,
     nullptr, nullptr, "vcd", "PAL", false},
    {14, ".rm", nullptr, "rv20", nullptr, nullptr, nullptr, nullptr, -1, -1, "320*240", nullptr,
     nullptr, nullptr, nullptr, false},
    {100, ".mp3", ".mp3", nullptr, nullptr, "libmp3lame", "2", "48000", 128000, -1, nullptr,
     nullptr, nullptr, nullptr, nullptr, true},
    {101, ".wma", ".wma", nullptr, nullptr, "wmav2", "2", "48000", 128000, -1, nullptr, nullptr,
     nullptr, nullptr, nullptr, true},
    {102, ".wav", ".wav", nullptr, nullptr, nullptr, "2", "48000", 128000, -1, nullptr, nullptr,
     nullptr, nullptr, nullptr, true},
    {103, ".aac", ".aac", nullptr, nullptr, "libfaac", "2", "48000", 128000, -1, nullptr, nullptr,
     nullptr, nullptr, nullptr, true},
    {104, ".m4a", ".m4a", nullptr, nullptr, nullptr, "2", "48000", 128000, -1, nullptr, nullptr,
     nullptr, nullptr, nullptr, true},
    {105, ".ogg", ".ogg", nullptr, nullptr, "libvorbis", "2", "48000", 128000, -1, nullptr, nullptr,
     nullptr, nullptr, nullptr, true},
    {106, ".ra", ".rm", nullptr, nullptr, nullptr, "2", "48000", 128000, -1, nullptr, nullptr,
     nullptr, nullptr, nullptr, true},
    {107, ".ac3", ".ac3", nullptr, nullptr, "ac3", "2", "48000", 128000, -1, nullptr, nullptr,
     nullptr, nullptr, nullptr, true},
    {108, ".aiff", ".aiff", nullptr, nullptr, nullptr, "2", "48000", 128000, -1, nullptr, nullptr,
     nullptr, nullptr, nullptr, true},
    {109, ".mp2", ".mp2", nullptr, nullptr, nullptr, "2", "44100", 128000, -1, nullptr, nullptr,
     nullptr, nullptr, nullptr, true},
    {110, ".flac", ".flac", nullptr, nullptr, "flac", "2", "48000", 128000, -1, nullptr, nullptr,
     nullptr, nullptr, nullptr, true},
    {111, ".m4a", ".m4a", nullptr, nullptr, nullptr, "2", "48000", 128000, -1, nullptr, nullptr,
     nullptr, nullptr, nullptr, true},
    {112, ".amr", ".amr", nullptr, nullptr, "libopencore_amrnb", "1", "8000", 7400, -1, nullptr,
     nullptr, nullptr, nullptr, nullptr, true},
    {2400, ".avi", ".avi", "libx264", nullptr, "libmp3lame", "2", "48000", 128000, 1000000, nullptr,
     "25", nullptr, nullptr, nullptr, false},
    {2401, ".mp4", ".mp4", "mpeg4", nullptr, "libmp3lame", "2", "44100", 128000, 768000, nullptr,
     "25", nullptr, nullptr, nullptr, false},
    {2402, ".mp4", ".mp4", "libxvid", nullptr, "libfaac", "2", "48000", 128000, 768000, "640*480",
     "25", nullptr, nullptr, nullptr, false},
    {2403, ".mp4", ".mp4", "libx264", nullptr, "libfaac", "2", "48000", 128000, 1500000, "800*600",
     "29.97", nullptr, nullptr, nullptr, false},
    {2404, ".avi", ".avi", "mpeg4", nullptr, "libmp3lame", "2", "44100", 128000, 1200000,
     "1024*768", "30", nullptr, nullptr, nullptr, false},
    {2405, ".avi", ".avi", "mpeg4", nullptr, "libmp3lame", "2", "48000", 128000, 1200000, nullptr,
     "29.97", nullptr, nullptr, nullptr, false},
    {2406, ".mkv", ".mkv", "mpeg4", "XVID", "libmp3lame", "2", "44100", 128000, 816000, nullptr,
     "25", nullptr, nullptr, nullptr, false},
    {2407, ".mov", ".mov", nullptr, nullptr, "libfaac", "2", "48000", 128000, 768000, nullptr, "25",
     nullptr, nullptr, nullptr, false},
    {2408, ".flv", ".flv", nullptr, nullptr, "libmp3lame", "2", "22050", 128000, 816000, "1280*720",
     "25", nullptr, nullptr, nullptr, false},
    {2409, ".3gp", ".3gp", "h263", nullptr, "libfaac", "2", "32000", 48000, 128000, "176*144", "12",
     nullptr, nullptr, nullptr, false},
    {2410, ".wmv", ".wmv", "wmv2", nullptr, "wmav2", "2", "44100", 128000, 600000, nullptr, "25",
     nullptr, nullptr, nullptr, false},
    {2411, ".asf", ".asf", "msmpeg4", nullptr, "wmav2", "2", "44100", 128000, 816000, nullptr, "25",
     nullptr, nullptr, nullptr, false},
    {2412, ".mpg", ".mpg", "mpeg2video", nullptr, nullptr, "2", "44100", 128000, 600000, "640*480",
     "25", nullptr, nullptr, nullptr, false},
    {2413, ".mpg", ".mpg", "mpeg2video", nullptr, nullptr, "2", "44100", 128000, 816000, "800*600",
     "25", nullptr, nullptr, nullptr, false},
    {2414, ".mp4", ".mp4", "libxvid", nullptr, "libfaac", "2", "48000", 128000, 768000, "640*480",
     "25", nullptr, nullptr, nullptr, false},
    {2415, ".mp3", ".mp3", nullptr, nullptr, "libmp3lame", "2", "48000", 128000, -1, nullptr,
     nullptr, nullptr, nullptr, nullptr, true},
    {1000, ".mp4", ".mp4", "mpeg4", nullptr, "libmp3lame", "2", "44100", 128000, 528000, "320*240",
     "25", nullptr, nullptr, nullptr, false},
    {1001, ".mp4", ".mp4", "mpeg4", nullptr, "libmp3lame", "2", "44100", 128000, 768000, nullptr,
     "25", nullptr, nullptr, nullptr, false},
    {1002, ".mp4", ".mp4", "libx264", nullptr, "libmp3lame", "2", "44100", 128000, 1200000, nullptr,
     "25", nullptr, nullptr, nullptr, false},
    {1003, ".mp4", ".mp4", "libx264", nullptr, "libfaac", "2", "44100", 128000, 1200000, "320*240",
     "25", nullptr, nullptr, nullptr, false},
    {1004, ".mp4", ".mp4", "libx264", nullptr, "libmp3lame", "2", "44100", 128000, 1200000, nullptr,
     "25", nullptr, nullptr, nullptr, false},
    {500, ".mp4", ".mp4", "mpeg4", nullptr, "libfaac", "2", "48000", 128000, 600000, "320*240",
     "29.97", nullptr, nullptr, nullptr, false},
    {501, ".mp4", ".mp4", "libx264", nullptr, "libfaac", "2", "48000", 128000, 768000, "320*240",
     "29.97", nullptr, nullptr, nullptr, false},
    {502, ".mp4", ".mp4", "libx264", nullptr, "libfaac", "2", "48000", 128000, 1200000, "320*240",
     "29.97", nullptr, nullptr, nullptr, false},
    {503, ".mp4", ".mp4", "libxvid", nullptr, "libfaac", "2", "48000", 128000, 384000, "320*240",
     "29.97", nullptr, nullptr, nullptr, false},
    {504, ".mp4", ".mp4", "libx264", nullptr, "libfaac", "2", "48000", 128000, 1000000, "640*480",
     "29.97", nullptr, nullptr, nullptr, false},
    {2500, ".avi", ".avi", "libx264", nullptr, "libmp3lame", "2", "48000", 128000, 1600000,
     "1280*720", "29.97", nullptr, nullptr, nullptr, false},
    {2501, ".avi", ".avi", "mpeg4", nullptr, "libmp3lame", "2", "48000", 128000, 816000, nullptr,
     "25", nullptr, nullptr, nullptr, false},
    {2502, ".mp4", ".mp4", "mpeg4", nullptr, "libfaac", "2", "48000", 128000, 1200000, nullptr,
     nullptr, "16:9", nullptr, nullptr, false},
    {2503, ".mp4", ".mp4", "mpeg4", nullptr, "libfaac", "2", "48000", 128000, 1000000, "800*600",
     "30", nullptr, nullptr, nullptr, false},
    {2504, ".mp4", ".mp4", "libxvid", nullptr, "libfaac", "2", "48000", 128000, 1200000, "1024*768",
     "29.97", nullptr, nullptr, nullptr, false},
    {2505, ".mp4", ".mp4", "libx264", nullptr, "libfaac", "2", "48000", 128000, 1500000, "1280*720",
     "29.97", nullptr, nullptr, nullptr, false},
    {2506, ".mpg", ".mpg", "mpeg2video", nullptr, nullptr, "2", "44100", 128000, 600000, "640*480",
     "25", nullptr, nullptr, nullptr, false},
    {2507, ".mp4", ".mp4", "mpeg4", nullptr, "libfaac", "2", "48000", 128000, 1200000, nullptr,
     "29.97", "16:9", nullptr, nullptr, false},
    {2508, ".mkv", ".mkv", "libxvid", nullptr, "libmp3lame", "2", "44100", 128000, 1000000, nullptr,
     "29.97", nullptr, nullptr, nullptr, false},
    {2509, ".mov", ".mov", nullptr, nullptr, "libfaac", "2", "48000", 128000, 1200000, nullptr,
     "29.97", nullptr, nullptr, nullptr, false},
    {2510, ".flv", ".flv", nullptr, nullptr, "libmp3lame", "2", "22050", 128000, 816000, nullptr,
     "25", nullptr, nullptr, nullptr, false},
    {2511, ".wmv", ".wmv", "wmv2", nullptr, "wmav2", "2", "44100", 128000, 1200000, nullptr,
     "29.97", nullptr, nullptr, nullptr, false},
    {2512, ".mp3", ".mp3", nullptr, nullptr, "libmp3lame", "2", "44100", 128000, -1, nullptr,
     nullptr, nullptr, nullptr, nullptr, true},
    // The new codecs name their encoders as they are (FFmpeg's own "aac", not "libfaac"), so
    // nothing is substituted on the way. "hvc1" is the HEVC tag Apple's players insist on.
    {3000, ".mp4", ".mp4", "libx265", "hvc1", "aac", "2", "48000", 128000, 1200000, nullptr,
     nullptr, nullptr, nullptr, nullptr, false},
    {3001, ".mkv", ".mkv", "libx265", nullptr, "libopus", "2", "48000", 96000, 1600000, nullptr,
     nullptr, nullptr, nullptr, nullptr, false},
    {3002, ".mp4", ".mp4", "libsvtav1", nullptr, "aac", "2", "48000", 128000, 1000000, nullptr,
     nullptr, nullptr, nullptr, nullptr, false},
    {3003, ".webm", ".webm", "libsvtav1", nullptr, "libopus", "2", "48000", 96000, 1000000, nullptr,
     nullptr, nullptr, nullptr, nullptr, false},
    {3004, ".webm", ".webm", "libvpx-vp9", nullptr, "libopus", "2", "48000", 96000, 1200000,
     nullptr, nullptr, nullptr, nullptr, nullptr, false},
    {3005, ".opus", ".opus", nullptr, nullptr, "libopus", "2", "48000", 96000, -1, nullptr, nullptr,
     nullptr, nullptr, nullptr, true},
};

// The speed each video encoder of the catalogue runs at, as the engine's named presets
// "<encoder>-<name>". Kept per encoder, not per format: a row stores only its encoder's name,
// and Start rebuilds the record from the row.
struct EncoderPreset {
    // Compared with a profile's Video_VideoCodec as Latin-1 text, exactly and case-sensitively, so
    // it must spell the encoder just as the kProfiles rows do.
    const char* encoder;
    // Returned as it stands; it already carries the "<encoder>-" prefix, so nothing is built from
    // the encoder name.
    const char* preset;
};
// Four entries, searched in order with the first match winning. Encoders used by rows but missing
// here, such as "mpeg4", "libxvid", "wmv2" or "h263", get an empty preset. A new encoder added to
// kProfiles gets no speed preset until it also gets an entry here.
constexpr EncoderPreset kEncoderPresets[] = {
    {"libx264", "libx264-default"},    // x264's medium
    {"libx265", "libx265-fast"},       // x265's fast
    {"libsvtav1", "libsvtav1-8"},      // SVT-AV1's preset 8
    {"libvpx-vp9", "libvpx-vp9-good"}, // good quality, cpu-used 4, row-based threads
};

// A null column gives a null QString, which is empty, so a nullptr in a row leaves the text field
// as empty as reset() made it; a non-null column is decoded as UTF-8.
QString text(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

} // namespace

// Linear scan in table order, because the codes are not sorted (1100 comes before 0, 3000 comes
// last). The first row with the code wins, so a second row with the same code could never be
// reached.
const ProfileRow* profileRow(int code) {
    // Iterates by reference, so the returned pointer points into the static table and stays valid
    // for the whole run; callers must not free it.
    for (const auto& row : kProfiles)
        if (row.code == code)
            return &row;
    // No row has this code, so the code is not live; buildProfile relies on this to report
    // failure.
    return nullptr;
}

// Example: "libx265" matches the second entry and gives "libx265-fast"; "mpeg4" matches none and
// gives an empty string.
QString encoderPresetOf(const QString& videoCodec) {
    // QLatin1String compares without building a temporary QString for each entry.
    for (const auto& e : kEncoderPresets)
        if (videoCodec == QLatin1String(e.encoder))
            return QString::fromLatin1(e.preset);
    // An empty string means no preset; callers have to treat empty as "add none" rather than as a
    // preset name.
    return {};
}

// Fills `p` from the row of `code` and returns that row's output extension, or nullopt when no row
// has the code.
std::optional<QString> buildProfile(Profile& p, int code) {
    // Reset comes before the lookup. A code that is not live therefore leaves a fully reset
    // profile, and no field set by an earlier format can survive into this one, including fields
    // no row sets (volume, muxer, filters).
    p.reset();
    const ProfileRow* row = profileRow(code);
    // Failure leaves `p` reset, not untouched; a caller that wants to keep the old profile must
    // copy it first.
    if (!row)
        return std::nullopt;
    // Not always the output extension. For row 106 this is ".rm" while ".ra" is returned; for row
    // 1102 it is empty while ".flv" is returned.
    p.Video_FileExt = text(row->fileExt);
    p.Video_VideoCodec = text(row->videoCodec);
    p.Video_VideoTag = text(row->videoTag);
    p.Video_AudioCodec = text(row->audioCodec);
    p.Video_AudioChannels = text(row->audioChannels);
    p.Video_AudioSampleRate = text(row->audioSampleRate);
    // Bit rates are copied as numbers, sentinels included. Rows 11 to 13 give -1000 for both audio
    // and video, which keeps the engine's defaults; row 14 gives -1, the same as the reset value.
    p.Video_AudioBitrate = row->audioBitrate;
    // Audio-only rows carry -1 here, e.g. row 100, so their video bit rate equals the reset value.
    p.Video_VideoBitrate = row->videoBitrate;
    // Text like "176*144" (row 9); a null column leaves it empty, which keeps the source size.
    p.Video_FrameSize = text(row->frameSize);
    // "25", "29.97" or "30" in the table; null in the audio-only rows, in rows 11 to 14 and in
    // several other rows (e.g. 2502 and 3000), so those keep the source rate.
    p.Video_FrameRate = text(row->frameRate);
    // Set only in rows 9 ("4:3"), 2502 and 2507 ("16:9"); every other row leaves the aspect empty.
    p.Video_FrameAspectRatio = text(row->aspect);
    // Target and norm come only from rows 11 to 13, which pair "dvd", "svcd" or "vcd" with "PAL"
    // and leave codecs, rates and sizes null.
    p.Video_TargetType = text(row->targetType);
    p.Video_NormType = text(row->normType);
    // True for 1102, 1103, 100 to 112, 2415, 2512 and 3005; these same rows have a video bit rate
    // of -1 and no video codec.
    p.Video_DisableVideo = row->audioOnly;
    // Every row has a non-null output extension, so a live code always yields a non-empty string.
    // Video_AudioVolume, Video_FileFormat and Video_VideoFilters are never assigned here and keep
    // "256", empty and empty.
    return text(row->outputExt);
}

} // namespace catalogue
