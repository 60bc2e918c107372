#pragma once
// How a task's picture goes from its decoder to its encoder, worked out in one place from the
// plan and the opened stream: the encoder's settings, and the filters between the two (the
// plan's shape, the record's own filters, the colours and fields, the subtitles burned in at the
// output size). The conversion and the quality sample both take it from here, so a sample
// measures the very picture the conversion writes.

#include "FilterChain.h"
#include "StreamSettings.h"
#include "SubtitleSource.h"

#include <QStringList>

#include <cstdint>
#include <memory>

struct AVCodecContext;

namespace engine {

class Demuxer;
struct TaskPlan;

struct PicturePath {
    VideoEncoderSettings settings;
    VideoTarget target;
    // The renderer the target's subtitle filter draws with: keep it as long as the filters.
    std::unique_ptr<SubtitleBurn> subtitles;
    QStringList notes; // for the task's log: the source's turn, the shaping, colours, fitting
};

// The path of stream `stream` of `input` (decoded by `decoder`; the task reads from
// `inputStartUs`) as `plan` converts it into `outputName` with `output`: the plan's own, or a
// pass's copy of it with the rates that pass aims at. Throws EngineError for a picture the
// record's own filters refuse (naming `inputName`) or the output cannot take (`outputName`).
PicturePath picturePath(const TaskPlan& plan, const OutputPlan& output, const Demuxer& input,
                        int stream, const AVCodecContext* decoder, int64_t inputStartUs,
                        const QString& inputName, const QString& outputName);

// What the plan draws on a picture whose frame `target` already describes: its colours and
// fields, and its subtitles (`source`, `offsetUs` as subtitlesOf gives them) at the picture's
// output size, drawn by the renderer left in `*burn`.
void drawOnPicture(const TaskPlan& plan, VideoTarget& target, const SubtitleSource& source,
                   int64_t offsetUs, std::unique_ptr<SubtitleBurn>* burn);

} // namespace engine
