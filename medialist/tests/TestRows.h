#pragma once
// Rows as adding a file makes them, for the list's tests: no file on disk is looked at.

#include "MediaList.h"

#include "Formats.h"
#include "PresetChoice.h"

#include <QString>

namespace medialist::testrows {

// A row for the input "/in/<name>" with format `code` and its default entries, output named
// for the folder "/out", task number `task`.
inline MediaRow rowOf(const QString& name, int task, int code = 1100) {
    conversion::CatalogueChoice choice;
    const auto pos = catalogue::positionsOfFormat(code);
    choice.chooseCategory(pos->category);
    choice.chooseFormat(pos->format);
    conversion::OutputNameRequest naming;
    naming.folder = QStringLiteral("/out");
    naming.inputPath = QStringLiteral("/in/") + name;
    naming.overwrite = true; // no disk look-ups: these files exist nowhere
    const auto added = choice.prepareNewFile(naming);
    MediaRow r;
    r.inputPath = naming.inputPath;
    r.probe.outcome = ProbeResult::Outcome::Opened;
    r.probe.durationUs = 90'500'000;
    r.probe.sizeBytes = 13'107'200;
    r.probe.hasVideo = r.probe.hasAudio = true;
    r.settings = added.settings;
    r.taskNumber = task;
    return r;
}

} // namespace medialist::testrows
