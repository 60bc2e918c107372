#pragma once
// The stage that reads a joined task's parts one after another and gives the encoders one
// picture stream and one sound stream of a single shape: each part's picture is shaped by its
// own edits, then fitted inside the joined frame between black bars (never stretched) at the
// joined rate; its sound is resampled to the joined rate and channels. Every part lasts whole
// pictures of the joined rate (its own duration, rounded), and its sound exactly as long
// (padded with silence or cut), so sound and picture stay in step across every boundary
// however many parts there are. A part without picture among pictured parts shows black; a part
// without sound is silent.
//
// Runs on one stage thread of the task's scheduler; its parts' files are opened one at a time,
// when their turn comes. The frames it sends carry continuous timestamps from zero: pictures in
// 1/rate, sound in 1/sample rate.

#include "AvPtr.h"
#include "EngineTypes.h"

#include <QString>

#include <atomic>
#include <functional>
#include <vector>

namespace engine {

class StageQueue;
struct PlanSource;
struct TaskPlan;

struct JoinedPicture {
    int width = 0, height = 0;
    AVPixelFormat format = AV_PIX_FMT_YUV420P;
    AVRational sampleAspect{1, 1};
    AVRational frameRate{25, 1};
    // The area of the frame a picture may take (the record's own bars left out); 0: all of it.
    int areaWidth = 0, areaHeight = 0;
};

struct JoinedSound {
    int sampleRate = 44100;
    AVSampleFormat format = AV_SAMPLE_FMT_FLTP;
    QByteArray layout; // av_channel_layout_describe text
};

// The size of a picture of `width` x `height` with sample aspect `sar` fitted inside an area of
// `areaWidth` x `areaHeight` with sample aspect `areaSar`: its shape kept, as large as fits,
// even sides.
void fitInside(int width, int height, AVRational sar, int areaWidth, int areaHeight,
               AVRational areaSar, int* fittedWidth, int* fittedHeight);

// What planning needs of each part of a joined input: each part's file opened in turn (through
// `interrupt`) and described. Throws EngineError for a part that does not open.
std::vector<PlanSource> joinedPlanSources(const TInputOptions& input, AVIOInterruptCB interrupt);

class JoinedSource {
public:
    using Log = std::function<void(TLogLevel, const QString&)>;
    // `plan` is the joined plan and outlives the source; `interrupt` ends a part's reading.
    JoinedSource(const TaskPlan& plan, AVIOInterruptCB interrupt, int decoderThreads,
                 int filterThreads, Log log);
    // Where the pictures go (null: none are written).
    void setPicture(const JoinedPicture& picture, StageQueue* out);
    // Where the sound goes (null: none is written).
    void setSound(const JoinedSound& sound, StageQueue* out);
    // The stage's body: every part in order, then the end of both streams.
    void run();
    // Frames decoded from the parts so far.
    int64_t framesDecoded() const { return decoded_.load(std::memory_order_relaxed); }

private:
    struct Part;
    void runPart(size_t index);

    const TaskPlan& plan_;
    AVIOInterruptCB interrupt_;
    int decoderThreads_, filterThreads_;
    Log log_;
    JoinedPicture picture_;
    StageQueue* pictureOut_ = nullptr;
    JoinedSound sound_;
    StageQueue* soundOut_ = nullptr;
    int64_t framesSent_ = 0;  // pictures sent: the next one's timestamp
    int64_t samplesSent_ = 0; // samples sent: the next one's timestamp
    std::atomic<int64_t> decoded_{0};
};

} // namespace engine
