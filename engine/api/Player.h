#pragma once
// The preview's media core: the open file with its demuxing, decoding and sound threads and
// the playback clock (PlayerSession), and the check of the running libraries it plays with.

#include "../LibraryVersions.h"
#include "../player/PlayerSession.h"
