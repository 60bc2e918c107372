#pragma once
// A file written under a temporary name beside its target and given the target's name only
// when it is whole, so that a reader (or a run that goes on after a crash) never sees part of
// an output under the output's name.
//
// The temporary of "NAME.ext" is ".NAME.part-XXXXXX.ext": hidden, in the target's folder (so
// that the final rename is one step on one file system) and with the target's extension (some
// muxers look at it). While its writer works, the writer holds a lock on the open file (an
// open-file-description lock, which the file system passes on to other machines where it
// shares locks, as NFS with lock support does). A temporary nobody holds was left by a writer
// that was killed, crashed or lost its machine: the first temporary this process makes in a
// folder removes those first. A temporary a live writer holds (this process's, another
// process's or another user's) is never touched, nor is one whose state cannot be told (no
// permission to read it, a file system without locks).
//
// Thread-safe: writers on several threads may create temporaries at once, in one folder too.

#include <QString>

namespace platform {

class PartFile {
public:
    PartFile() = default;
    ~PartFile(); // removes the temporary unless it has taken the target's name
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Creates the temporary for `target` (which need not exist), exclusively, and takes its
    // lock; the file is empty and readable and writable by its owner only. False, with the
    // reason in `error` when given, when no temporary could be made.
    bool create(const QString& target, QString* error = nullptr);

    // The temporary's path; empty before create.
    const QString& path() const { return path_; }

    // Gives the temporary the target's name, replacing a file of that name in one step, and
    // lets go of it. False, with the reason, when the rename failed; the file then stays a
    // temporary and is removed with this object.
    bool commit(QString* error = nullptr);

    // Removes the temporary now (nothing after a commit).
    void discard();

private:
    void release();

    QString target_;
    QString path_;
    int lock_ = -1; // the open file that holds the lock
    bool committed_ = false;
};

// Whether `fileName` (without its folder) has the shape of a temporary made here.
bool isPartFileName(const QString& fileName);

// Removes the temporaries in `folder` that no writer holds any longer, as PartFile::create does
// once per folder and process; returns how many it removed. Sub-folders are not searched.
int removeAbandonedPartFiles(const QString& folder);

} // namespace platform
