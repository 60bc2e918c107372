#pragma once
// One row of the file list as plain data: the input file, what probing it found, what it
// converts with (one typed value), its task number and what its last run did. Rows are copied
// freely; MediaList keeps them in order and applies the list's rules.

#include "ListColumns.h"
#include "RowSettings.h"
#include "SizeEstimate.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace medialist {

// What probing an input found. Made on a worker thread, read on the window's.
struct ProbeResult {
    enum class Outcome {
        Opened,  // the file opened and was analysed
        Failed,  // it exists but does not open as media; `error` says why
        Missing, // there is no such file (it vanished after it was chosen)
    };
    Outcome outcome = Outcome::Failed;
    QString error;
    int64_t durationUs = -1; // <= 0 when unknown
    int64_t sizeBytes = 0;
    bool hasVideo = false;
    bool hasAudio = false;
    QString infoText;              // the probe's description of the file, for the diagnostic log
    QString canonicalPath;         // the file the path names, links resolved; empty when missing
    conversion::SourceFacts facts; // the picture as shown, sound tracks and subtitle streams

    // Something a task can convert: it opened and holds a video or an audio stream.
    bool convertible() const { return outcome == Outcome::Opened && (hasVideo || hasAudio); }
};

// What the row's task did in the run: the engine's latest report, kept as numbers, and how the
// task ended. The list's texts follow from it. A new run's reports replace the old ones row by
// row; the mark of a failure or a stop stays until the row's next run begins.
struct RowProgress {
    bool reported = false; // a progress report reached the row
    bool finished = false; // the row's task ended converted
    bool failed = false;   // the row's task ended with an error: `failure` says why
    bool stopped = false;  // Stop ended the row's task before its end (nothing of it is kept)
    QString failure;
    int64_t currentUs = 0; // converted so far
    int64_t totalUs = 0;   // <= 0 when unknown
    int64_t sizeBytes = 0; // written so far
    int fps = 0;           // the last rate above 0
    // A task that converts more than once (a size target): the pass of the latest report, from
    // 1, and how many it takes; the durations above are that pass's. 0 for one pass.
    int pass = 0;
    int passCount = 0;

    friend bool operator==(const RowProgress&, const RowProgress&) = default;
};

// The rate of the picture that a sample encode measured for a row in the quality mode, and the
// settings it was measured with (it stands for every row of the same input and picture).
struct SampledPicture {
    conversion::RowSettings settings;
    int64_t videoBitrate = 0;
};

// The engine's plan of a row's task, for its estimate, and the settings and source facts it was
// made from: it stands for the row while both are still the row's.
struct RowPlan {
    conversion::RowSettings settings;
    conversion::SourceFacts facts;
    std::optional<engine::TaskPlan> plan; // nothing when the row's records cannot work
};

struct MediaRow {
    QString inputPath;
    ProbeResult probe;
    conversion::RowSettings settings; // what the row converts with: format, presets, name
    // "视频序号": the index + 1 of the engine task the row converts with. A run gives its rows
    // the numbers of its tasks in row order; a row added since gets the next number.
    int taskNumber = 0;
    RowProgress progress;
    // The row's output was completed before the list was restored after a crash: it shows
    // "100%" and Start passes it by, until the user changes what it converts with.
    bool alreadyConverted = false;
    // The quality mode's estimate rests on this, while it fits the row's settings.
    std::optional<SampledPicture> sample;
    // Made when the row is added and when its settings change (planRow); shared by copies.
    std::shared_ptr<const RowPlan> plan;
    // A joined row ("合并为一个文件", RowJoin.h): the rows it was made of, in the order they
    // convert into its one file, each with its input, its probe and its own settings (whose
    // edit shapes that part; spans of one file are parts of that file). Its own input and probe
    // are the first part's, with the parts' whole length; its settings have no edit of their
    // own. Empty: a row of one input.
    std::vector<MediaRow> parts;
    bool joined() const { return !parts.empty(); }
};

// The list's columns: 0 is the caption (the input path), 1 to 24 the sub-items 0 to 23.
inline constexpr int kColumnCount = conversion::kSubItemCount + 1;
constexpr int columnOf(conversion::SubItem item) {
    return static_cast<int>(item) + 1;
}

// How much of the row's input converts: all of it, or the span its edit settings keep; -1 when
// unknown. The list's "视频时间" and the run's progress count this; the row's percentage
// counts the engine's reports, which measure the same span.
int64_t durationToConvertUs(const MediaRow& row);

// The text the list shows (or hides) in `column` of a row, made from the row's values.
QString columnText(const MediaRow& row, int column);
// The progress bar of "转换进度": a whole percent from 0 to 100, or nothing while unknown (and
// for a row that failed). Every pass of a task weighs the same.
std::optional<int> progressPercent(const RowProgress& progress);

// What probing found of the row's input, as the size arithmetic takes it.
conversion::SourceFacts sourceFactsOf(const ProbeResult& probe);
// Plans the row's task for its estimate anew (its plan is left empty for an input that does not
// convert).
void planRow(MediaRow& row);

// The size the row's file should come to before it converts (conversion/SizeEstimate.h), with
// the sample that fits its settings; nothing when it cannot be told (yet). From the row's plan
// while it fits the row, else planned for this call.
std::optional<int64_t> estimatedBytes(const MediaRow& row);
// The row's estimate waits for a sample encode of its picture (the quality mode); "转换大小"
// says "估算中…" meanwhile.
bool awaitsSample(const MediaRow& row);
// "转换大小" shows the estimate: the row has not reported progress in this run (or its last).
bool showsEstimate(const MediaRow& row);

} // namespace medialist
