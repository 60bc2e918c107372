#pragma once
// What the engine's probe found of an input, as the edit settings see it. Inline: only code
// that links the engine (the window's probe, the command-line converter) includes it; the
// conversion library itself needs no engine.

#include "EditSettings.h"

#include "SourceStreams.h"

namespace conversion {

inline StreamChoice streamChoiceOf(const engine::SourceStream& s) {
    StreamChoice c;
    c.codec = s.codec;
    c.language = s.language;
    c.title = s.title;
    c.channels = s.channels;
    c.textSubtitle = s.textSubtitle;
    return c;
}

inline SourceFacts sourceFactsOf(const engine::SourceStreams& streams) {
    SourceFacts facts;
    facts.picture = streams.uprightSize;
    facts.rotation = streams.orientation.degreesClockwise();
    facts.mirrored = streams.orientation.mirrored();
    for (const engine::SourceStream& s : streams.audio)
        facts.audio.push_back(streamChoiceOf(s));
    for (const engine::SourceStream& s : streams.subtitles)
        facts.subtitles.push_back(streamChoiceOf(s));
    return facts;
}

} // namespace conversion
