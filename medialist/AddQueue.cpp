#include "AddQueue.h"

#include "ListRecovery.h"
#include "RowJoin.h"
#include "RowTexts.h"

#include <QDir>
#include <QFileInfo>

namespace medialist {

namespace {

// The files a restore probes, in order: each row's input, or each part's of a joined row.
std::vector<std::pair<int, int>> placesOf(const std::vector<MediaRow>& rows) {
    std::vector<std::pair<int, int>> places;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        if (!rows[i].joined())
            places.emplace_back(row, -1);
        for (size_t part = 0; part < rows[i].parts.size(); ++part)
            places.emplace_back(row, static_cast<int>(part));
    }
    return places;
}

} // namespace

AddQueue::Request AddQueue::restoreOf(std::vector<MediaRow> rows, std::vector<RefusedRow> refused) {
    Request r;
    r.kind = Kind::Restore;
    r.refused = std::move(refused);
    for (const auto& [row, part] : placesOf(rows)) {
        const MediaRow& stored = rows[static_cast<size_t>(row)];
        r.files << (part < 0 ? stored.inputPath
                             : stored.parts[static_cast<size_t>(part)].inputPath);
    }
    r.restoring = std::move(rows);
    return r;
}

AddQueue::AddQueue(MediaList& list, ProbeFunction probe, int threads, Steps steps, QObject* parent)
    : QObject(parent), list_(list), steps_(std::move(steps)),
      prober_(std::make_unique<FileProber>(std::move(probe), threads)) {
    connect(prober_.get(), &FileProber::listed, this, &AddQueue::listed);
    connect(prober_.get(), &FileProber::probed, this, &AddQueue::probed);
    connect(prober_.get(), &FileProber::finished, this, [this] { end(false); });
}

// The probes under way end before the queue goes; none reports to it any more.
AddQueue::~AddQueue() {
    prober_.reset();
}

conversion::CatalogueChoice AddQueue::choice() const {
    if (run_)
        return run_->choice;
    return steps_.shownChoice ? steps_.shownChoice() : conversion::CatalogueChoice{};
}

void AddQueue::setChoice(const conversion::CatalogueChoice& choice) {
    if (run_)
        run_->choice = choice;
}

void AddQueue::queue(Request request) {
    if (run_) {
        queue_.push_back(std::move(request));
        return;
    }
    // a new request: the notice of the last one goes
    skipped_.clear();
    vanished_.clear();
    refused_.clear();
    begin(std::move(request));
}

void AddQueue::begin(Request request) {
    Run run;
    run.kind = request.kind;
    run.rowsBefore = list_.size();
    run.total = request.kind == Kind::Folder ? -1 : static_cast<int>(request.files.size());
    run.choice = steps_.shownChoice ? steps_.shownChoice() : conversion::CatalogueChoice{};
    run.restoring = std::move(request.restoring);
    run.places = placesOf(run.restoring);
    if (request.kind == Kind::Restore)
        refused_ = std::move(request.refused);
    run_ = std::move(run);
    // until every row is back, the list's file keeps the whole list, should the program die
    if (request.kind == Kind::Restore && recovery_)
        recovery_->hold(true);
    emit began();
    showProgress();
    if (request.kind == Kind::Folder)
        prober_->probeFolder(request.folder);
    else
        prober_->probeFiles(request.files);
}

void AddQueue::listed(int count) {
    if (!run_)
        return;
    run_->total = count;
    showProgress();
}

void AddQueue::probed(int index, const QString& path, const ProbeResult& probe) {
    if (!run_)
        return;
    ++run_->taken;
    const bool restoring = run_->kind == Kind::Restore;
    QString skippedPath = path;
    Result result = Result::Skipped;
    if (restoring && index >= 0 && index < static_cast<int>(run_->places.size())) {
        const auto [row, part] = run_->places[static_cast<std::size_t>(index)];
        MediaRow& stored = run_->restoring[static_cast<std::size_t>(row)];
        if (part < 0) {
            result = restoreRow(stored, probe);
        } else {
            // A joined row comes back once its last part was probed.
            stored.parts[static_cast<std::size_t>(part)].probe = probe;
            if (part + 1 < static_cast<int>(stored.parts.size())) {
                showProgress();
                return;
            }
            result = restoreJoined(stored, &skippedPath);
        }
    } else {
        result = addFile(path, probe);
    }
    switch (result) {
    case Result::Added:
        ++run_->added;
        break;
    case Result::Skipped:
        (restoring ? vanished_ : skipped_) << skippedPath;
        break;
    case Result::Stop:
        // the add ends here, keeping the rows added so far, and selects nothing
        prober_->cancel();
        end(true);
        return;
    }
    showProgress();
}

