#pragma once
// The inputs of a command line as a list of files: files named one by one, and the files of
// the folders named (with their sub-folders when asked). Each file keeps its path relative to
// the folder named, which places its output below the output folder and decides which shard
// (--shard K/N) converts it, the same on every machine whatever the folder's own path there.
//
// Listing reads folders only: nothing is opened, so a list of a hundred thousand files takes
// seconds. Whether a file is media is found when it converts.

#include "FolderListing.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace cli {

struct InputRoot {
    QString given;  // as on the command line
    QString folder; // the folder's absolute path, without a trailing separator; empty for a file
};

// One input of the list: a file to convert, or something a folder held that cannot be one (an
// unreadable folder, a pipe, a broken link), which counts as a failed input.
struct InputEntry {
    int root = 0; // the command-line input it came from
    // Below the root's folder, "/"-separated ("2019/trip/clip.avi"); for a file named on the
    // command line, the path as given.
    QString relative;
    QString problem; // why it fails without converting; empty for a file to convert
};

struct InputList {
    std::vector<InputRoot> roots;
    // The roots in command-line order; within a folder, by relative path (UTF-16 order), so
    // that every machine lists the same folder in the same order.
    std::vector<InputEntry> entries;

    // The absolute path of an entry (native separators).
    QString pathOf(const InputEntry& entry) const;
    // The folder below the root's folder that holds the entry ("2019/trip"), empty for one
    // directly in it or for a file named on the command line.
    QString relativeFolderOf(const InputEntry& entry) const;
};

struct ListingOptions {
    bool recursive = false;
    // A folder never listed (the output folder, when it lies inside a folder named), so that
    // the outputs of an earlier run are not taken for inputs.
    QString skippedFolder;
};

// Files named are taken as they are (whether they exist is asked when they convert). Inside
// folders, hidden entries (names starting with ".") are left out, links are followed, and a
// folder reached a second time (a link loop) is not listed again.
InputList listInputs(const QStringList& given, const ListingOptions& options);

// The stable hash that gives an input its shard: 64-bit FNV-1a of the UTF-8 bytes of its
// relative path. The same on every machine and in every run, unlike a seeded hash.
uint64_t shardHash(const QString& relativePath);

// Whether the input belongs to shard `index` (1-based) of `count`.
bool inShard(const QString& relativePath, int index, int count);

// Why the file at `path` cannot be an input now (gone, a folder, not a regular file, not
// readable); empty when it can. Asked when the file's turn comes.
QString inputProblem(const QString& path);

} // namespace cli
