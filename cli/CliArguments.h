#pragma once
// chenfan-cli's command line: what it asks for, the texts it lists, and the plan of tasks a
// conversion request gives (input, numbered output path, output record). Everything here is
// checked before the first file is converted.

#include "EditSettings.h"
#include "EngineTypes.h"
#include "Presets.h"
#include "RowSettings.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace cli {

enum class Command { Help, Version, ListFormats, ListPresets, Convert };

struct ConvertRequest {
    int code = -1;
    QString outputFolder;
    int jobs = 1;
    bool overwrite = false;
    catalogue::PresetPositions presets{}; // the format's defaults unless a flag chose another
    conversion::RateSettings rate;        // --target-size, --quality; the bit-rate presets else
    QStringList files;                    // as given on the command line: files and folders
    // How every file is cut and shaped (--start, --end, --crop, --rotate, --flip,
    // --audio-track, --subtitles); nothing by default. Checked against each input before
    // anything converts (EditChecks.h).
    conversion::EditSettings edit;
    bool cropAuto = false; // --crop auto: each file's black bars, found before it converts
    bool edited() const { return edit.edited() || cropAuto; }
    // --span START-END (repeatable): each input converts these spans of it, in order, into one
    // file; empty: the whole input (or --start/--end).
    struct Span {
        int64_t startUs = 0, endUs = 0;
    };
    std::vector<Span> spans;
    // --join FILE: every input (in the order given, a folder's files by name) converts into
    // this one file (absolute, native separators); empty: a file per input.
    QString joinFile;

    // Whole folders, going on after an interruption, shards, output for scripts.
    bool recursive = false;    // -r: the sub-folders of the folders named too
    bool skipExisting = false; // --skip-existing: an input whose output exists is passed over
    int shardIndex = 1;        // --shard K/N: this run converts shard K (1-based) of N
    int shardCount = 1;
    bool jsonProgress = false; // --progress json: one JSON object per line on standard error
    bool dryRun = false;       // --dry-run: the plan is printed and nothing converts
    bool verbose = false;      // -v: FFmpeg's own log lines on standard error
    // --no-metadata: outputs keep none of the source's tags, cover, chapters and subtitle
    // tracks (the window always keeps them).
    bool keepMetadata = true;
};

struct Arguments {
    Command command = Command::Help;
    int code = -1; // --list-presets
    ConvertRequest convert;
};

struct ParseResult {
    std::optional<Arguments> arguments;
    QString error; // one line, without the program name; set when `arguments` is empty
};

// `args` without the program name; `currentFolder` is the default output folder. Checks the
// code, each preset entry against that code's list, -j, the output folder and the other flags.
// Inputs are not looked at here: one that is missing or unreadable fails alone when its turn
// comes, and the others convert.
ParseResult parseArguments(const QStringList& args, const QString& currentFolder);

// The long flag that sets a drop-down ("--frame-size", ...).
QString presetFlag(catalogue::PresetKind kind);

// Exit statuses of chenfan-cli, listed by --help.
enum ExitStatus : int {
    ExitConverted = 0,     // every file converted; a listing, help or version was printed
    ExitSomeFailed = 1,    // at least one input did not convert (refused, missing or failed)
    ExitCannotStart = 2,   // bad arguments, or the batch could not start (nothing converted)
    ExitInterrupted = 130, // Ctrl+C (SIGTERM gives 143); unfinished files were removed
};

QString usageText();
// "chenfan-cli 17.1.0.0": the program's name and the application version.
QString versionText();
// One line per format: code, tab, category caption, tab, title.
QString formatListText();
// The six lists of `code` in fill order, default entry marked "*"; empty for an unknown code.
QString presetListText(int code);

struct PlannedTask {
    QString input;
    conversion::RowSettings settings; // what the window's row for it would hold
    QString output;
    engine::TInputOptions inputOptions; // FileName is the input
    engine::TOutputOptions options;     // FileName left to SetOutputFile
    int round = 0;                      // tasks of one round run together; see planConversions
};

// One task per input that can convert (ConversionPlan.h; the folders named give their files),
// in the plan's order. Outputs are numbered against files on disk and against the outputs
// planned before them; no output ever names an input of the run. With overwrite, inputs
// sharing an output go into successive rounds so that they never convert at the same time.
std::vector<PlannedTask> planConversions(const ConvertRequest& request);

} // namespace cli
