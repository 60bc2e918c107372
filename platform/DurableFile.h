#pragma once
// Writing a small file so that it survives a crash or a power cut whole: the bytes go to a
// temporary file beside the target, are flushed to the disk, and only then take the target's
// name; the folder's entry is flushed too. A reader sees the old file or the new one, never a
// part of either.

#include <QByteArray>
#include <QString>

namespace platform {

// False, with the reason in `error` when given, if any step failed; the target then keeps
// its previous content (or stays absent), and no temporary file is left behind. Blocks on the
// disk: call it from a worker thread.
bool writeFileDurably(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Removes the file, and flushes the removal to the disk. True when no file of that name is
// left.
bool removeFileDurably(const QString& path);

} // namespace platform
