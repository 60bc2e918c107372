/*
 * Carries one subtitle stream of the input into the output as a track of its own. The constructor
 * picks the path: with no encoder named, the stream is copied; otherwise the text is decoded, then
 * encoded again into a new output stream timed in microseconds. run() takes packets from its queue
 * until the end marker and hands each one to copy() or convert(), depending on whether an encoder
 * exists. Both paths pass every line through clip() before anything is sent. After the loop, the
 * track's own end marker goes out under its output index.
 */
#include "SubtitleTrackStage.h"

#include "EngineError.h"
#include "EngineLog.h"
#include "PipelineScheduler.h"
#include "StageQueue.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace engine {
namespace {

// The unit clip() works in, and the time base of the converted stream and of the packets convert()
// sends.
constexpr AVRational kMicroseconds{1, AV_TIME_BASE};
// How long a line without a stated end stays: long enough to read, short of the next.
constexpr int64_t kUnstatedLengthUs = 5 * int64_t(AV_TIME_BASE);

// Frees the decoded subtitle only when the decoder reported one, on every return path of convert()
// and also when it throws.
struct SubtitleGuard {
    AVSubtitle sub{};
    bool got = false;
    ~SubtitleGuard() {
        if (got)
            avsubtitle_free(&sub);
    }
};

} // namespace

SubtitleTrack::SubtitleTrack(const AVStream* input, const KeptSubtitle& kept,
                             AVFormatContext* output, int64_t spanUs, const QString& outputFile)
    : inputIndex_(input->index), inputTimeBase_(input->time_base), spanUs_(spanUs),
      outputFile_(outputFile) {
    // A copied stream keeps its codec, so decoder_ and encoder_ stay null, and run() chooses
    // copy() by that.
    if (!kept.encoder) {
        outputIndex_ = addCopiedStream(output, input);
    } else {
        const AVCodec* dec = avcodec_find_decoder(input->codecpar->codec_id);
        const AVCodec* enc = avcodec_find_encoder_by_name(kept.encoder);
        if (!dec || !enc)
            throw EngineError(Stage::Encode,
                              QStringLiteral("当前的 FFmpeg 库无法把字幕流 %1 转为 %2")
                                  .arg(input->index)
                                  .arg(QString::fromUtf8(kept.encoder)),
                              outputFile);
        decoder_.reset(avcodec_alloc_context3(dec));
        encoder_.reset(avcodec_alloc_context3(enc));
        if (!decoder_ || !encoder_)
            throw std::bad_alloc();
        int ret = avcodec_parameters_to_context(decoder_.get(), input->codecpar);
        if (ret >= 0) {
            decoder_->pkt_timebase = input->time_base; // the decoder's times in microseconds
            ret = avcodec_open2(decoder_.get(), dec, nullptr);
        }
        if (ret < 0)
            throw EngineError(Stage::Decode,
                              QStringLiteral("无法打开字幕流 %1 的解码器").arg(input->index),
                              outputFile, ret);
        // The text's styles (an ASS header) go to the encoder as they came.
        if (decoder_->subtitle_header && decoder_->subtitle_header_size > 0) {
            // The encoder gets a buffer of its own, one zeroed byte longer than the header, so the
            // header text stays terminated.
            encoder_->subtitle_header = static_cast<uint8_t*>(
                av_mallocz(static_cast<size_t>(decoder_->subtitle_header_size) + 1));
            if (!encoder_->subtitle_header)
                throw std::bad_alloc();
            std::memcpy(encoder_->subtitle_header, decoder_->subtitle_header,
                        static_cast<size_t>(decoder_->subtitle_header_size));
            encoder_->subtitle_header_size = decoder_->subtitle_header_size;
        }
        encoder_->time_base = kMicroseconds;
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ret = avcodec_open2(encoder_.get(), enc, nullptr);
        if (ret < 0)
            throw EngineError(Stage::Encode,
                              QStringLiteral("无法打开字幕编码器“%1”").arg(kept.encoder),
                              outputFile, ret);
        // The stream is added only after the encoder opened, so a failure above leaves the
        // output's stream count unchanged.
        AVStream* st = avformat_new_stream(output, nullptr);
        if (!st)
            throw std::bad_alloc();
        ret = avcodec_parameters_from_context(st->codecpar, encoder_.get());
        if (ret < 0)
            throw EngineError(Stage::Write, QStringLiteral("无法设置输出的字幕流"), outputFile,
                              ret);
        st->time_base = kMicroseconds;
        outputIndex_ = st->index;
    }
    // The tags and disposition go on the output stream on both paths.
    writeStreamTags(output->streams[outputIndex_], kept.tags, kept.disposition);
}

// Worked example with spanUs_ = 10 s: a line at −2 s lasting 5 s becomes 0 s lasting 3 s; one at 9
// s lasting 5 s keeps 1 s; one at 10 s is dropped. A negative length counts as zero. Clamping it
// to kFarUs keeps start + length below 2^63.
bool SubtitleTrack::clip(int64_t* startUs, int64_t* lengthUs) const {
    // Times of a damaged file may be anything: far off, a line is no line of this span.
    constexpr int64_t kFarUs = int64_t(1) << 56;
    if (*startUs <= -kFarUs || *startUs >= kFarUs)
        return false;
    // With |start| < 2^56 and the length at most 2^56, this sum cannot overflow.
    int64_t end = *startUs + std::clamp<int64_t>(*lengthUs, 0, kFarUs);
    if (spanUs_ > 0) {
        if (*startUs >= spanUs_)
            return false;
        end = std::min(end, spanUs_);
    }
    if (*startUs < 0) {
        if (end <= 0)
            return false;
        *startUs = 0;
    }
    *lengthUs = end - *startUs;
    return true;
}

