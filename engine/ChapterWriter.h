#pragma once
// Chapters into an output file's container: set on the output context before its header is
// written (Matroska writes them there, MP4 and MOV in the trailer from the same list).

#include <QString>

#include <cstdint>
#include <vector>

struct AVFormatContext;

namespace engine {

struct ChapterMark;

// Adds `chapters` (times in microseconds of the output) to `context`, which owns them from then
// on (avformat_free_context frees them). Throws std::bad_alloc when memory runs out.
void writeChapters(AVFormatContext* context, const std::vector<ChapterMark>& chapters);

} // namespace engine
