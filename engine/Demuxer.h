#pragma once
// Opens an input for a task, the probe and the player alike: the file as a file URL (a name is
// never read as another protocol), the forced demuxer and its options from the input record,
// the choice of the best video and audio stream, and packets with timestamps moved so that the
// file starts at zero. One owner thread at a time.

#include "AvPtr.h"
#include "EngineTypes.h"

#include <QString>

#include <vector>

namespace engine {

// The highest sample rate a sound is taken at: twice the highest rate recordings use (768 kHz).
// A damaged header can state any rate, and every second of a sound at a rate of many millions
// would cost the resampler and the gap filling gigabytes; such a stream is no usable sound.
inline constexpr int kMaxAudioSampleRate = 1'536'000;

class Demuxer {
public:
    // Throws EngineError (stage Open) when the file cannot be opened or analysed or has no
    // audio stream of the number the record asks for (AudioTrack), and TaskStopped when
    // `interrupt` ended the opening. A record with a TimeStart reads from the key frame at or
    // before it, and that time becomes zero. `interrupt` (may be empty) is asked inside
    // every blocking read; once it answers non-zero the demuxer stops reading.
    Demuxer(const QString& fileName, const TInputOptions& options,
            AVIOInterruptCB interrupt = {nullptr, nullptr});

    AVFormatContext* context() const { return ctx_.get(); }
    const QString& fileName() const { return fileName_; }

    // The best video stream (cover pictures are not video) and audio stream (at a rate up to
    // kMaxAudioSampleRate; the record's AudioTrack when it names one), -1 when none.
    int bestVideoStream() const { return video_; }
    int bestAudioStream() const { return audio_; }
    AVStream* stream(int index) const { return ctx_->streams[index]; }
    AVRational guessedFrameRate(int videoIndex) const;

    int64_t durationUs() const; // <= 0 when unknown
    // The container's time that read() moves to zero, in microseconds.
    int64_t startOffsetUs() const { return startOffsetUs_; }

    // Only these streams are read; the demuxer skips the others.
    void useOnly(int videoIndex, int audioIndex);
    // This stream is read too (a subtitle track the output keeps).
    void useAlso(int index);
    // read() ends once every stream it reads has passed `endUs` (after the move to zero):
    // nothing it would still read could show before then.
    void readUntil(int64_t endUs) { endUs_ = endUs; }

    // The next packet of a used stream. False at the end of the input; a read error after the
    // start counts as the end (it is logged), as FFmpeg's own tools treat it. Throws
    // TaskStopped when the interrupt ended the read.
    bool read(AVPacket* pkt);

private:
    QString fileName_;
    bool interrupted() const;
    // Whether `pkt` (moved to zero) lies at or past endUs_; notes its stream as done.
    bool pastEnd(const AVPacket* pkt);
    int usedStreams() const;

    InputContextPtr ctx_;
    AVIOInterruptCB interrupt_;
    int video_ = -1, audio_ = -1;
    int64_t startOffsetUs_ = 0;
    int64_t endUs_ = -1;         // -1: to the end
    std::vector<int> passedEnd_; // streams that have passed endUs_, by index
    bool allPassedEnd_ = false;
};

// "file:" + path, so that a file name is never read as another protocol.
QByteArray fileUrl(const QString& path);

} // namespace engine
