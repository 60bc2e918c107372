#pragma once
// Joined rows ("合并为一个文件", "取消合并"): several rows of the list that convert into one
// file, each keeping its input, what probing found and its own settings (its edit shapes its
// part), and spans of one file as parts of that file. Plain values; MediaList applies them.

#include "MediaRow.h"
#include "TaskOptions.h"

#include <QList>
#include <QString>

#include <vector>

namespace medialist {

// The joined row of `rows` in this order (a joined row among them gives its parts): the first
// part's input, probe (with the parts' whole length, and a picture or sound where any part has
// one) and settings (format, presets, rate mode, output name) without an edit of their own.
// Needs two parts or more; the rows' progress is not kept.
MediaRow joinedRow(const std::vector<MediaRow>& rows);

// The engine's parts of a joined row's task: each part's file, span and edits, named after its
// file, or "片段 N" for the spans of one file in a row of that file alone.
QList<engine::TJoinPart> joinPartsOf(const MediaRow& joined);

// A joined row's task records: what its settings give for its first input, with its parts.
conversion::TaskOptions joinedTaskOptions(const MediaRow& joined, const QString& outputFolder);

// The spans of one file as the parts of a joined row's editor keep them: the file's row cut to
// each span in turn (`spans` from and to, in microseconds of the file).
struct Span {
    int64_t startUs = 0, endUs = 0; // endUs 0: to the file's end

    friend bool operator==(const Span&, const Span&) = default;
};
std::vector<MediaRow> spanParts(const MediaRow& row, const std::vector<Span>& spans);

} // namespace medialist
