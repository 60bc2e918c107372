#pragma once
// The output stage of a task. Writes into a temporary file beside the target and gives it
// the target's name only in finish(), when the file is complete; if the muxer is destroyed
// before that (error or Stop), the temporary file is removed and an existing target stays as
// it was. A temporary left by a writer that was killed is removed by the next one that writes
// into its folder (platform/PartFile.h). One owner, the task's worker thread.

#include "AvPtr.h"
#include "PartFile.h"

#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class TaskControl;
struct ChapterMark;

class Muxer {
public:
    // Throws EngineError (stage Write) when the temporary file cannot be created.
    Muxer(const QString& target, const AVOutputFormat* format, TaskControl* control);
    // A muxer that keeps nothing it is given (FFmpeg's "null" format): the first pass of a
    // conversion in two only measures the picture. `target` names the task's output in errors.
    static std::unique_ptr<Muxer> discarding(const QString& target, TaskControl* control);
    ~Muxer();
    Muxer(const Muxer&) = delete;
    Muxer& operator=(const Muxer&) = delete;

    bool wantsGlobalHeader() const;
    // A stream for an opened encoder; returns its index. Side data the encoder made for the
    // container (the disc targets' buffer sizes) goes with it.
    int addStream(const AVCodecContext* encoder);
    void writeHeader(const std::vector<std::pair<std::string, std::string>>& options);
    // Chapters of the output (ChapterWriter.h), before the header is written; nothing for a
    // muxer that discards.
    void addChapters(const std::vector<ChapterMark>& chapters);

    // An encoded packet with timestamps in the encoder's time base; takes its contents.
    void write(AVPacket* pkt, int streamIndex, AVRational encoderTimeBase);

    // Trailer, close, rename onto the target. Throws EngineError on failure.
    void finish();
    // The same in two steps, for a file that must fit a size: close() writes the trailer and
    // closes the file, and says how many bytes it holds; commit() then gives it the target's
    // name. A file not committed is removed like an unfinished one.
    int64_t close();
    void commit();

    int64_t bytesWritten() const;

private:
    Muxer(const QString& target, TaskControl* control);
    void discard();

    QString target_;
    platform::PartFile part_; // the temporary file, held while it is written
    QString temp_;
    OutputContextPtr ctx_;
    TaskControl* control_;
    int64_t finalSize_ = 0;
    bool committed_ = false;
    bool closed_ = false;
};

} // namespace engine
