#pragma once
// The adds of the list, one after the other: a file, several files, a folder, or the rows of a
// list restored after a crash. An add probes its files on worker threads (FileProber) and takes
// the results in its own order, a few milliseconds' worth per turn of the event loop, so the
// window paints and answers while it adds; a request made while an add runs waits its turn.
// Every file of one add gets the catalogue choice the window showed when that add began.
//
// What an add needs of the engine and of the window's profile steps comes in as Steps; what it
// has to show (the list's notice, a message box, log lines, which row to select) goes out as
// signals. Lives on the window's thread with the list.

#include "FileProber.h"
#include "ListFile.h"
#include "MediaList.h"

#include "CatalogueChoice.h"

#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace medialist {

class ListRecovery;

class AddQueue : public QObject {
    Q_OBJECT
public:
    enum class Kind { OneFile, SeveralFiles, Folder, Restore };
    // One request. `files` are taken in this order; a restore's are the inputs of `restoring`.
    struct Request {
        Kind kind = Kind::OneFile;
        QStringList files;
        QString folder;
        std::vector<MediaRow> restoring;
        std::vector<RefusedRow> refused; // rows of a restored list refused on reading it
    };
    static Request restoreOf(std::vector<MediaRow> rows, std::vector<RefusedRow> refused = {});

    struct Steps {
        // The choice the window shows now; an add takes it when it begins.
        std::function<conversion::CatalogueChoice()> shownChoice;
        // The engine's checks of a task's input, and of the output that a row's settings give,
        // without a task: empty when fine, else the engine's reason.
        std::function<QString(const QString& path)> checkInput;
        std::function<QString(const QString& path, const conversion::RowSettings& settings)>
            checkOutput;
        // What a new file's row converts with (the add's choice(), a numbered output name).
        std::function<conversion::RowSettings(const QString& path)> newFile;
    };

    // How many names a notice's tool tip lists at most.
    static constexpr int kNamesShown = 20;

    // Which row the window selects when an add ends.
    enum class Selection { None, First, Last };

    AddQueue(MediaList& list, ProbeFunction probe, int threads, Steps steps,
             QObject* parent = nullptr);
    ~AddQueue() override;

    // While a restore runs, the list's file keeps the whole list it brings back.
    void setRecovery(ListRecovery* recovery) { recovery_ = recovery; }

    // Begins `request`, or queues it behind the add under way. A request made with no add under
    // way forgets the notice of the last one.
    void queue(Request request);
    // The notice of a restored list none of whose rows came back, naming those refused.
    void showRefused(std::vector<RefusedRow> refused);
    // Ends the add under way and drops the queued ones; the notice goes.
    void cancel();

    bool active() const { return run_.has_value(); } // an add is under way
    bool busy() const { return active() || !queue_.empty(); }
    // The choice of the add under way; the shown one when none is.
    conversion::CatalogueChoice choice() const;
    // "将当前格式应用到所有文件": the files still to come of the add under way take `choice`.
    void setChoice(const conversion::CatalogueChoice& choice);
    // How a file added now is named: into `folder`, clear of the names the rows have and of
    // every input of the list its name could take.
    conversion::OutputNameRequest naming(const QString& path, const QString& folder,
                                         bool overwrite) const;

signals:
    void began();
    // After the add's last file, or its stop; `select` says which row the window selects.
    void ended(medialist::AddQueue::Selection select);
    void rowAdded(int row);
    // What the notice over the list says (empty: nothing), and its tool tip.
    void notice(const QString& text, const QString& toolTip);
    void message(const QString& text); // a box with the caption "提示"
    void logLine(const QString& line);

private:
    enum class Result { Added, Skipped, Stop };
    struct Run {
        Kind kind = Kind::OneFile;
        int rowsBefore = 0;
        int total = -1; // files to take; -1 while a folder is listed
        int taken = 0;
        int added = 0;
        conversion::CatalogueChoice choice;
        std::vector<MediaRow> restoring;
        // A restore's file `i` is the input of row places[i].first of `restoring`, or of its
        // part places[i].second (-1: the row's own): a joined row's parts are probed each.
        std::vector<std::pair<int, int>> places;
    };

    void begin(Request request);
    void listed(int count);
    void probed(int index, const QString& path, const ProbeResult& probe);
    void end(bool stopped);
    Result addFile(const QString& path, const ProbeResult& probe);
    Result restoreRow(const MediaRow& stored, const ProbeResult& probe);
    // A restored joined row once each of its parts was probed (QString: the part that is gone).
    Result restoreJoined(const MediaRow& stored, QString* gone);
    bool inputAccepted(const QString& path, const ProbeResult& probe);
    bool outputAccepted(const QString& path, const conversion::RowSettings& settings);
    void append(MediaRow row, const ProbeResult& probe);
    void logFramed(const QString& line);
    void showProgress();
    void showEndNotice();

    MediaList& list_;
    Steps steps_;
    std::unique_ptr<FileProber> prober_;
    ListRecovery* recovery_ = nullptr;
    std::optional<Run> run_;
    std::deque<Request> queue_;
    QStringList skipped_;             // files the adds of one request could not add
    QStringList vanished_;            // inputs of a restored list that are gone
    std::vector<RefusedRow> refused_; // rows of it whose output names were unsafe
};

} // namespace medialist
