#pragma once
// The edit flags checked against each input before anything converts: every input is probed,
// the settings must fit it (a start inside it and before the end, a crop inside its picture,
// a sound track and a subtitle stream it has, a subtitle file that reads as subtitles), and
// "--crop auto" finds each input's black bars. Needs the engine.

#include "CliArguments.h"

#include <functional>
#include <vector>

namespace cli {

struct CheckedEdits {
    std::vector<conversion::EditSettings> perFile; // in the request's order
    QString error; // one line naming the file and the problem; empty when all fit
};

// `note` receives lines worth telling (a file without black bars); may be empty.
CheckedEdits checkEdits(const ConvertRequest& request,
                        const std::function<void(const QString&)>& note = {});

} // namespace cli
