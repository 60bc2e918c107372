#pragma once
// What the probe last found about a file it could not use, so that AddTask can refuse such a
// file without opening it again (AddTask touches no file). Only refusals are kept, by the path
// as it was given, and a later successful probe of the path forgets its refusal. Callable from
// any thread.

#include <QString>

#include <optional>

namespace engine::probememory {

// `refusal` empty: the file was fine.
void remember(const QString& fileName, const QString& refusal);
// The probe's message for a file it refused last time it looked; nothing otherwise.
std::optional<QString> refusalOf(const QString& fileName);

} // namespace engine::probememory
