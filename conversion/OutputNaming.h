#pragma once
// Naming output files: the output folder, the input's base name and the format's extension,
// numbered "_1", "_2", ... so that nothing already there is written over unless the user chose
// to overwrite.

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace conversion {

// `fileName` (no folder) with its extension replaced by `ext` (which has its dot); a name
// without extension gets `ext` appended. A leading dot (".hidden") is not an extension.
QString withExtension(const QString& fileName, const QString& ext);

// The folder, the native separator and the input's file name with `ext`.
QString rawOutputPath(const QString& folder, const QString& inputPath, const QString& ext);

struct OutputNameRequest {
    QString folder;         // the output folder as the output-folder box shows it
    QString inputPath;      // the file being added
    QString extension;      // the output extension of the format, with its dot
    bool overwrite = false; // "直接覆盖输出文件"
    // Bare file names already given to rows of the list (the rows all write into the output
    // folder at Start). They count as taken only when renaming, so that no row of one run
    // writes over another's result; with overwrite chosen two rows may share a name.
    QSet<QString> takenFileNames;
    // Paths that are never chosen whatever `overwrite` says: the inputs of the run. The input
    // being added is always one of them, so a file is never converted over itself.
    QSet<QString> inputsToKeep;
    // For a run too long to list in inputsToKeep: true when the existing file `candidate` is
    // one of the run's inputs. Asked only of candidates that exist.
    std::function<bool(const QString& candidate)> isKeptInput;
    // Names are numbered against takenFileNames and the kept inputs only, never against files
    // on disk, so that the same inputs get the same names whatever the folder holds already (a
    // run that goes on after an interruption, or shards of one list converted at once). A name
    // may then be one that a file on disk has.
    bool ignoreFilesOnDisk = false;
};

// What names the same file on disk however it is spelt (links, "..", a relative path): the
// canonical path of an existing file, else the cleaned absolute path.
QString samePathKey(const QString& path);

// The full output path: the raw path when it is free (or when overwriting), else the first of
// base_1.ext, base_2.ext, ... that no file on disk, no taken name and no kept input holds.
QString outputPathForNewFile(const OutputNameRequest& request);

// Why `typed` (what the user typed as the output name, without extension) followed by `ext`
// cannot name an output file, in words for the user; nothing when it can. A name is a file name
// only: never empty, ".", "..", nor holding a folder separator, so the output stays in the output
// folder; nor a character or a name that common file systems refuse (Windows' reserved
// characters and device names, control characters), so that what converts here can be copied
// to any disk; nor longer than the temporary file beside it can carry.
std::optional<QString> outputNameProblem(const QString& typed, const QString& ext = QString());

// True when the output name `name` would put the file outside the output folder: empty, "." or
// "..", or holding a folder separator. A stored list's names are held to this much.
bool leavesFolder(const QString& name);

} // namespace conversion
