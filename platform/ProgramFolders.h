#pragma once
// Where the running program finds the files it carries. A build tree or a portable copy keeps
// them beside the program file; an installed copy keeps its read-only data in
// <prefix>/share/chenfan, found from the program's own place (<prefix>/bin), so that a copy
// installed under any prefix finds its data without knowing the prefix it was built for.

#include <QString>

namespace platform {

// The folder that holds the running program file, without a trailing separator.
QString programFolder();

// The data folder of an installed copy whose program file lies in `programFolder`; the folder
// need not exist.
QString installedDataFolder(const QString& programFolder);

// True when `programFolder` is the bin folder of an installed copy: its data folder exists.
bool isInstalledCopy(const QString& programFolder);

// A data file the program reads, by its path relative to the program ("sounds/ring001.wav"):
// the file beside the program when it is there, else the installed data folder's file when
// that is there, else the path beside the program (which then does not exist).
QString programDataFile(const QString& relativePath, const QString& programFolder);
QString programDataFile(const QString& relativePath);

// True when this process may create files in `folder` (permissions, access lists and
// read-only mounts taken into account); false for a missing folder.
bool folderIsWritable(const QString& folder);

} // namespace platform
