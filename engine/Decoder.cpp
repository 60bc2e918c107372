/*
 * Wraps one FFmpeg decoder for a single stream. The constructor finds, configures and opens it,
 * then decode() pushes each packet with avcodec_send_packet and drain() pulls every ready frame
 * into the caller's sink, reusing the one frame_ buffer. Failures other than out-of-memory are
 * counted in errors_ and skipped, with only the first three logged, so damaged input degrades the
 * output rather than stopping it.
 */
#include "Decoder.h"

#include "EngineError.h"
#include "EngineLog.h"

namespace engine {

Decoder::Decoder(const AVStream* stream, int threads, const QString& fileName)
    : frame_(makeFrame()), fileName_(fileName) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        throw EngineError(Stage::Decode,
                          QStringLiteral("找不到“%1”格式的解码器")
                              .arg(avcodec_get_name(stream->codecpar->codec_id)),
                          fileName);
    // frame_ was already made in the initializer list, so the check below covers both allocations
    // at once.
    ctx_.reset(avcodec_alloc_context3(codec));
    if (!ctx_ || !frame_)
        throw EngineError(Stage::Decode, QStringLiteral("内存不足"), fileName, AVERROR(ENOMEM));
    int ret = avcodec_parameters_to_context(ctx_.get(), stream->codecpar);
    if (ret < 0)
        throw EngineError(Stage::Decode, QStringLiteral("解码参数无效"), fileName, ret);
    // With the packet time base set, best_effort_timestamp in drain() comes out in the stream's
    // time base.
    ctx_->pkt_timebase = stream->time_base;
    ctx_->thread_count = threads;
    ret = avcodec_open2(ctx_.get(), codec, nullptr);
    if (ret < 0)
        throw EngineError(Stage::Decode, QStringLiteral("无法打开解码器“%1”").arg(codec->name),
                          fileName, ret);
}

void Decoder::decode(const AVPacket* pkt, const FrameSink& sink) {
    // A decoder that keeps refusing while it has nothing to hand out would loop for ever.
    for (int attempt = 0;; ++attempt) {
        const int ret = avcodec_send_packet(ctx_.get(), pkt);
        // After eight refusals EAGAIN is not retried again; it falls through as an ordinary error,
        // is counted, and the packet is dropped.
        if (ret == AVERROR(EAGAIN) && attempt < 8) {
            // Frames are waiting: take them, then the decoder accepts the packet.
            drain(sink);
            continue;
        }
        // AVERROR_EOF here means the decoder was already flushed, so it is not counted as an
        // error.
        if (ret < 0 && ret != AVERROR_EOF) {
            if (ret == AVERROR(ENOMEM))
                throw EngineError(Stage::Decode, QStringLiteral("内存不足"), fileName_, ret);
            ++errors_;
            if (errors_ <= 3)
                enginelog::write(llWarning, QStringLiteral("跳过“%1”中无法解码的数据：%2")
                                                .arg(fileName_, avErrorText(ret)));
        }
        break;
    }
    drain(sink);
}

void Decoder::drain(const FrameSink& sink) {
    // A damaged frame does not end the drain; a decoder that only fails does.
    for (int failuresInRow = 0; failuresInRow < 16;) {
        const int ret = avcodec_receive_frame(ctx_.get(), frame_.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return;
        if (ret < 0) {
            if (ret == AVERROR(ENOMEM))
                throw EngineError(Stage::Decode, QStringLiteral("内存不足"), fileName_, ret);
            ++errors_;
            if (errors_ <= 3)
                enginelog::write(
                    llWarning,
                    QStringLiteral("跳过“%1”中无法解码的帧：%2").arg(fileName_, avErrorText(ret)));
            ++failuresInRow;
            continue;
        }
        failuresInRow = 0;
        ++frames_;
        // The frame is unreferenced right after the sink returns, so a sink must take its own
        // reference to keep the data.
        frame_->pts = frame_->best_effort_timestamp;
        sink(frame_.get());
        av_frame_unref(frame_.get());
    }
}

} // namespace engine
