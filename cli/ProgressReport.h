#pragma once
// What chenfan-cli shows while a batch converts. On a terminal that can move its cursor, one
// line per running file that updates in place (bar, percentage, speed against real time,
// time left) and stays behind as that file's final line; elsewhere (a pipe, a log file) the
// plain lines "[i/n] p% path" whenever a file's percentage changes; for scripts, JSON lines.
// Each ends with a summary. All calls come from the thread that runs the batch. A report keeps
// state only for the files under way, so a plan of any length costs it little.

#include "ConversionPlan.h"
#include "EngineTypes.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace cli {

// Columns a text takes on a terminal: East Asian wide characters two, combining marks none.
int displayWidth(QStringView text);

// The text in at most `columns` columns: whole when it fits, else its start and its end
// around "...", so that a file name keeps its extension.
QString middleElided(const QString& text, int columns);

// Control characters (line ends, escape sequences) shown as "?", so that a file name or a
// message cannot move the cursor or break the lines drawn around it.
QString printable(const QString& text);

// What one line says about one file.
struct ProgressFacts {
    enum class State { Running, Done, Failed };
    int number = 1; // 1-based place in the batch
    int total = 1;
    QString name;
    State state = State::Running;
    int percent = -1;          // -1 when the file's duration is unknown
    int64_t convertedUs = 0;   // media time converted so far
    double speed = -1;         // media seconds per wall-clock second; < 0 while not known
    int64_t secondsLeft = -1;  // < 0 while not known
    int64_t secondsTaken = -1; // Done: how long the file took
};

// "[2/5] clip.mp4 [########------------]  40%  3.2x 剩余 00:00:12", at most `columns`
// columns wide: the bar narrows and the name is shortened before anything else is cut.
QString progressLine(const ProgressFacts& facts, int columns);

class ProgressReport {
public:
    enum class Outcome { Converted, Failed, Skipped };

    virtual ~ProgressReport() = default;
    // A progress report of the engine for the input at `file` in the plan; the first one of a
    // file is its start.
    virtual void progress(std::size_t file, const engine::TProgressInfo& info) = 0;
    // The input has ended: converted (its output path goes to standard output), failed or
    // skipped, with the reason for the last two.
    virtual void ended(std::size_t file, Outcome outcome, const QString& reason = {}) = 0;
    // A notice for the error stream that concerns no one input.
    virtual void message(const QString& line) = 0;
    // A line of FFmpeg's own log (asked for with -v).
    virtual void log(const QString& line) = 0;
    // The closing summary: how many inputs converted, were skipped and failed, and why each
    // failed; after an interruption, that it was interrupted.
    virtual void finish(bool interrupted) = 0;
};

using TextSink = std::function<void(const QString&)>; // writes and flushes
using Clock = std::function<int64_t()>;               // milliseconds, steady
using Columns = std::function<int()>;                 // the terminal's width now

// The plain lines "[i/n] p% path" whenever a file's percentage changes.
std::unique_ptr<ProgressReport> makePlainReport(const std::vector<PlannedInput>& plan, TextSink out,
                                                TextSink err);
// One line per running file that updates in place, on a terminal that can move its cursor.
std::unique_ptr<ProgressReport> makeTerminalReport(const std::vector<PlannedInput>& plan,
                                                   TextSink out, TextSink err, Clock clock,
                                                   Columns columns);
// --progress json: one JSON object per line on the error stream, for scripts. Events "start",
// "progress" (when a file's percentage changes), "done", "failed", "skipped", "message", "log"
// and, last, "summary"; with the fields "input", "output", "percent" (null while the duration
// is unknown), "speed" (media seconds per second, null while not known) and "message" where
// they apply. Finished output paths still go to standard output.
std::unique_ptr<ProgressReport> makeJsonReport(const std::vector<PlannedInput>& plan, TextSink out,
                                               TextSink err, Clock clock);

} // namespace cli
