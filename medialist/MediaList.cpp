/*
 * Holds the list's rows and makes every change to them, each announced by a signal that names the
 * span of rows and the parts that changed. Whenever a row's settings change it is planned again
 * with planRow, and a row converted before a restore loses that result through
 * forgetEarlierResult, whose parts join the signal. The free functions derive what a row's cells
 * show from its probe, settings, sample and progress. planRun numbers the rows that take part in a
 * run and keeps two of them from writing one file.
 */
#include "MediaList.h"

#include "ListTexts.h"
#include "OutputNaming.h"
#include "RowJoin.h"
#include "SizeEstimate.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace medialist {

using conversion::SubItem;

namespace {

// The task's share done, in the units of one pass's duration (TProgressInfo's rule).
int64_t doneOfTask(const RowProgress& p) {
    // Builds a report from the kept progress, so a row's percent follows the same rule
    // engine::taskDoneUs gives live reports.
    engine::TProgressInfo info;
    info.CurrentDuration = p.currentUs;
    info.TotalDuration = p.totalUs;
    info.Pass = p.pass;
    info.PassCount = p.passCount;
    return engine::taskDoneUs(info);
}

} // namespace

// A finished row shows 100 even if no report came; a failed row, one never reported, or one with
// an unknown total shows nothing. With 30 s done of 120 s this gives 25, and the clamp keeps the
// value within 0 to 100.
std::optional<int> progressPercent(const RowProgress& p) {
    if (p.finished)
        return 100;
    if (p.failed || !p.reported || p.totalUs <= 0)
        return std::nullopt;
    return static_cast<int>(std::clamp<int64_t>(doneOfTask(p) * 100 / p.totalUs, 0, 100));
}

// The probe's own duration and stream flags take precedence over those held in its facts.
conversion::SourceFacts sourceFactsOf(const ProbeResult& probe) {
    conversion::SourceFacts f = probe.facts;
    f.durationUs = probe.durationUs;
    f.hasVideo = probe.hasVideo;
    f.hasAudio = probe.hasAudio;
    return f;
}

void planRow(MediaRow& row) {
    // The plan is dropped first, so a row that cannot convert keeps none from earlier settings.
    row.plan.reset();
    if (!row.probe.convertible())
        return;
    auto planned = std::make_shared<RowPlan>();
    // The plan keeps the settings and facts it came from, so estimatedBytes can tell whether it
    // still fits the row.
    planned->settings = row.settings;
    planned->facts = sourceFactsOf(row.probe);
    planned->plan = conversion::taskPlanOf(planned->settings, planned->facts);
    row.plan = std::move(planned);
}

std::optional<int64_t> estimatedBytes(const MediaRow& row) {
    if (!row.probe.convertible())
        return std::nullopt;
    std::optional<int64_t> sampled;
    // a sample that could not be measured (a rate of 0 or less) tells nothing
    if (row.sample && row.sample->videoBitrate > 0 &&
        conversion::samePicture(row.sample->settings, row.settings))
        sampled = row.sample->videoBitrate;
    const conversion::SourceFacts facts = sourceFactsOf(row.probe);
    // A kept plan is used only while the row's settings and facts still equal those it was made
    // from; a kept plan without a task plan gives no estimate, and otherwise the estimate comes
    // from the facts directly.
    if (row.plan && row.plan->settings == row.settings && row.plan->facts == facts) {
        if (!row.plan->plan)
            return std::nullopt;
        return conversion::estimatedBytes(row.settings, *row.plan->plan, sampled);
    }
    return conversion::estimatedBytes(row.settings, facts, sampled);
}

bool awaitsSample(const MediaRow& row) {
    // True while the settings need a sample and the row holds none made with the same picture
    // settings.
    return row.probe.convertible() &&
           conversion::needsSample(row.settings, sourceFactsOf(row.probe)) &&
           !(row.sample && conversion::samePicture(row.sample->settings, row.settings));
}

bool showsEstimate(const MediaRow& row) {
    // Once a report has come or the row has finished, the measured size takes the estimate's
    // place.
    return !row.progress.reported && !row.progress.finished;
}

