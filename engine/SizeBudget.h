#pragma once
// The arithmetic of a file that must fit a size: how many bits a second the picture and the
// sound may take when the whole file has to stay under a number of bytes, what a container adds
// to its streams, the smallest size a target may ask for, and what a file of given rates comes
// to. Plain arithmetic on what is known of a task (no FFmpeg), shared by the engine, which
// decides a task's rates with it when the task runs, and by the list and the command line,
// which tell the user before a run what a row will come to and which targets cannot work.

#include <QString>

#include <cstdint>
#include <vector>

namespace engine {

// Sizes of targets are decimal, as the desktop's file manager counts: 1 MB is 1,000,000 bytes.
inline constexpr int64_t kBytesPerMegabyte = 1'000'000;

// What is known of a task when its size is planned: what its plan (TaskPlan.h) says. Names are
// FFmpeg's, the encoders those the task opens.
struct SizeFacts {
    int64_t durationUs = 0; // what the task converts
    QString container;      // muxer name ("mp4", "flv", "matroska")

    bool video = false;
    QString videoEncoder;
    int width = 0, height = 0; // of the picture written; 0: unknown
    double frameRate = 0;      // of the picture written; 0: unknown

    bool audio = false;
    QString audioEncoder;
    int64_t audioBitrate = 0; // the task's own rate; <= 0: the encoder's default
    // The rates the format offers for its sound (its audio bit-rate list), any order. A target
    // may take the sound down to the lowest of them; a sound-only format takes the highest that
    // fits. Empty: the sound keeps its own rate.
    std::vector<int64_t> audioBitrates;
    int sampleRate = 0, channels = 0; // of the sound written; 0: unknown
    // Bytes the output keeps of its source whatever the rates: a cover picture, tags.
    int64_t keptBytes = 0;
};

// The rates for a target and what they should give.
struct SizeBudget {
    bool fits = false;
    int64_t videoBitrate = 0; // bits per second; 0 without video
    int64_t audioBitrate = 0; // bits per second; 0 without sound
    int64_t expectedBytes = 0;
    // When it does not fit: the smallest target that works (0 when none does), and why, in the
    // user's words, naming that size.
    int64_t smallestBytes = 0;
    QString refusal;
};

// The share of a target a task aims at: the encoders' rate control misses by a little either
// way, and the file must never come out larger. Encoders that look at the whole picture first
// (two passes) keep closest; SVT-AV1 converts in one pass here.
double sizeAimFor(const SizeFacts& facts);
// Whether an encoder takes a first pass that writes statistics and a second that reads them.
bool twoPassEncoder(const QString& videoEncoder);

// The rates that bring a task to `targetBytes`, aiming at `aim` of it. Fails for a target
// smaller than the sound alone at its lowest rate, for a picture budget below what is still
// watchable at the picture's size and rate, and for lossless sound, whose size no rate decides.
SizeBudget planSizeBudget(const SizeFacts& facts, int64_t targetBytes, double aim);

// The fewest bits a second a picture of this size and rate takes and stays watchable.
int64_t minimumVideoBitrate(const QString& videoEncoder, int width, int height, double frameRate);

// The bytes of a file whose streams take these rates for the whole duration, with what the
// container adds. Sound whose rate is fixed by its format (PCM) counts at that rate whatever
// `audioBitrate` says. Nothing (-1) for lossless sound, whose size depends on the sound itself.
int64_t expectedFileBytes(const SizeFacts& facts, int64_t videoBitrate, int64_t audioBitrate);

// Decimal megabytes as a target names them: "8MB", "12.5MB", "0.7MB".
QString megabytesText(int64_t bytes);

} // namespace engine
