#pragma once
// A subtitle track of the input carried into the output as a track of its own (not drawn on the
// picture): its packets as they are, or its text decoded and encoded again in the kind the
// container holds (mov_text in MP4, subrip in Matroska, WebVTT in WebM). Times follow the span
// the task converts: what ends before it goes, what starts after it goes, what straddles its
// start begins with it. Set up by the task's thread before the run, then used by one stage.

#include "AvPtr.h"
#include "KeptMetadata.h"

#include <QString>

namespace engine {

class StageQueue;

class SubtitleTrack {
public:
    // Throws EngineError (stage Encode) when the text's decoder or encoder does not open.
    SubtitleTrack(const AVStream* input, const KeptSubtitle& kept, AVFormatContext* output,
                  int64_t spanUs, const QString& outputFile);
    SubtitleTrack(const SubtitleTrack&) = delete;
    SubtitleTrack& operator=(const SubtitleTrack&) = delete;

    int inputIndex() const { return inputIndex_; }
    int outputIndex() const { return outputIndex_; }

    // Packets of the input stream (moved to the span's time) in; packets for the output stream
    // out, then the end marker.
    void run(StageQueue& in, StageQueue& out);

private:
    void copy(AVPacket* pkt, StageQueue& out);
    void convert(const AVPacket* pkt, StageQueue& out);
    // Moves [*start, *start + *length) (microseconds) into the span; false when nothing of it
    // is left.
    bool clip(int64_t* startUs, int64_t* lengthUs) const;

    int inputIndex_;
    int outputIndex_ = -1;
    AVRational inputTimeBase_;
    int64_t spanUs_; // <= 0: to the input's end
    QString outputFile_;
    CodecContextPtr decoder_, encoder_; // null when copied
};

} // namespace engine
