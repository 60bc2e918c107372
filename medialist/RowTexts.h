#pragma once
// The open dialogs' filters and the folder listing of "添加整个目录". (Durations and sizes are
// conversion/ListTexts.h, which the command-line converter shares.)

#include "ListFile.h"

#include <QString>
#include <QStringList>

#include <span>
#include <vector>

namespace medialist {

struct FilterEntry {
    const char* description; // UTF-8
    const char* patterns;    // ";"-separated
};

// The 42 filters of both open dialogs, the first selected when a dialog opens.
std::span<const FilterEntry> openDialogFilters();
// The same filters in the form Qt's file dialog reads their patterns: "description (p1 p2)",
// the patterns separated by blanks (with ";" between them a filter would match nothing) and a
// description's own bracket of patterns left to that one list. The dialog shows the
// descriptions as written (app's makeOpenDialog).
QStringList openDialogNameFilters();

// Every entry of `folder` matching `mask` that is not a directory, hidden and system entries
// included, sub-folders not searched; nothing when the folder does not exist.
QStringList GetFilenames(const QString& folder, const QString& mask);

// The notice under the list after a restore: which inputs were gone and which rows were left
// out for their output names, short in the text and at length in the tool tip (at most
// `namesListed` entries of each).
struct ListNotice {
    QString text;
    QString toolTip;
};
ListNotice restoreNotice(const QStringList& vanished, const std::vector<RefusedRow>& refused,
                         int namesListed);

} // namespace medialist
