/*
 * Appends chapter marks to an output context's chapter list, each timed in microseconds and titled
 * when the mark has a title; a null context is ignored, and an allocation failure throws
 * std::bad_alloc.
 */
#include "ChapterWriter.h"

#include "TaskPlan.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include <new>

namespace engine {

void writeChapters(AVFormatContext* context, const std::vector<ChapterMark>& chapters) {
    if (!context)
        return;
    for (const ChapterMark& mark : chapters) {
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!chapter)
            throw std::bad_alloc();
        // Ids continue from the chapters already present: with two there, the next gets 3.
        chapter->id = static_cast<int64_t>(context->nb_chapters) + 1;
        chapter->time_base = AVRational{1, 1000000};
        chapter->start = mark.startUs;
        chapter->end = mark.endUs;
        if (!mark.title.isEmpty() &&
            av_dict_set(&chapter->metadata, "title", mark.title.toUtf8().constData(), 0) < 0) {
            av_free(chapter);
            throw std::bad_alloc();
        }
        // av_dynarray_add counts in an int; success shows as that count grown by one, so it is
        // checked against the old size.
        int count = static_cast<int>(context->nb_chapters);
        av_dynarray_add(&context->chapters, &count, chapter);
        if (count != static_cast<int>(context->nb_chapters) + 1) {
            // av_dynarray_add freed the array and the chapters it held on failure: none left.
            context->nb_chapters = 0;
            av_dict_free(&chapter->metadata);
            av_free(chapter);
            throw std::bad_alloc();
        }
        context->nb_chapters = static_cast<unsigned>(count);
    }
}

} // namespace engine
