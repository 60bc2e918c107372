/*
 * Makes joined rows as plain values: joinedRow flattens rows into one row of parts,
 * joinedTaskOptions gives such a row one engine task whose parts come from joinPartsOf, and
 * spanParts cuts one file's row into span parts for its editor.
 */
#include "RowJoin.h"

#include "JoinParts.h"

#include <QFileInfo>

namespace medialist {

// A joined row among the inputs gives its parts unchanged, so joining never nests; with no parts
// at all (no rows), the empty row returns before rows.front() is read.
MediaRow joinedRow(const std::vector<MediaRow>& rows) {
    std::vector<MediaRow> parts;
    for (const MediaRow& r : rows) {
        if (r.joined()) {
            parts.insert(parts.end(), r.parts.begin(), r.parts.end());
            continue;
        }
        MediaRow part = r;
        // A part converts only inside the joined task, so what it had as a row of its own
        // (progress, restored mark, sample, plan) goes.
        part.progress = RowProgress{};
        part.alreadyConverted = false;
        part.sample.reset();
        part.plan.reset();
        parts.push_back(std::move(part));
    }
    MediaRow joined;
    if (parts.empty())
        return joined;
    const MediaRow& first = parts.front();
    joined.inputPath = first.inputPath;
    joined.probe = first.probe;
    // Settings come from the first row given and input and probe from the first part; the edit is
    // cleared because each part keeps its own.
    joined.settings = rows.front().settings;
    joined.settings.edit = conversion::EditSettings{};
    joined.taskNumber = rows.front().taskNumber;
    joined.parts = std::move(parts);
    // Measured only once the parts are in place; then the sizes add up, so parts of 100 and 250
    // bytes give 350.
    joined.probe.durationUs = durationToConvertUs(joined);
    joined.probe.sizeBytes = 0;
    for (const MediaRow& part : joined.parts) {
        joined.probe.sizeBytes += part.probe.sizeBytes;
        joined.probe.hasVideo = joined.probe.hasVideo || part.probe.hasVideo;
        joined.probe.hasAudio = joined.probe.hasAudio || part.probe.hasAudio;
    }
    planRow(joined);
    return joined;
}

QList<engine::TJoinPart> joinPartsOf(const MediaRow& joined) {
    QList<engine::TJoinPart> parts;
    // Spans of one file alone are numbered; the parts of several files carry their names.
    bool oneFile = true;
    for (const MediaRow& part : joined.parts)
        oneFile = oneFile && part.inputPath == joined.parts.front().inputPath;
    int number = 0;
    for (const MediaRow& part : joined.parts) {
        const conversion::TaskOptions task =
            conversion::taskOptions(part.inputPath, QString(), part.settings);
        // Three spans of a.mp4 give 片段 1, 片段 2 and 片段 3; parts of a.mp4 and b.mp4 carry their file
        // names.
        parts << conversion::joinPartOf(task, oneFile ? QStringLiteral("片段 %1").arg(++number)
                                                      : QFileInfo(part.inputPath).fileName());
    }
    return parts;
}

conversion::TaskOptions joinedTaskOptions(const MediaRow& joined, const QString& outputFolder) {
    conversion::TaskOptions task =
        conversion::taskOptions(joined.inputPath, outputFolder, joined.settings);
    task.input.JoinParts = joinPartsOf(joined);
    task.input.TimeStart = -1;
    task.output.TimeLength = -1;
    return task;
}

std::vector<MediaRow> spanParts(const MediaRow& row, const std::vector<Span>& spans) {
    std::vector<MediaRow> parts;
    for (const Span& span : spans) {
        MediaRow part = row;
        part.parts.clear();
        part.settings.edit.startUs = span.startUs;
        part.settings.edit.endUs = span.endUs;
        parts.push_back(std::move(part));
    }
    return parts;
}

} // namespace medialist
