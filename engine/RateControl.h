#pragma once
// How a picture's encoder spends its bits, beyond a plain bit rate: a constant quality on one
// scale for every encoder (libx264's rate factor, 0 best to 51 worst), or one pass of a
// conversion in two passes, whose first pass leaves statistics in a folder for the second.
// Applied to an encoder's context and options before it opens (Encoder.cpp).

#include "AvPtr.h"
#include "EngineError.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace engine {

struct VideoRateControl {
    enum Kind {
        Bitrate,    // the settings' bit rate, or the encoder's default
        Quality,    // `quality` on libx264's scale; no bit rate
        FirstPass,  // the bit rate, and statistics written into `statsFolder`
        SecondPass, // the bit rate, spent as the first pass's statistics say
    };
    Kind kind = Bitrate;
    int quality = -1;
    QString statsFolder;
};

// The quality of libx264's scale as the encoder's own option: its rate factor (libx264,
// libx265, libsvtav1, libvpx), else FFmpeg's fixed quantiser (MPEG-4 generation encoders).
// Nothing for an encoder that has neither. Each maps so that one value means about the same
// picture on every encoder.
struct QualitySetting {
    enum Kind { RateFactor, Quantiser } kind;
    double value;
};
std::optional<QualitySetting> qualitySettingFor(const AVCodec* codec, int x264Quality);

// Sets what `rate` asks of the encoder into its context (flags, quality) and private options
// (rate factor, statistics file). Throws EngineError (stage Encode) when a second pass finds no
// statistics, or the encoder cannot do what is asked.
void applyVideoRateControl(AVCodecContext* ctx, AVDictionary** options,
                           const VideoRateControl& rate, const QString& fileName);

// The first pass's statistics that FFmpeg hands out through the context (its MPEG-family
// encoders, libvpx, libxvid; libx264 and libx265 write their own file): taken as the encoder
// gives them and written into the folder when it has ended. One per encoder; its thread only.
class PassStatistics {
public:
    explicit PassStatistics(QString folder) : folder_(std::move(folder)) {}
    // After every packet the encoder gave (the MPEG family and libxvid say each frame's part).
    void packetTaken(const AVCodecContext* ctx);
    // When the encoder has ended (libvpx says it all at once, then).
    void ended(const AVCodecContext* ctx, const QString& fileName);

private:
    QString folder_;
    std::string text_;
    bool any_ = false;
};

// Whether the encoder hands its statistics out through the context.
bool statisticsThroughContext(const AVCodec* codec);

// Thrown when an encoder's second pass would not open at the bit rate it is given: the least
// rate it takes, from the first pass's statistics (FFmpeg's MPEG-family encoders).
class SecondPassRateTooLow : public EngineError {
public:
    SecondPassRateTooLow(const QString& encoder, int64_t leastBitrate, const QString& fileName);
    const QString& encoder() const { return encoder_; }
    int64_t leastBitrate() const { return least_; }

private:
    QString encoder_;
    int64_t least_;
};

} // namespace engine
