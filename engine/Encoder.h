#pragma once
// The encode stage of one output stream: frames in, packets out (send/receive loop), with the
// flush at the end. The settings are complete and already fitted to the encoder (see
// StreamSettings.h); a refusal here is an error of the task.

#include "AvPtr.h"
#include "RateControl.h"

#include <QString>

#include <functional>
#include <optional>

extern "C" {
#include <libavutil/mastering_display_metadata.h>
}

namespace engine {

struct VideoEncoderSettings {
    const AVCodec* codec = nullptr;
    int width = 0, height = 0;
    AVPixelFormat format = AV_PIX_FMT_YUV420P;
    AVRational frameRate{25, 1};
    AVRational sampleAspect{1, 1};
    // The picture inside the frame, centred, with black bars around it; 0: the whole frame.
    int pictureWidth = 0, pictureHeight = 0;
    int64_t bitrate = -1; // -1: the encoder's default
    int64_t maxRate = 0, minRate = 0;
    int bufferSize = 0;
    int gopSize = -1;
    uint32_t tag = 0;
    QString privateOptions; // the encoder's own options, "key=value:key=value"
    bool scanOffset = false;
    VideoRateControl rate; // beyond the bit rate: a quality, or a pass of two
    // What the pictures hold (ColourPlan.h), written into the stream where it has room.
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    // x265's own parameters "key=value:key=value" beyond the speed preset's (HDR's SEI).
    QByteArray x265Params;
    // HDR's mastering display and light levels, for the container (MP4, MKV, WebM).
    std::optional<AVMasteringDisplayMetadata> mastering;
    std::optional<AVContentLightMetadata> light;
};

struct AudioEncoderSettings {
    const AVCodec* codec = nullptr;
    int sampleRate = 44100;
    AVSampleFormat format = AV_SAMPLE_FMT_FLTP;
    int channels = 2; // with the default layout of that many channels
    int64_t bitrate = -1;
    QString privateOptions; // the encoder's own options, "key=value:key=value"
};

class Encoder {
public:
    using PacketSink = std::function<void(AVPacket*)>;

    // Throws EngineError (stage Encode) when the encoder refuses the settings.
    Encoder(const VideoEncoderSettings& s, bool globalHeader, int threads, const QString& file);
    Encoder(const AudioEncoderSettings& s, bool globalHeader, int threads, const QString& file);
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    AVCodecContext* context() const { return ctx_.get(); }
    AVRational timeBase() const { return ctx_->time_base; }
    // Samples per frame the encoder insists on; 0 when it takes any number.
    int fixedFrameSize() const;

    // One frame (pts in timeBase()), or nullptr at the end (drains the encoder). Packets go
    // to `sink` with timestamps in timeBase(); the sink takes their contents.
    void encode(AVFrame* frame, const PacketSink& sink);

private:
    void open(AVDictionary** options);
    void addCodedSideData(AVPacketSideDataType type, const void* data, size_t size);
    void drain(const PacketSink& sink);
    static void parseOptions(AVDictionary** options, const QString& text, const AVCodec* codec,
                             const QString& file);

    CodecContextPtr ctx_;
    PacketPtr pkt_;
    QString fileName_;
    int64_t frameDuration_ = 0;             // video: one frame in timeBase()
    std::unique_ptr<PassStatistics> stats_; // a first pass that hands out its statistics
};

} // namespace engine
