#pragma once
// Reading a folder's entries for a program that walks large trees: what each entry is (links
// followed), and a folder's identity on disk, so that a walk can tell a folder it has seen
// already (a link back up the tree) from a new one. Errors are told, never hidden in an empty
// list.

#include <QString>

#include <cstdint>
#include <vector>

namespace platform {

struct FolderIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

struct FolderEntry {
    enum class Kind {
        File,       // a regular file, or a link to one
        Folder,     // a folder, or a link to one
        Other,      // a device, pipe or socket (never opened: reading one may wait forever)
        BrokenLink, // a link to nothing, or to itself round a loop
    };
    QString name; // without the folder
    Kind kind = Kind::Other;
    FolderIdentity identity; // Folder only
};

// The entries of `folder` ("." and ".." left out), in no particular order. False, with the
// reason in `error`, when the folder cannot be read (no permission, gone, not a folder).
bool listFolder(const QString& folder, std::vector<FolderEntry>& entries, QString* error);

// The identity of the folder at `path` (links followed); nothing for what is not a folder.
bool folderIdentity(const QString& path, FolderIdentity& identity);

} // namespace platform