void AddQueue::end(bool stopped) {
    if (!run_)
        return;
    const Run run = std::move(*run_);
    run_.reset();
    if (run.kind == Kind::Restore && recovery_)
        recovery_->hold(false);
    Selection select = Selection::None;
    if (run.kind == Kind::Restore)
        select = list_.isEmpty() ? Selection::None : Selection::First; // it opens at its top
    else if (!stopped && (run.kind != Kind::OneFile || run.added > 0) && !list_.isEmpty())
        select = Selection::Last;
    emit ended(select);
    if (run.kind == Kind::Folder && !stopped && list_.size() <= run.rowsBefore)
        emit message(QStringLiteral("在该目录没有发现可以用的视频或音频文件！"));
    if (!queue_.empty()) {
        Request next = std::move(queue_.front());
        queue_.pop_front();
        begin(std::move(next));
        return;
    }
    showEndNotice();
}

void AddQueue::showRefused(std::vector<RefusedRow> refused) {
    if (refused.empty())
        return;
    const ListNotice n = restoreNotice({}, refused, kNamesShown);
    emit notice(n.text, n.toolTip);
}

void AddQueue::cancel() {
    queue_.clear();
    skipped_.clear();
    vanished_.clear();
    refused_.clear();
    prober_->cancel();
    if (recovery_)
        recovery_->hold(false); // a restore that will not go on
    if (run_) {
        run_.reset();
        emit ended(Selection::None);
    }
    emit notice(QString(), QString());
}

void AddQueue::showProgress() {
    if (!run_)
        return;
    emit notice(run_->total < 0
                    ? QStringLiteral("正在添加…")
                    : QStringLiteral("正在添加 %1/%2").arg(run_->taken).arg(run_->total),
                QString());
}

void AddQueue::showEndNotice() {
    if (!vanished_.isEmpty() || !refused_.empty()) {
        // Said once, without a box: which inputs and rows of the restored list did not return.
        const ListNotice n = restoreNotice(vanished_, refused_, kNamesShown);
        refused_.clear();
        emit notice(n.text, n.toolTip);
        return;
    }
    if (skipped_.isEmpty()) {
        emit notice(QString(), QString());
        return;
    }
    // Said once, without a box: how many files could not be added, and which.
    QStringList names;
    for (const QString& p : skipped_.mid(0, kNamesShown))
        names << QDir::toNativeSeparators(p);
    if (skipped_.size() > kNamesShown)
        names << QStringLiteral("……等 %1 个文件").arg(skipped_.size());
    emit notice(
        QStringLiteral("有 %1 个文件无法添加，它们不是可以转换的音视频文件").arg(skipped_.size()),
        names.join(QLatin1Char('\n')));
}

AddQueue::Result AddQueue::addFile(const QString& path, const ProbeResult& probe) {
    using Outcome = ProbeResult::Outcome;
    if (probe.outcome == Outcome::Missing)
        return Result::Stop; // a chosen file that disappeared ends the add silently
    if (list_.isFull()) {
        emit message(QStringLiteral("文件列表已满，最多只能添加501个文件！"));
        return Result::Stop;
    }
    if (probe.outcome == Outcome::Failed) {
        logFramed(QStringLiteral("***File load error: ") + probe.error);
        return Result::Skipped;
    }
    if (!probe.convertible()) {
        // opens, but holds nothing a task could convert: skipped like a file that fails
        logFramed(QStringLiteral("***File load error: ") +
                  QStringLiteral("文件“%1”中没有可以转换的视频或音频").arg(path));
        return Result::Skipped;
    }
    // The checks the engine makes of a task's input and output, without a task: Start makes
    // the tasks.
    if (!inputAccepted(path, probe))
        return Result::Stop;
    MediaRow row;
    row.inputPath = path;
    row.settings = steps_.newFile(path);
    if (!outputAccepted(path, row.settings))
        return Result::Stop;
    append(std::move(row), probe);
    return Result::Added;
}

