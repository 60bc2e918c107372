#pragma once
// One row of the file list as plain data: the input file, what probing it found, what it
// converts with, its task number, the engine's option records and the latest progress report.
// Rows are copied freely; MediaList keeps them in order and applies the list's rules.

#include "CatalogueChoice.h"
#include "EngineTypes.h"
#include "RowColumns.h"

#include <QString>

#include <cstdint>
#include <optional>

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
    QString infoText;      // the probe's description of the file, for the diagnostic log
    QString canonicalPath; // the file the path names, links resolved; empty when missing

    // Something a task can convert: it opened and holds a video or an audio stream.
    bool convertible() const { return outcome == Outcome::Opened && (hasVideo || hasAudio); }
};

// The engine's latest report for the row's task, kept as numbers; the list's texts follow
// from it. A new run's reports replace the old ones row by row.
struct RowProgress {
    bool reported = false; // a progress report reached the row
    bool finished = false; // the row's task ended converted
    int64_t currentUs = 0; // converted so far
    int64_t totalUs = 0;   // <= 0 when unknown
    int64_t sizeBytes = 0; // written so far
    int fps = 0;           // the last rate above 0

    friend bool operator==(const RowProgress&, const RowProgress&) = default;
};

struct MediaRow {
    QString inputPath;
    ProbeResult probe;
    conversion::RowConversion conversion; // format, presets, settings, output name
    int taskNumber = 0;                   // the row's conversion task index + 1
    // The engine's records of the row, made when the file was added and completed at Start.
    engine::TInputOptions IO1;
    engine::TOutputOptions OO1;
    RowProgress progress;
    // The row's output was completed before the list was restored after a crash: it shows
    // "100%" and Start passes it by, until the user changes what it converts with.
    bool alreadyConverted = false;
};

// The list's columns: 0 is the caption (the input path), 1 to 24 the sub-items 0 to 23.
inline constexpr int kColumnCount = conversion::kSubItemCount + 1;
constexpr int columnOf(conversion::SubItem item) {
    return static_cast<int>(item) + 1;
}

// The text the list shows (or hides) in `column` of a row.
QString columnText(const MediaRow& row, int column);
// All 25 texts of a row, as the conversion rules read them.
conversion::RowColumns rowColumns(const MediaRow& row);
// The progress bar of "转换进度": a whole percent from 0 to 100, or nothing while unknown.
std::optional<int> progressPercent(const RowProgress& progress);

} // namespace medialist
