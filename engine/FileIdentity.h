#pragma once
// Whether two paths name the same file: the same spelling after cleaning, the same canonical
// path (links, "." and ".."), or the same file on disk (hard links).

#include <QString>

namespace engine {

bool isSameFile(const QString& a, const QString& b);

// The textual part of isSameFile: the same absolute path after cleaning. Touches no disk, so
// the window's thread may ask it.
bool isSamePathSpelling(const QString& a, const QString& b);

} // namespace engine
