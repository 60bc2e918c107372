#pragma once
// How a row's settings reach the engine: the one mapping from conversion::RowSettings to the
// engine's input and output records. The window's Start and the command-line converter both
// use it, so the same choices give the same conversion wherever they are made.

#include "RowSettings.h"

#include "EngineTypes.h"

namespace conversion {

struct TaskOptions {
    engine::TInputOptions input; // FileName is the input path
    QString outputPath;          // the output folder and the row's output name
    engine::TOutputOptions output;
};

// The records for converting `inputPath` with `settings` into `outputFolder`. Every field not
// named by the profile keeps the engine's default: a profile field that is empty, "AUTO" or
// -1000 leaves its option to the engine (the source's size, the container's codec, the
// encoder's rate), and libx264 always writes its own stream tag.
TaskOptions taskOptions(const QString& inputPath, const QString& outputFolder,
                        const RowSettings& settings);

// The disc target and television norm names of the profile.
engine::TOptionTargetType targetTypeOf(const QString& text); // "vcd", "svcd", "dvd", else ttIgnore
engine::TOptionNormType normTypeOf(const QString& text);     // "PAL", "NTSC", else ntAuto

} // namespace conversion