namespace {

QString progressText(const RowProgress& p) {
    // The order decides: finished is shown before failed, and failed before stopped. Unlike
    // progressPercent, nothing here clamps the number.
    if (p.finished)
        return QStringLiteral("100%");
    if (p.failed)
        return QStringLiteral("失败");
    if (p.stopped)
        return QStringLiteral("已停止");
    if (!p.reported)
        return QString();
    if (p.totalUs <= 0)
        return QStringLiteral("N/A");
    const QString percent = QString::number(doneOfTask(p) * 100 / p.totalUs) + QLatin1Char('%');
    // a task of several passes says which one it is in
    if (p.passCount > 1 && p.pass > 0)
        return QStringLiteral("第%1遍 %2").arg(p.pass).arg(percent);
    return percent;
}

QString subItemText(const MediaRow& row, SubItem item) {
    const RowProgress& p = row.progress;
    switch (item) {
    case SubItem::Duration:
        return conversion::durationText(durationToConvertUs(row));
    case SubItem::FileSize:
        return conversion::sizeText(row.probe.sizeBytes);
    case SubItem::Progress:
        return progressText(p);
    case SubItem::Fps:
        return p.fps > 0 ? QString::number(p.fps) : QString();
    case SubItem::CurrentTime:
        // Whole seconds; the microseconds are cut, not rounded.
        return p.reported ? conversion::SecToDate(p.currentUs / 1000000) : QString();
    case SubItem::ConvertedSize:
        // The measured size comes first, then an estimate, then the waiting text only when a
        // sample is due and the duration is known.
        if (p.reported)
            return conversion::sizeText(p.sizeBytes);
        if (showsEstimate(row)) {
            if (const auto bytes = estimatedBytes(row))
                return conversion::estimateText(*bytes);
            // the sample encode takes a few seconds: the cell says it is coming
            if (awaitsSample(row) && row.probe.durationUs > 0)
                return QStringLiteral("估算中…");
        }
        return QString();
    case SubItem::TaskNumber:
        return QString::number(row.taskNumber);
    default:
        // Every other sub-item is a column of the row's settings.
        return conversion::settingsText(row.settings, item);
    }
}

} // namespace

int64_t durationToConvertUs(const MediaRow& row) {
    // A joined row takes the sum of its parts, 60 s and 90 s giving 150 s; a single part of
    // unknown length makes the whole unknown (-1).
    if (row.joined()) {
        int64_t total = 0;
        for (const MediaRow& part : row.parts) {
            const int64_t us = durationToConvertUs(part);
            if (us <= 0)
                return -1;
            total += us;
        }
        return total;
    }
    return conversion::durationToConvertUs(row.probe.durationUs, row.settings.edit);
}

QString columnText(const MediaRow& row, int column) {
    // Column 0 is the input; column n shows sub-item n - 1, and columns outside the table are
    // empty.
    if (column == 0)
        return row.inputPath;
    if (column < 1 || column >= kColumnCount)
        return QString();
    return subItemText(row, static_cast<SubItem>(column - 1));
}

MediaList::MediaList(QObject* parent) : QObject(parent) {}

QSet<QString> MediaList::outputNames() const {
    QSet<QString> names;
    for (const MediaRow& r : rows_)
        names.insert(r.settings.outputName);
    return names;
}

// One above the highest number, so 1 for an empty list; rows numbered 0 never raise it.
int MediaList::nextTaskNumber() const {
    int highest = 0;
    for (const MediaRow& r : rows_)
        highest = std::max(highest, r.taskNumber);
    return highest + 1;
}

bool MediaList::append(MediaRow row) {
    // A full list refuses the row. It is planned before the signals, so listeners see it planned;
    // its task number is left as given.
    if (isFull())
        return false;
    const int at = size();
    planRow(row);
    emit rowsAboutToBeInserted(at, at);
    rows_.push_back(std::move(row));
    emit rowsInserted(at, at);
    return true;
}

MediaRow MediaList::remove(int row) {
    // A copy, because the erase destroys the row.
    MediaRow gone = rowAt(row);
    emit rowsAboutToBeRemoved(row, row);
    rows_.erase(rows_.begin() + row);
    emit rowsRemoved(row, row);
    // Rows that sit a run out (number 0) move no numbers.
    if (gone.taskNumber <= 0)
        return gone;
    // the numbers close up over the removed task, whatever order moves left the rows in
    int first = -1, last = -1;
    for (int i = 0; i < size(); ++i) {
        MediaRow& r = rowAt(i);
        if (r.taskNumber > gone.taskNumber) {
            --r.taskNumber;
            first = first < 0 ? i : first;
            last = i;
        }
    }
    if (first >= 0)
        emit rowsChanged(first, last, RowPart::TaskNumber);
    return gone;
}

