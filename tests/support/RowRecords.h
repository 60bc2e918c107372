#pragma once
// The engine's records for a row as users get them: a format of the catalogue with its default
// entries, through the same choice and the same conversion::taskOptions as the window and the
// command-line program. Tests and benches that are about conversions rather than about a record
// take their records from here, so they run what a user's row runs.

#include "EditSettings.h"
#include "RateSettings.h"
#include "TaskOptions.h"

#include <QString>

namespace testrecords {

// The task a row of format `code` with its default entries makes for `inputPath` written into
// `outputFolder`, with the rate mode and the edits given. Fails the calling test (and gives
// records that change nothing) for a code the catalogue does not hold.
conversion::TaskOptions rowTask(int code, const QString& inputPath = QStringLiteral("/in/clip.avi"),
                                const QString& outputFolder = QStringLiteral("/out"),
                                const conversion::RateSettings& rate = {},
                                const conversion::EditSettings& edit = {});

// Its output record alone.
engine::TOutputOptions recordOf(int code, const conversion::RateSettings& rate = {});

// A rate mode that aims at `bytes` / at quality `level`.
conversion::RateSettings targetSize(int64_t bytes);
conversion::RateSettings quality(int level);

} // namespace testrecords
