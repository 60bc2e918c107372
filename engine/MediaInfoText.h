#pragma once
// The one readable description of an opened input (container, duration, each stream), one fact
// a line: the probe's FileInfoText and the player's information both are this text.

#include <QString>

struct AVFormatContext;

namespace engine {

QString mediaInfoText(const AVFormatContext* input, const QString& fileName);

} // namespace engine
