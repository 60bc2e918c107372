#pragma once
// The file list as a file: what a restart needs to put every row back as it was (its input,
// every field of its settings by name, its task number, whether it was converted). JSON, so
// that the file reads as text, QtCore parses it strictly and says where it is broken, and a
// later version can add fields an older one passes over. What probing found is not kept: a
// restore probes every input again, which also tells which inputs have gone.
//
// {"kind": "chenfan-file-list", "version": 2, "rows": [{"input": "/v/a.avi",
//   "settings": {"choice": {"category": 0, "format": 0, "presets": [0, 3, 10, 0, 9, 1]},
//                "profile": {"Video_FileExt": ".flv", ...}, "outputName": "a.flv"},
//   "taskNumber": 1, "converted": false}, ...]}
//
// Version 1 files (choice, profile and name beside the engine's records) are still read.

#include "MediaRow.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace medialist {

QByteArray encodeListFile(const std::vector<MediaRow>& rows);

// The rows of a file that encodeListFile (or the version before) wrote (their probe results empty,
// "converted" rows with their progress finished and alreadyConverted set). Nothing, with the reason
// in `why`, for anything else: not JSON, another program's file, a later version, a row without an
// input or with a choice that names no format of the catalogue, more rows than a list holds.
// A row left out because its output name would put the file outside the output folder ("..",
// a separator): a list file is text anyone can edit, and such a row never converts.
struct RefusedRow {
    int number = 0; // its place in the file, from 1
    QString input;
    QString outputName;
};

// Rows refused by name go to `refused` (when given), the others are returned.
std::optional<std::vector<MediaRow>> decodeListFile(const QByteArray& bytes, QString* why,
                                                    std::vector<RefusedRow>* refused = nullptr);

} // namespace medialist