AddQueue::Result AddQueue::restoreRow(const MediaRow& stored, const ProbeResult& probe) {
    // A row of the list a crash left: it comes back as it was, with what probing finds now.
    const QString& path = stored.inputPath;
    if (!probe.convertible()) {
        logFramed(
            QStringLiteral("***File load error: ") +
            (probe.error.isEmpty() ? QStringLiteral("文件“%1”已不存在").arg(path) : probe.error));
        return Result::Skipped;
    }
    if (list_.isFull())
        return Result::Stop;
    if (!inputAccepted(path, probe) || !outputAccepted(path, stored.settings))
        return Result::Skipped;
    append(stored, probe);
    return Result::Added;
}

AddQueue::Result AddQueue::restoreJoined(const MediaRow& stored, QString* gone) {
    for (const MediaRow& part : stored.parts) {
        if (!part.probe.convertible()) {
            *gone = part.inputPath;
            return restoreRow(stored, part.probe); // says why, and skips the row
        }
    }
    if (list_.isFull())
        return Result::Stop;
    MediaRow joined = joinedRow({stored});
    joined.settings = stored.settings;
    joined.taskNumber = stored.taskNumber;
    joined.progress = stored.progress;
    joined.alreadyConverted = stored.alreadyConverted;
    for (const MediaRow& part : joined.parts) {
        if (!inputAccepted(part.inputPath, part.probe))
            return Result::Skipped;
    }
    if (!outputAccepted(joined.inputPath, joined.settings))
        return Result::Skipped;
    const ProbeResult probe = joined.probe;
    append(std::move(joined), probe);
    return Result::Added;
}

bool AddQueue::inputAccepted(const QString& path, const ProbeResult& probe) {
    const QString refusal = steps_.checkInput ? steps_.checkInput(path) : QString();
    if (!refusal.isEmpty()) {
        logFramed(QStringLiteral("***File open error: ") + refusal);
        return false;
    }
    emit logLine(QString());
    emit logLine(probe.infoText);
    return true;
}

bool AddQueue::outputAccepted(const QString& path, const conversion::RowSettings& settings) {
    const QString refusal = steps_.checkOutput ? steps_.checkOutput(path, settings) : QString();
    if (refusal.isEmpty())
        return true;
    logFramed(QStringLiteral("***Cannot do convert, error: ") + refusal);
    return false;
}

void AddQueue::append(MediaRow row, const ProbeResult& probe) {
    row.probe = probe;
    row.probe.infoText.clear(); // in the log already; the row does not need it
    row.taskNumber = list_.nextTaskNumber();
    list_.append(std::move(row));
    emit rowAdded(list_.size() - 1);
    logFramed(QStringLiteral("***Can do convert."));
}

void AddQueue::logFramed(const QString& line) {
    emit logLine(QString());
    emit logLine(line);
    emit logLine(QString());
}

conversion::OutputNameRequest AddQueue::naming(const QString& path, const QString& folder,
                                               bool overwrite) const {
    conversion::OutputNameRequest naming;
    naming.folder = folder;
    naming.inputPath = path;
    naming.overwrite = overwrite;
    naming.takenFileNames = list_.outputNames();
    // The inputs of the list are never an output. Only those whose file is named like this
    // file's output can be one (every candidate is this file's name, numbered or not, with the
    // format's extension); the others are left out, so that naming does not look up every
    // input of a long list on disk again for each file added.
    const QString stem = QFileInfo(path).completeBaseName();
    const auto keep = [&naming, &stem](const MediaRow& r) {
        const QString name = QFileInfo(r.probe.canonicalPath).fileName();
        if (name.isEmpty() || name.startsWith(stem, Qt::CaseInsensitive))
            naming.inputsToKeep.insert(r.inputPath);
    };
    for (const MediaRow& r : list_.rows()) {
        keep(r);
        for (const MediaRow& part : r.parts) // a joined row's parts are inputs too
            keep(part);
    }
    naming.inputsToKeep.insert(path);
    return naming;
}

} // namespace medialist
