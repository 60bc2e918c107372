#pragma once
// Keeps the file list on disk while the program runs, so that a crash, a kill or a power cut
// loses nothing: every change of the list (rows added, removed, moved, renamed, a new choice or
// settings, a row's end) writes the list's file anew, whole, through a temporary file flushed to
// disk before it takes the file's name. An orderly end removes the file; a start that finds it
// knows the last run did not end in order and can offer its rows back.
//
// The writing happens on a thread of its own, the latest state only, so the window's thread
// never waits on the disk. One copy of the program keeps the file at a time: the first takes a
// lock beside it, and a copy started while that one runs neither offers nor writes anything.
// A lock left by a copy that died is taken over.
//
// Lives on the list's thread.

#include "ListFile.h"
#include "MediaRow.h"

#include <QLockFile>
#include <QObject>

#include <memory>
#include <vector>

namespace medialist {

class MediaList;

// The list's file in the settings folder, and its lock.
inline constexpr const char* kListFileName = "filelist-recovery.json";
inline constexpr const char* kListLockName = "filelist-recovery.lock";

class ListRecovery : public QObject {
    Q_OBJECT
public:
    // Reads what an earlier run left in `folder`, then writes `list` at every change.
    ListRecovery(MediaList* list, const QString& folder, QObject* parent = nullptr);
    // Writes the latest change and waits for the writing thread; the file stays, as after a
    // crash (only finish() removes it).
    ~ListRecovery() override;

    // False when another running copy of the program keeps the list's file.
    bool active() const { return active_; }
    QString filePath() const { return path_; }

    // The rows of the list an earlier run left behind, read when this object was made.
    const std::vector<MediaRow>& leftover() const { return leftover_; }
    // Why a file found in the list's place was not read (broken, another program's); empty
    // when there was none or it was read.
    const QString& leftoverProblem() const { return problem_; }
    // Rows of that list left out because their output names would leave the output folder.
    const std::vector<RefusedRow>& refusedRows() const { return refused_; }
    void dropLeftover() {
        leftover_.clear();
        refused_.clear();
    }

    // Writes the list as it is now (an empty list removes the file).
    void saveNow();
    // While held, changes are not written (the file keeps the whole list that a restore is
    // still bringing back); letting go writes what changed meanwhile.
    void hold(bool held);
    // The program ends in order: no more writing, the file is removed, the lock let go.
    void finish();

private:
    class Writer;
    void changed();

    MediaList* list_;
    QString path_;
    QLockFile lock_;
    bool active_ = false;
    bool savePending_ = false;
    bool held_ = false;
    bool changedWhileHeld_ = false;
    std::vector<MediaRow> leftover_;
    std::vector<RefusedRow> refused_;
    QString problem_;
    std::unique_ptr<Writer> writer_;
};

} // namespace medialist