bool MediaList::swap(int a, int b) {
    if (a < 0 || b < 0 || a >= size() || b >= size())
        return false;
    std::swap(rowAt(a), rowAt(b));
    // The signal spans every row between the two, not only the two swapped.
    emit rowsChanged(std::min(a, b), std::max(a, b), RowPart::Everything);
    return true;
}

bool MediaList::moveUp(int row) {
    // Bounds at either end are checked here or inside swap, which returns false for them.
    return row > 0 && swap(row, row - 1);
}

bool MediaList::moveDown(int row) {
    return row < size() - 1 && swap(row, row + 1);
}

void MediaList::clear() {
    emit aboutToBeCleared();
    rows_.clear();
    emit cleared();
}

RowParts MediaList::forgetEarlierResult(MediaRow& row) {
    // Returns the parts it reset, so the caller can add them to its signal; a row without an
    // earlier result gives none.
    if (!row.alreadyConverted)
        return {};
    row.alreadyConverted = false;
    row.progress = RowProgress{};
    return RowPart::Progress | RowPart::Finished;
}

void MediaList::rename(int row, const QString& outputName) {
    // The name is not checked here; renameProblem is asked first.
    MediaRow& r = rowAt(row);
    r.settings.outputName = outputName;
    planRow(r);
    emit rowsChanged(row, row, RowPart::Settings | forgetEarlierResult(r));
}

std::optional<QString> MediaList::renameProblem(int row, const QString& stem,
                                                const QString& extension) const {
    // the name a row already has is taken back as it is, whatever the input's name was like
    if (stem + extension == at(row).settings.outputName)
        return std::nullopt;
    return conversion::outputNameProblem(stem, extension);
}

QString MediaList::setSettingsKeepingTarget(int row, const conversion::RowSettings& settings) {
    // The settings are applied only when no size target is lost; otherwise the reason comes back
    // and the row stays as it was.
    const MediaRow& r = at(row);
    const QString lost = conversion::sizeTargetLostBy(r.settings, settings, sourceFactsOf(r.probe));
    if (lost.isEmpty())
        setSettings(row, settings);
    return lost;
}

int MediaList::join(std::vector<int> rows) {
    // Order and duplicates do not matter: {5, 2, 2, 7} becomes {2, 5, 7}. A single row that is
    // already joined is refused.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty() || rows.front() < 0 || rows.back() >= size() ||
        (rows.size() == 1 && at(rows.front()).joined()))
        return -1;
    // Copies are taken before any removal.
    std::vector<MediaRow> joining;
    for (int r : rows)
        joining.push_back(at(r));
    const int first = rows.front();
    // The others go from the last up, so that the places of those before stay.
    for (auto it = rows.rbegin(); it + 1 != rows.rend(); ++it)
        remove(*it);
    MediaRow joined = joinedRow(joining);
    // Read after the removals, which may have renumbered the first row.
    joined.taskNumber = at(first).taskNumber;
    rowAt(first) = std::move(joined);
    emit rowsChanged(first, first, RowPart::Everything);
    return first;
}

int MediaList::unjoin(int row) {
    // Refused when the parts would overfill the list: 10 rows and a row of 3 parts make 12.
    if (row < 0 || row >= size() || !at(row).joined() ||
        size() - 1 + static_cast<int>(at(row).parts.size()) > kMaxRows)
        return -1;
    const MediaRow joined = at(row);
    std::vector<MediaRow> parts = joined.parts;
    int next = nextTaskNumber();
    for (size_t i = 0; i < parts.size(); ++i) {
        MediaRow& part = parts[i];
        // The first part keeps the joined row's number, the others take new ones above the
        // highest.
        part.taskNumber = i == 0 ? joined.taskNumber : next++;
        part.progress = RowProgress{};
        planRow(part);
    }
    rowAt(row) = std::move(parts.front());
    emit rowsChanged(row, row, RowPart::Everything);
    insertRows(row + 1, std::vector<MediaRow>(std::make_move_iterator(parts.begin() + 1),
                                              std::make_move_iterator(parts.end())));
    return row;
}

