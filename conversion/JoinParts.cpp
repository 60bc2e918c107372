/*
 * Builds the engine's join parts from a task's records. joinPartOf copies the input file, start
 * and sound track, and the output's length, crop, turn, flips and subtitles into one part with the
 * given title. spanPartOf reuses it and then swaps in a microsecond window and a numbered title.
 */
#include "JoinParts.h"

namespace conversion {

engine::TJoinPart joinPartOf(const TaskOptions& task, const QString& title) {
    engine::TJoinPart part;
    part.FileName = task.input.FileName;
    part.TimeStart = task.input.TimeStart;
    part.TimeLength = task.output.TimeLength;
    part.AudioTrack = task.input.AudioTrack;
    part.CropX = task.output.CropX;
    part.CropY = task.output.CropY;
    part.CropWidth = task.output.CropWidth;
    part.CropHeight = task.output.CropHeight;
    part.Rotate = task.output.Rotate;
    part.FlipHorizontal = task.output.FlipHorizontal;
    part.FlipVertical = task.output.FlipVertical;
    part.SubtitleFile = task.output.SubtitleFile;
    part.SubtitleStream = task.output.SubtitleStream;
    part.SubtitleCharset = task.output.SubtitleCharset;
    part.Title = title;
    return part;
}

engine::TJoinPart spanPartOf(const TaskOptions& task, int64_t startUs, int64_t endUs, int number) {
    engine::TJoinPart part = joinPartOf(task, QStringLiteral("片段 %1").arg(number));
    part.TimeStart = startUs;
    // The length is the difference of the two ends: startUs 2,000,000 and endUs 5,500,000 give a
    // part of 3,500,000 µs.
    part.TimeLength = endUs - startUs;
    return part;
}

} // namespace conversion