// Each packet goes through exactly one of copy() or convert(), which may drop it. The end marker
// is sent even when every packet was dropped.
void SubtitleTrack::run(StageQueue& in, StageQueue& out) {
    for (;;) {
        StreamItem item = PipelineScheduler::receive(in);
        if (item.end)
            break;
        if (encoder_)
            convert(item.packet.get(), out);
        else
            copy(item.packet.get(), out);
    }
    PipelineScheduler::send(out, StreamItem::endOf(outputIndex_));
}

void SubtitleTrack::copy(AVPacket* pkt, StageQueue& out) {
    // Without a pts, the dts places the packet; with neither, it is dropped.
    if (pkt->pts == AV_NOPTS_VALUE)
        pkt->pts = pkt->dts;
    if (pkt->pts == AV_NOPTS_VALUE)
        return; // no place in time
    int64_t start = av_rescale_q(pkt->pts, inputTimeBase_, kMicroseconds);
    int64_t length = av_rescale_q(pkt->duration, inputTimeBase_, kMicroseconds);
    // These values are kept to tell whether clip() moved anything, so untouched times are never
    // rounded through microseconds.
    const int64_t was = start, wasLength = length;
    if (!clip(&start, &length))
        return;
    StreamItem item;
    item.packet = makePacket();
    if (!item.packet)
        throw std::bad_alloc();
    av_packet_move_ref(item.packet.get(), pkt);
    AVPacket* p = item.packet.get();
    // Rescaled only where the span cut it: the stream's own times stay exact.
    if (start != was)
        p->pts = av_rescale_q(start, kMicroseconds, inputTimeBase_);
    // A packet without a duration keeps it unstated.
    if (p->duration > 0 && length != wasLength)
        p->duration = av_rescale_q(length, kMicroseconds, inputTimeBase_);
    // A subtitle packet is shown at its pts; the dts is made to match, also after its start was
    // cut.
    p->dts = p->pts;
    item.timeBase = inputTimeBase_;
    item.stream = outputIndex_;
    PipelineScheduler::send(out, std::move(item));
}

void SubtitleTrack::convert(const AVPacket* pkt, StageQueue& out) {
    SubtitleGuard guard;
    int got = 0;
    // avcodec_decode_subtitle2 does not change the packet, whatever its signature says.
    const int ret =
        avcodec_decode_subtitle2(decoder_.get(), &guard.sub, &got, const_cast<AVPacket*>(pkt));
    guard.got = got != 0;
    if (ret < 0) {
        enginelog::write(llWarning, QStringLiteral("字幕流 %1 的一段无法解码，已跳过：%2")
                                        .arg(inputIndex_)
                                        .arg(avErrorText(ret)));
        return;
    }
    constexpr int64_t kFarUs = int64_t(1) << 56; // a damaged time; clip() says the same
    if (!got || guard.sub.num_rects == 0 || guard.sub.pts == AV_NOPTS_VALUE ||
        guard.sub.pts <= -kFarUs || guard.sub.pts >= kFarUs)
        return;
    AVSubtitle& sub = guard.sub;
    // Worked example: pts 2 000 000 µs plus start_display_time 500 ms gives a start of 2 500 000
    // µs.
    int64_t start = sub.pts + int64_t(sub.start_display_time) * 1000;
    // The display times win when they form a real interval (example: 500 to 3500 ms gives 3 000
    // 000 µs). UINT32_MAX as the end means unstated; in that case the packet's duration is used,
    // and failing that, kUnstatedLengthUs.
    int64_t length =
        sub.end_display_time > sub.start_display_time && sub.end_display_time != UINT32_MAX
            ? int64_t(sub.end_display_time - sub.start_display_time) * 1000
            : av_rescale_q(pkt->duration, inputTimeBase_, kMicroseconds);
    if (length <= 0)
        length = kUnstatedLengthUs;
    if (!clip(&start, &length))
        return;
    // The clipped start moves into pts and the display window starts at zero. The end is capped
    // below UINT32_MAX so that it never reads as unstated. Example: 3 000 000 µs gives 3000 ms.
    sub.pts = start;
    sub.start_display_time = 0;
    sub.end_display_time = static_cast<uint32_t>(std::min<int64_t>(length / 1000, UINT32_MAX - 1));

    // The encoder writes into a fixed 64 KiB buffer. The packet then gets exactly the returned
    // size.
    std::vector<uint8_t> buffer(64 * 1024);
    const int size = avcodec_encode_subtitle(encoder_.get(), buffer.data(),
                                             static_cast<int>(buffer.size()), &sub);
    if (size < 0) {
        enginelog::write(llWarning, QStringLiteral("字幕流 %1 的一段无法转换，已跳过：%2")
                                        .arg(inputIndex_)
                                        .arg(avErrorText(size)));
        return;
    }
    StreamItem item;
    item.packet = makePacket();
    if (!item.packet || av_new_packet(item.packet.get(), size) < 0)
        throw std::bad_alloc();
    std::memcpy(item.packet->data, buffer.data(), static_cast<size_t>(size));
    // These times are microseconds, matching the item's time base.
    item.packet->pts = item.packet->dts = start;
    item.packet->duration = length;
    item.timeBase = kMicroseconds;
    item.stream = outputIndex_;
    PipelineScheduler::send(out, std::move(item));
}

} // namespace engine