void MediaList::setParts(int row, const std::vector<MediaRow>& parts) {
    if (row < 0 || row >= size() || !at(row).joined() || parts.empty())
        return;
    const MediaRow& old = at(row);
    // The old row with the new parts is joined again so joinedRow works out the rest, while its
    // settings and task number are kept.
    MediaRow head = old;
    head.parts = parts;
    MediaRow joined = joinedRow({head});
    joined.settings = old.settings;
    joined.taskNumber = old.taskNumber;
    planRow(joined);
    MediaRow& r = rowAt(row);
    r = std::move(joined);
    emit rowsChanged(row, row, RowPart::Settings | forgetEarlierResult(r));
}

void MediaList::insertRows(int at, std::vector<MediaRow> rows) {
    // No capacity check here; `at` must lie between 0 and the list's size.
    if (rows.empty())
        return;
    const int last = at + static_cast<int>(rows.size()) - 1;
    emit rowsAboutToBeInserted(at, last);
    rows_.insert(rows_.begin() + at, std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    emit rowsInserted(at, last);
}

void MediaList::setSettings(int row, const conversion::RowSettings& settings) {
    MediaRow& r = rowAt(row);
    // Equal settings change nothing and emit nothing.
    if (r.settings == settings)
        return;
    r.settings = settings;
    planRow(r);
    emit rowsChanged(row, row, RowPart::Settings | forgetEarlierResult(r));
}

std::vector<conversion::RowSettings>
MediaList::settingsForAll(const conversion::CatalogueChoice& choice, const QString& outputFolder,
                          bool overwrite) const {
    // Every input, joined parts included, goes into inputsToKeep for naming.
    QSet<QString> inputs; // the parts of joined rows too
    for (const MediaRow& r : rows_) {
        inputs.insert(r.inputPath);
        for (const MediaRow& part : r.parts)
            inputs.insert(part.inputPath);
    }
    std::vector<conversion::RowSettings> all;
    all.reserve(rows_.size());
    // Names given to earlier rows in this pass are taken, so no two rows get one name.
    QSet<QString> given; // names of the rows before, in this pass
    for (const MediaRow& r : rows_) {
        conversion::OutputNameRequest naming;
        naming.folder = outputFolder;
        naming.inputPath = r.inputPath;
        naming.overwrite = overwrite;
        naming.takenFileNames = given;
        naming.inputsToKeep = inputs;
        // the format is the list's; how each row is cut and shaped stays its own
        conversion::RowSettings s = choice.prepareNewFile(naming).settings;
        s.edit = r.settings.edit;
        given.insert(s.outputName);
        all.push_back(std::move(s));
    }
    return all;
}

QStringList MediaList::targetsLostByApplyToAll(const conversion::CatalogueChoice& choice,
                                               const QString& outputFolder, bool overwrite) const {
    // The same settings applyToAll would set, so the lines name exactly the rows that would lose a
    // target; rows count from 1.
    const std::vector<conversion::RowSettings> next =
        settingsForAll(choice, outputFolder, overwrite);
    QStringList lost;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const MediaRow& r = rows_[i];
        const QString why =
            conversion::sizeTargetLostBy(r.settings, next[i], sourceFactsOf(r.probe));
        if (!why.isEmpty())
            lost << QStringLiteral("第%1行（%2）：%3")
                        .arg(i + 1)
                        .arg(QFileInfo(r.inputPath).fileName(), why);
    }
    return lost;
}

void MediaList::applyToAll(const conversion::CatalogueChoice& choice, const QString& outputFolder,
                           bool overwrite) {
    if (rows_.empty())
        return;
    // One signal with Everything covers all rows, so the parts forgetEarlierResult returns are not
    // needed.
    std::vector<conversion::RowSettings> all = settingsForAll(choice, outputFolder, overwrite);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i].settings = std::move(all[i]);
        planRow(rows_[i]);
        forgetEarlierResult(rows_[i]);
    }
    emit rowsChanged(0, size() - 1, RowPart::Everything);
}

