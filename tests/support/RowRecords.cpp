/*
 * Builds engine records the way a user's row gets them: rowTask finds the format in the catalogue,
 * chooses its category and format, applies the rate mode, lets the choice prepare a new file's
 * settings, then puts in the edits and converts the row through conversion::taskOptions. recordOf
 * and the two rate helpers are shortcuts over it.
 */
#include "RowRecords.h"

#include "CatalogueChoice.h"
#include "PresetChoice.h"

#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace testrecords {

conversion::TaskOptions rowTask(int code, const QString& inputPath, const QString& outputFolder,
                                const conversion::RateSettings& rate,
                                const conversion::EditSettings& edit) {
    const auto at = catalogue::positionsOfFormat(code);
    conversion::CatalogueChoice choice;
    // A code that is not in the catalogue, or that the choice refuses, prints a message and aborts
    // the whole process.
    if (!at || !choice.chooseCategory(at->category) || !choice.chooseFormat(at->format)) {
        // Benches link this without a test framework: a wrong code is a programming error.
        std::fprintf(stderr, "no format %d in the catalogue\n", code);
        std::abort();
    }
    choice.chooseRate(rate);
    conversion::OutputNameRequest naming;
    naming.folder = outputFolder;
    naming.inputPath = inputPath;
    // The rate is chosen before prepareNewFile so it is part of these settings, and the edits then
    // replace whatever the row held.
    conversion::RowSettings row = choice.prepareNewFile(naming).settings;
    row.edit = edit;
    return conversion::taskOptions(inputPath, outputFolder, row);
}

engine::TOutputOptions recordOf(int code, const conversion::RateSettings& rate) {
    return rowTask(code, QStringLiteral("/in/clip.avi"), QStringLiteral("/out"), rate).output;
}

conversion::RateSettings targetSize(int64_t bytes) {
    conversion::RateSettings r;
    r.mode = conversion::RateMode::TargetSize;
    r.targetBytes = bytes;
    return r;
}

conversion::RateSettings quality(int level) {
    conversion::RateSettings r;
    r.mode = conversion::RateMode::Quality;
    r.quality = level;
    return r;
}

} // namespace testrecords
