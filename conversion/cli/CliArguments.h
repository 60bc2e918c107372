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
    QStringList files;                    // as given on the command line
    // How every file is cut and shaped (--start, --end, --crop, --rotate, --flip,
    // --audio-track, --subtitles); nothing by default. Checked against each input before
    // anything converts (EditChecks.h).
    conversion::EditSettings edit;
    bool cropAuto = false; // --crop auto: each file's black bars, found before it converts
    bool edited() const { return edit.edited() || cropAuto; }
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
// code, each preset entry against that code's list, -j, the output folder and every input.
ParseResult parseArguments(const QStringList& args, const QString& currentFolder);

// The long flag that sets a drop-down ("--frame-size", ...).
QString presetFlag(catalogue::PresetKind kind);

// Exit statuses of chenfan-cli, listed by --help.
enum ExitStatus : int {
    ExitConverted = 0,     // every file converted; a listing, help or version was printed
    ExitSomeFailed = 1,    // at least one file did not convert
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

// One task per input, in the order given. Outputs are numbered against files on disk and
// against the outputs planned before them; no output ever names an input of the run. With
// overwrite, inputs sharing an output go into successive rounds so that they never convert
// at the same time. `edits` holds each input's edit settings as checked (EditChecks.h); empty:
// the request's for every input.
std::vector<PlannedTask> planConversions(const ConvertRequest& request,
                                         const std::vector<conversion::EditSettings>& edits = {});

} // namespace cli
