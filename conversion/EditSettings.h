#pragma once
// How a row is shaped before it converts: trimmed, cropped, turned, its sound track and subtitles.
// Every field's default leaves the row as it is: a row nobody edits converts exactly as before. A
// field of conversion::RowSettings; the list file keeps it by name (toJson/fromJson) and
// conversion::taskOptions hands it to the engine (applyEditSettings).

#include <QJsonObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

namespace conversion {

struct TaskOptions;

struct EditSettings {
    int64_t startUs = 0; // where the conversion starts in the input; 0: at its beginning
    int64_t endUs = 0;   // where it ends (after startUs); 0: at the input's end
    // A rectangle of the picture as shown (the source's own display rotation applied), before
    // the turn below; null: the whole picture. Offsets and sizes even.
    QRect crop;
    int rotate = 0; // 0, 90, 180 or 270 degrees clockwise, on top of the source's own rotation
    bool flipHorizontal = false; // mirrors after the turn
    bool flipVertical = false;
    int audioTrack = 0;      // 1-based among the input's audio streams; 0: the one chosen today
    QString subtitleFile;    // a subtitle file burned in; empty: none
    int subtitleStream = 0;  // or a subtitle stream of the input, 1-based; 0: none
    QString subtitleCharset; // the subtitles' text encoding; empty: detected
    // An HDR source becomes SDR also in the formats that keep it HDR (HEVC, AV1, VP9).
    bool toSdr = false;

    bool edited() const { return !(*this == EditSettings{}); }
    bool trimmed() const { return startUs > 0 || endUs > 0; }
    bool hasSubtitles() const { return !subtitleFile.isEmpty() || subtitleStream > 0; }

    friend bool operator==(const EditSettings&, const EditSettings&) = default;
};

// The settings as the list file keeps them: the fields that differ from their defaults.
QJsonObject toJson(const EditSettings& settings);
// The settings a list file kept; a missing object gives the defaults. False, with the reason in
// *error, for fields of the wrong kind or out of range.
bool fromJson(const QJsonObject& object, EditSettings* settings, QString* error);

// What the settings ask of the engine, into the records of one task.
void applyEditSettings(const EditSettings& settings, TaskOptions& task);

// How long the converted span of an input of `sourceUs` lasts (<= 0: unknown): the whole input
// untrimmed, else from the start to the end (or the input's end); -1 when unknown.
int64_t durationToConvertUs(int64_t sourceUs, const EditSettings& settings);

// A stream of the input offered for choosing, as probing found it.
struct StreamChoice {
    QString codec;            // FFmpeg's codec name
    QString language;         // "chi", "eng"; empty when the file names none
    QString title;            // empty when the file names none
    int channels = 0;         // audio
    bool textSubtitle = true; // subtitles: text, which can be burned in (not pictures)

    friend bool operator==(const StreamChoice&, const StreamChoice&) = default;
};

// What probing found of an input: what edits must fit, and what its size is estimated from.
struct SourceFacts {
    QSize picture;    // as shown (the source's display rotation applied); empty without video
    int rotation = 0; // the source's own display rotation, clockwise degrees
    bool mirrored = false;
    std::vector<StreamChoice> audio;     // in file order
    std::vector<StreamChoice> subtitles; // in file order
    // Of the streams a task converts unless told otherwise; 0 (the duration -1) where unknown.
    int64_t durationUs = -1;
    bool hasVideo = false, hasAudio = false;
    double frameRate = 0;
    int sampleRate = 0, channels = 0;
    QString hdr; // "HDR (HLG)", "HDR (PQ)": the picture is HDR; empty: SDR

    friend bool operator==(const SourceFacts&, const SourceFacts&) = default;
};

// "第 2 条音轨：aac，2 声道 [eng] “解说”": how a stream is offered (`ordinal` 1-based).
QString audioTrackLabel(const StreamChoice& stream, int ordinal);
QString subtitleStreamLabel(const StreamChoice& stream, int ordinal);

// Empty when the settings fit an input of `durationUs` (<= 0: unknown) with `facts`; else a
// sentence naming the first thing that does not fit: a start at or after the end, a start
// past the input's end, a crop outside the picture or not even, a turn that is no quarter
// turn, a sound track or subtitle stream the input does not have, picture subtitles. Whether a
// subtitle file can be read is the engine's to say (engine::checkSubtitles).
QString editProblem(const EditSettings& settings, int64_t durationUs, const SourceFacts& facts);

// What the list says of an edited row, "剪切 00:00:05.000–00:00:10.000，裁剪 640×360，…";
// empty for a row as it is.
QString editSummary(const EditSettings& settings);

} // namespace conversion
