#pragma once
// The option and report records of the conversion engine. Plain values: the window keeps one
// input and one output record per row, and the engine copies what it is given.

#include <QList>
#include <QString>

#include <algorithm>
#include <cstdint>

namespace engine {

enum TOptionTargetType { ttIgnore, ttVCD, ttSVCD, ttDVD };
enum TOptionNormType { ntAuto, ntPAL, ntNTSC };
// How a task's rates are chosen: the record's bit rates (as always), the whole file within a
// number of bytes (TargetSize), or a constant picture quality (Quality).
enum TRateMode { rmBitrate, rmTargetSize, rmQuality };
enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal };
// Numbered from 0; the log line shows the ordinal.
enum TLogLevel { llQuiet, llPanic, llFatal, llError, llWarning, llInfo, llVerbose, llDebug };

// One part of a joined input: a file, the span of it that converts and its own edits (the
// fields mean what the fields of the same names in TInputOptions and TOutputOptions mean).
// Several spans of one file are several parts of that file.
struct TJoinPart {
    QString FileName;
    int64_t TimeStart = -1;
    int64_t TimeLength = -1;
    int AudioTrack = -1;
    int CropX = -1, CropY = -1, CropWidth = -1, CropHeight = -1;
    int Rotate = 0;
    bool FlipHorizontal = false;
    bool FlipVertical = false;
    QString SubtitleFile;
    int SubtitleStream = -1;
    QString SubtitleCharset;
    QString Title; // its chapter's title; empty: the file's name
};

struct TInputOptions {
    QString FileName;
    QString FileFormat; // forced demuxer name; empty: probe
    int64_t TimeStart = -1;
    int ProgramID = -1;
    QString ExtOptions;
    int Tag = -1;
    void* Data = nullptr; // not owned
    // Which of the input's audio streams converts: 0-based among them in file order; -1: the
    // best one (the default stream, else the one with the most channels).
    int AudioTrack = -1;
    // A joined input: these parts, in order, convert into one file (FileName is the first
    // part's, and the edits of the output record do not apply). Empty: the one file.
    QList<TJoinPart> JoinParts;

    void reset() { *this = TInputOptions{}; }
};

struct TOutputOptions {
    QString FileName;
    QString FileExt;      // ".flv": chooses the container when FileFormat is empty
    QString FileFormat;   // muxer name; empty: from FileExt, else from the file name
    QString AudioCodec;   // encoder name; empty: the container's default
    int AudioVolume = -1; // 256 is unchanged; -1 also unchanged
    int AudioChannels = -1;
    int AudioSampleRate = -1;
    int AudioBitrate = -1; // bits per second; -1: the encoder's default
    QString VideoCodec;    // encoder name; empty: the container's default
    QString VideoPreset;   // speed preset "<encoder>-<name>" ("libx264-default"); empty: none
    bool DisableVideo = false;
    QString FrameRate;        // "25", "29.97"; empty keeps the source rate
    QString FrameSize;        // "W*H"; empty keeps the source size
    QString FrameAspectRatio; // "4:3", "16:9", "37:20", "47:20"; the display aspect
    int VideoBitrate = -1;    // bits per second; -1: the encoder's default
    QString VideoTag;         // four-character code such as "XVID"
    QString VideoFilters;     // an FFmpeg filter description, applied when not empty
    TOptionTargetType TargetType = ttIgnore;
    TOptionNormType NormType = ntAuto;
    // Microseconds of the input converted from where it starts (TInputOptions::TimeStart);
    // -1: to its end.
    int64_t TimeLength = -1;

    // The picture's shape, applied in this order to the upright picture (the source's own
    // display rotation and mirroring are always applied first), before VideoFilters and the
    // frame size: a crop (a rectangle of the upright picture; a width or height <= 0: none),
    // a turn clockwise (0, 90, 180 or 270 degrees) then mirrors, and subtitles burned in.
    int CropX = -1, CropY = -1, CropWidth = -1, CropHeight = -1;
    int Rotate = 0;
    bool FlipHorizontal = false;
    bool FlipVertical = false;
    QString SubtitleFile;    // a .srt, .ass or .ssa file; empty: none
    int SubtitleStream = -1; // or a text subtitle stream of the input, 0-based among them
    QString SubtitleCharset; // the subtitles' text encoding (an iconv name); empty: detected
    // An HDR source (PQ or HLG) becomes SDR (BT.709) also where the video encoder could keep it
    // HDR in 10 bits (x265, SVT-AV1, VP9). Every other encoder always gets SDR.
    bool ConvertToSdr = false;

    TRateMode RateMode = rmBitrate;
    // rmTargetSize: the bytes the finished file may hold at most. The task converts twice where
    // its video encoder can, measures what it wrote and converts once more when that is over.
    int64_t TargetSize = -1;
    // rmTargetSize: the bit rates the sound may take (the format's list), any order; empty:
    // AudioBitrate only. A sound-only file takes the highest that fits.
    QList<int> AudioBitrates;
    // rmQuality: 0 (best) to 51 on libx264's rate-factor scale; the other encoders take the
    // value of their own scale that means about the same. No bit rate applies to the picture.
    int Quality = -1;

    // What the source carries besides its sound and picture goes with them where the container
    // holds it: its tags (title, artist, album, capture date and place ...), cover picture,
    // chapters, subtitle tracks and the tracks' languages and titles. False writes none of it
    // (a file to share without the place it was made).
    bool KeepMetadata = true;

    void reset() { *this = TOutputOptions{}; }
};

struct TProgressInfo {
    int TaskIndex = -1;
    int FileIndex = 0;
    int FrameNumber = 0;
    int FPS = 0;
    float Quality = 0;
    float BitRate = 0;
    int64_t CurrentSize = 0;     // bytes written so far
    int64_t CurrentDuration = 0; // microseconds converted so far
    int64_t TotalDuration = 0;   // microseconds; <= 0 when unknown
    // A task that converts more than once (a size target): which pass this report is of, from
    // 1, and how many passes it takes as far as it knows; the durations above are the pass's
    // own. Both 0 for a task of one pass.
    int Pass = 0;
    int PassCount = 0;
};

// How much of a task is done, in microseconds of its duration, with every pass weighing the
// same: a task of two passes is half done when its first pass ends.
inline int64_t taskDoneUs(const TProgressInfo& info) {
    if (info.PassCount <= 1 || info.Pass < 1 || info.TotalDuration <= 0)
        return info.CurrentDuration;
    const int pass = std::min(info.Pass, info.PassCount);
    return ((pass - 1) * info.TotalDuration + info.CurrentDuration) / info.PassCount;
}

struct TTerminateInfo {
    int TaskIndex = -1; // -1: every task of the run has ended
    bool Finished = false;
    bool Exception = false;
    QString ExceptionMsg;
};

// "HH:MM:SS.mmm", rounded down to the millisecond: the one text of a moment or a length,
// shared by the engine's description of a file and everything that shows or takes a trim
// point. Hours are whole (a day and more read 24 and more); a negative time reads as zero.
QString timeCodeText(int64_t microseconds);

} // namespace engine
