#pragma once
// What chenfan-cli shows while a batch converts. On a terminal that can move its cursor, one
// line per running file that updates in place (bar, percentage, speed against real time,
// time left) and stays behind as that file's final line; elsewhere (a pipe, a log file) the
// plain lines "[i/n] p% path" whenever a file's percentage changes. All calls come from the
// thread that runs the batch.

#include "CliArguments.h"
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
    virtual ~ProgressReport() = default;
    // A progress report of the engine for the file at `file` in the plan.
    virtual void progress(std::size_t file, const engine::TProgressInfo& info) = 0;
    // The file's task has ended: converted, or not (failed or refused).
    virtual void ended(std::size_t file, bool converted) = 0;
    // A line for the error stream (a failure, a notice).
    virtual void message(const QString& line) = 0;
    // A line for the output stream (the path of a finished file).
    virtual void output(const QString& line) = 0;
};

using TextSink = std::function<void(const QString&)>; // writes and flushes
using Clock = std::function<int64_t()>;               // milliseconds, steady
using Columns = std::function<int()>;                 // the terminal's width now

std::unique_ptr<ProgressReport> makePlainReport(const std::vector<PlannedTask>& plan, TextSink out,
                                                TextSink err);
std::unique_ptr<ProgressReport> makeTerminalReport(const std::vector<PlannedTask>& plan,
                                                   TextSink out, TextSink err, Clock clock,
                                                   Columns columns);

} // namespace cli