void MediaList::setProgress(int row, const engine::TProgressInfo& report) {
    RowProgress& p = rowAt(row).progress;
    p.reported = true;
    // A new report undoes a finished or stopped state.
    p.finished = false;
    p.stopped = false;
    p.currentUs = report.CurrentDuration;
    // a trimmed row's task reports the span it converts, as durationToConvertUs counts it
    p.totalUs = report.TotalDuration;
    p.sizeBytes = report.CurrentSize;
    p.pass = report.Pass;
    p.passCount = report.PassCount;
    // A report without a rate keeps the last one, so the cell does not blank between reports.
    if (report.FPS > 0)
        p.fps = report.FPS;
    emit rowsChanged(row, row, RowPart::Progress);
}

void MediaList::setSampledVideoBitrate(const QString& input,
                                       const conversion::RowSettings& settings,
                                       int64_t videoBitrate) {
    // Every row of that input whose picture settings match takes the sample; when none matches, it
    // is dropped.
    for (int i = 0; i < size(); ++i) {
        MediaRow& r = rowAt(i);
        if (r.inputPath != input || !conversion::samePicture(r.settings, settings))
            continue;
        r.sample = SampledPicture{settings, videoBitrate};
        emit rowsChanged(i, i, RowPart::Estimate);
    }
}

void MediaList::setFinished(int row) {
    // Finished and failed clear each other; a row is never both.
    RowProgress& p = rowAt(row).progress;
    p.finished = true;
    p.failed = false;
    p.stopped = false;
    p.failure.clear();
    emit rowsChanged(row, row, RowPart::Progress | RowPart::Finished);
}

void MediaList::setFailed(int row, const QString& reason) {
    RowProgress& p = rowAt(row).progress;
    p.failed = true;
    p.finished = false;
    p.stopped = false;
    p.failure = reason;
    emit rowsChanged(row, row, RowPart::Progress | RowPart::Finished);
}

void MediaList::runStopped() {
    int first = -1, last = -1;
    for (int i = 0; i < size(); ++i) {
        RowProgress& p = rowAt(i).progress;
        // Rows never begun, finished or failed keep their state.
        if (!p.reported || p.finished || p.failed)
            continue;
        // nothing of it is kept, but a blank cell would read as a row never begun
        p = RowProgress{};
        p.stopped = true;
        first = first < 0 ? i : first;
        last = i;
    }
    if (first >= 0)
        emit rowsChanged(first, last, RowPart::Progress);
}

std::vector<PlannedTask> MediaList::planRun(const QString& outputFolder, bool overwrite) {
    std::vector<PlannedTask> plan;
    plan.reserve(rows_.size());
    QSet<QString> claimed;      // output paths of earlier rows of this run
    QSet<QString> claimedNames; // and their bare names
    // rows converted before a restore sit this run out, unless nothing else is left
    const bool allConvertedBefore = std::all_of(
        rows_.begin(), rows_.end(), [](const MediaRow& r) { return r.alreadyConverted; });
    for (int i = 0; i < size(); ++i) {
        MediaRow& row = rowAt(i);
        // When every row was converted before, all of them are reset and all run again.
        if (allConvertedBefore)
            forgetEarlierResult(row);
        if (row.alreadyConverted) {
            row.taskNumber = 0;
            continue;
        }
        // Task numbers run from 1 in row order over the rows that take part.
        row.taskNumber = static_cast<int>(plan.size()) + 1;
        // A failed or stopped row runs again, so its flags and reason go.
        if (row.progress.failed || row.progress.stopped) {
            row.progress.failed = false;
            row.progress.stopped = false;
            row.progress.failure.clear();
        }

        // Clashes are found by comparing the whole path as a string.
        QString target = outputFolder + QDir::separator() + row.settings.outputName;
        if (!overwrite && claimed.contains(target)) {
            // two rows of one run never write the same file: the later one gets a number
            conversion::OutputNameRequest request;
            request.folder = outputFolder;
            request.inputPath = target;
            request.extension = QLatin1Char('.') + QFileInfo(target).suffix();
            request.takenFileNames = claimedNames;
            target = conversion::outputPathForNewFile(request);
            // The row keeps the new name, so the list shows the file that will be written.
            row.settings.outputName = QFileInfo(target).fileName();
        }
        claimed.insert(target);
        claimedNames.insert(QFileInfo(target).fileName());
        plan.push_back(
            {i, row.joined() ? joinedTaskOptions(row, outputFolder)
                             : conversion::taskOptions(row.inputPath, outputFolder, row.settings)});
    }
    if (!rows_.empty())
        emit rowsChanged(0, size() - 1, RowPart::Everything);
    return plan;
}

} // namespace medialist
