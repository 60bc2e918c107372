/*
 * Turns the engine's probe results into the `StreamChoice` and `SourceFacts` values that edit
 * checks and estimates use. Streams are copied field by field, in file order. The stream overload
 * leaves `durationUs` at -1. The probe overload adds the duration, then replaces the video and
 * audio flags with the probe's own answers.
 */
#pragma once
// What the engine's probe found of an input, as the edit settings and the estimates see it.

#include "EditSettings.h"

#include "Analysis.h"
#include "FFmpegVCL.h"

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
    // Video is inferred from a non-empty upright picture size, and audio from at least one audio
    // stream.
    facts.hasVideo = !streams.uprightSize.isEmpty();
    facts.hasAudio = !streams.audio.empty();
    facts.frameRate = streams.frameRate;
    facts.sampleRate = streams.sampleRate;
    facts.channels = streams.channels;
    facts.hdr = streams.hdr;
    return facts;
}

// Everything a successful LoadFile found.
inline SourceFacts sourceFactsOf(const engine::TAVProbe& probe) {
    SourceFacts facts = sourceFactsOf(probe.Streams());
    // Taken from the probe's file stream info, in place of the -1 that means unknown.
    facts.durationUs = probe.FileStreamInfo();
    // The probe's own answers replace the flags inferred from the streams.
    facts.hasVideo = probe.HasVideo();
    facts.hasAudio = probe.HasAudio();
    return facts;
}

} // namespace conversion
