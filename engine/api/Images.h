#pragma once
// Pictures between Qt and FFmpeg: QImage copies FFmpeg's scalers can read, and the owners of
// FFmpeg's objects for code that writes a picture to a file of its own (the preview's
// snapshots).

#include "../AvPtr.h"
#include "../FFmpegImage.h"
