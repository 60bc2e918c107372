#include "Encoder.h"

#include "EngineError.h"

#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

namespace engine {
namespace {

// `params` joined to an encoder's own parameter list `key` ("a=1:b=2"), after what is there.
void joinOwnParams(const char* key, const QByteArray& params, AVDictionary** options) {
    const AVDictionaryEntry* given = av_dict_get(*options, key, nullptr, 0);
    const QByteArray value = given ? QByteArray(given->value) + ':' + params : params;
    av_dict_set(options, key, value.constData(), 0);
}

// Encoders that keep thread pools of their own and ignore the codec context's thread count take
// the task's share of the cores in their own parameter list (joined to what the preset put
// there), so that tasks sharing the cores do not start a pool the size of the machine each.
// Pool sizes change how the work is spread, not what is coded.
void limitOwnThreadPool(const AVCodec* codec, int threads, AVDictionary** options) {
    if (threads <= 0)
        return; // the encoder's own choice: every core
    const char* key = nullptr;
    QByteArray limit;
    if (std::strcmp(codec->name, "libx265") == 0) {
        key = "x265-params";
        limit = "pools=" + QByteArray::number(threads);
    } else if (std::strcmp(codec->name, "libsvtav1") == 0) {
        key = "svtav1-params";
        limit = "lp=" + QByteArray::number(threads);
    } else {
        return;
    }
    joinOwnParams(key, limit, options);
}

} // namespace

Encoder::Encoder(const VideoEncoderSettings& s, bool globalHeader, int threads, const QString& file)
    : pkt_(makePacket()), fileName_(file) {
    ctx_.reset(avcodec_alloc_context3(s.codec));
    if (!ctx_ || !pkt_)
        throw EngineError(Stage::Encode, QStringLiteral("内存不足"), file, AVERROR(ENOMEM));
    AVCodecContext* c = ctx_.get();
    c->width = s.width;
    c->height = s.height;
    c->pix_fmt = s.format;
    c->framerate = s.frameRate;
    c->time_base = av_inv_q(s.frameRate);
    c->sample_aspect_ratio = s.sampleAspect;
    c->color_primaries = s.primaries;
    c->color_trc = s.transfer;
    c->colorspace = s.matrix;
    c->color_range = s.range;
    if (s.bitrate > 0)
        c->bit_rate = s.bitrate;
    if (s.maxRate > 0)
        c->rc_max_rate = s.maxRate;
    if (s.minRate > 0)
        c->rc_min_rate = s.minRate;
    if (s.bufferSize > 0)
        c->rc_buffer_size = s.bufferSize;
    if (s.gopSize > 0)
        c->gop_size = s.gopSize;
    if (s.tag)
        c->codec_tag = s.tag;
    c->thread_count = threads;
    if (globalHeader)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    parseOptions(&options, s.privateOptions, s.codec, file);
    if (s.scanOffset)
        av_dict_set(&options, "scan_offset", "1", 0);
    try {
        applyVideoRateControl(c, &options, s.rate, file);
    } catch (...) {
        av_dict_free(&options);
        throw;
    }
    if (s.rate.kind == VideoRateControl::FirstPass && statisticsThroughContext(s.codec))
        stats_ = std::make_unique<PassStatistics>(s.rate.statsFolder);
    if (!s.x265Params.isEmpty())
        joinOwnParams("x265-params", s.x265Params, &options);
    limitOwnThreadPool(s.codec, threads, &options);
    try {
        open(&options);
    } catch (...) {
        av_freep(&c->stats_in); // no destructor runs for an encoder that did not open
        throw;
    }
    frameDuration_ = av_rescale_q(1, av_inv_q(s.frameRate), c->time_base);
    if (s.mastering)
        addCodedSideData(AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &*s.mastering,
                         sizeof *s.mastering);
    if (s.light)
        addCodedSideData(AV_PKT_DATA_CONTENT_LIGHT_LEVEL, &*s.light, sizeof *s.light);
}

void Encoder::addCodedSideData(AVPacketSideDataType type, const void* data, size_t size) {
    // The muxer takes the encoder's side data into the stream (Muxer::addStream); the context
    // frees it with itself.
    AVCodecContext* c = ctx_.get();
    auto* grown = static_cast<AVPacketSideData*>(
        av_realloc_array(c->coded_side_data, static_cast<size_t>(c->nb_coded_side_data) + 1,
                         sizeof(AVPacketSideData)));
    if (!grown)
        throw EngineError(Stage::Encode, QStringLiteral("内存不足"), fileName_, AVERROR(ENOMEM));
    c->coded_side_data = grown;
    auto* copy = static_cast<uint8_t*>(av_memdup(data, size));
    if (!copy)
        throw EngineError(Stage::Encode, QStringLiteral("内存不足"), fileName_, AVERROR(ENOMEM));
    AVPacketSideData& sd = c->coded_side_data[c->nb_coded_side_data++];
    sd.type = type;
    sd.data = copy;
    sd.size = size;
}

Encoder::Encoder(const AudioEncoderSettings& s, bool globalHeader, int threads, const QString& file)
    : pkt_(makePacket()), fileName_(file) {
    ctx_.reset(avcodec_alloc_context3(s.codec));
    if (!ctx_ || !pkt_)
        throw EngineError(Stage::Encode, QStringLiteral("内存不足"), file, AVERROR(ENOMEM));
    AVCodecContext* c = ctx_.get();
    c->sample_rate = s.sampleRate;
    c->sample_fmt = s.format;
    av_channel_layout_uninit(&c->ch_layout);
    av_channel_layout_default(&c->ch_layout, s.channels);
    c->time_base = AVRational{1, s.sampleRate};
    if (s.bitrate > 0)
        c->bit_rate = s.bitrate;
    c->thread_count = threads;
    if (globalHeader)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    parseOptions(&options, s.privateOptions, s.codec, file);
    open(&options);
}

Encoder::~Encoder() {
    // FFmpeg leaves a second pass's statistics to whoever gave them; the encoder is closed first.
    char* statsIn = ctx_ ? ctx_->stats_in : nullptr;
    if (ctx_)
        ctx_->stats_in = nullptr;
    ctx_.reset();
    av_free(statsIn);
}

void Encoder::parseOptions(AVDictionary** options, const QString& text, const AVCodec* codec,
                           const QString& file) {
    if (!text.isEmpty() &&
        av_dict_parse_string(options, text.toUtf8().constData(), "=", ":", 0) < 0) {
        av_dict_free(options);
        throw EngineError(
            Stage::Encode,
            QStringLiteral("编码器“%1”的选项“%2”无效").arg(QString::fromLatin1(codec->name), text),
            file, AVERROR(EINVAL));
    }
}

void Encoder::open(AVDictionary** options) {
    // A failed open forgets the codec; keep it for the message.
    const AVCodec* codec = ctx_->codec;
    const int ret = avcodec_open2(ctx_.get(), codec, options);
    // What the encoder did not take stays in the dictionary: a preset meant for another
    // version of the library. Converting without it would be slower or larger, and silent.
    const AVDictionaryEntry* unused =
        ret >= 0 ? av_dict_get(*options, "", nullptr, AV_DICT_IGNORE_SUFFIX) : nullptr;
    const QString unusedName = unused ? QString::fromUtf8(unused->key) : QString();
    av_dict_free(options);
    if (unused)
        throw EngineError(Stage::Encode,
                          QStringLiteral("编码器“%1”没有选项“%2”").arg(codec->name, unusedName),
                          fileName_, AVERROR_OPTION_NOT_FOUND);
    if (ret < 0)
        throw EngineError(Stage::Encode,
                          QStringLiteral("编码器“%1”不接受这些参数（画面尺寸、帧率、采样率、"
                                         "声道或比特率）")
                              .arg(codec->name),
                          fileName_, ret);
}

int Encoder::fixedFrameSize() const {
    if (ctx_->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)
        return 0;
    return ctx_->frame_size > 0 ? ctx_->frame_size : 0;
}

void Encoder::encode(AVFrame* frame, const PacketSink& sink) {
    if (frame && ctx_->codec_type == AVMEDIA_TYPE_VIDEO) {
        // The decoder's picture types would force key frames where the source had them.
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        // A fixed quantiser is read from every picture, not from the context.
        if (ctx_->flags & AV_CODEC_FLAG_QSCALE)
            frame->quality = ctx_->global_quality;
    }
    int ret = avcodec_send_frame(ctx_.get(), frame);
    for (int attempt = 0; ret == AVERROR(EAGAIN) && attempt < 8; ++attempt) {
        // Packets are waiting: take them, then the encoder accepts the frame.
        drain(sink);
        ret = avcodec_send_frame(ctx_.get(), frame);
    }
    if (ret < 0 && ret != AVERROR_EOF)
        throw EngineError(Stage::Encode, QStringLiteral("编码器“%1”出错").arg(ctx_->codec->name),
                          fileName_, ret);
    drain(sink);
}

void Encoder::drain(const PacketSink& sink) {
    for (;;) {
        const int ret = avcodec_receive_packet(ctx_.get(), pkt_.get());
        if (ret == AVERROR_EOF && stats_) {
            stats_->ended(ctx_.get(), fileName_);
            stats_.reset();
        }
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return;
        if (ret < 0)
            throw EngineError(Stage::Encode,
                              QStringLiteral("编码器“%1”出错").arg(ctx_->codec->name), fileName_,
                              ret);
        if (stats_)
            stats_->packetTaken(ctx_.get());
        if (pkt_->duration <= 0 && frameDuration_ > 0)
            pkt_->duration = frameDuration_;
        sink(pkt_.get());
        av_packet_unref(pkt_.get());
    }
}

} // namespace engine
