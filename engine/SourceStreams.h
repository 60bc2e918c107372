#pragma once
// What an input holds that a user chooses among when shaping a conversion: the picture as it is
// shown (the source's display rotation applied), the audio streams and the subtitle streams,
// each with the language and title the file gives it.

#include "EditFilters.h"

#include <QSize>
#include <QString>

#include <vector>

struct AVFormatContext;

namespace engine {

struct SourceStream {
    int index = -1;   // in the file
    QString codec;    // FFmpeg's codec name
    QString language; // the stream's language tag ("chi", "eng"); empty when none
    QString title;    // the stream's title; empty when none
    int channels = 0; // audio
    bool decodable = true;
    bool textSubtitle = false; // subtitles: text that can be burned in (not pictures)
};

struct SourceStreams {
    QSize storedSize;  // of the video stream as stored; empty without video
    QSize uprightSize; // as shown: with the source's display rotation
    Orientation orientation;
    std::vector<SourceStream> audio;     // every audio stream, in file order
    std::vector<SourceStream> subtitles; // every subtitle stream, in file order
    // Of the streams a task converts unless told otherwise; 0 where unknown or absent.
    double frameRate = 0;
    int sampleRate = 0, channels = 0;
    QString hdr; // "HDR (HLG)", "HDR (PQ)" for an HDR picture; empty: SDR
};

// `videoIndex`: the stream whose picture converts (-1: none).
SourceStreams describeSourceStreams(const AVFormatContext* input, int videoIndex);

} // namespace engine
