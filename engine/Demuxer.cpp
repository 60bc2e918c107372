/*
 * Opens one input through libavformat and hands out its packets. The constructor forces a format
 * if asked, parses extra options, probes the streams, picks the video and audio streams and seeks
 * to the record's start. read() then returns packets only for streams not set to AVDISCARD_ALL by
 * useOnly()/useAlso(), shifted by startOffsetUs_, and stops once the end given to readUntil() has
 * been passed. The interrupt callback is installed before opening so every blocking call can be
 * stopped, and a stop surfaces as TaskStopped rather than as an error.
 */
#include "Demuxer.h"

#include "EngineError.h"
#include "EngineLog.h"
#include "Timestamps.h"

#include <QDir>

#include <algorithm>

namespace engine {

QByteArray fileUrl(const QString& path) {
    return QByteArrayLiteral("file:") + QDir::toNativeSeparators(path).toUtf8();
}

Demuxer::Demuxer(const QString& fileName, const TInputOptions& options, AVIOInterruptCB interrupt)
    : fileName_(fileName), interrupt_(interrupt) {
    const AVInputFormat* forced = nullptr;
    if (!options.FileFormat.isEmpty()) {
        forced = av_find_input_format(options.FileFormat.toUtf8().constData());
        if (!forced)
            throw EngineError(Stage::Open,
                              QStringLiteral("未知的输入格式“%1”").arg(options.FileFormat),
                              fileName);
    }
    AVDictionary* opts = nullptr;
    // Extra options are key=value pairs separated by ':', e.g. "a=1:b=2"; a blank text skips
    // parsing and passes an empty dictionary.
    if (!options.ExtOptions.trimmed().isEmpty() &&
        av_dict_parse_string(&opts, options.ExtOptions.toUtf8().constData(), "=", ":", 0) < 0) {
        av_dict_free(&opts);
        throw EngineError(Stage::Open,
                          QStringLiteral("输入选项“%1”无法解析").arg(options.ExtOptions), fileName);
    }

    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        throw EngineError(Stage::Open, QStringLiteral("内存不足"), fileName, AVERROR(ENOMEM));
    raw->interrupt_callback = interrupt_;
    int ret = avformat_open_input(&raw, fileUrl(fileName).constData(), forced, &opts);
    // The open removes the entries the demuxer used; whatever is left is freed here on success and
    // failure alike.
    av_dict_free(&opts);
    if (ret < 0) {
        // avformat_open_input freed the context itself.
        if (interrupted())
            throw TaskStopped();
        throw EngineError(Stage::Open, QStringLiteral("无法打开输入文件"), fileName, ret);
    }
    ctx_.reset(raw);

    ret = avformat_find_stream_info(ctx_.get(), nullptr);
    // The stop is checked before ret so that an interrupted probe reports TaskStopped instead of
    // an analysis error.
    if (interrupted())
        throw TaskStopped();
    if (ret < 0)
        throw EngineError(Stage::Open, QStringLiteral("无法分析输入文件的音视频流"), fileName, ret);

    // Streams of the chosen program only, when the record names one.
    const AVProgram* program = nullptr;
    if (options.ProgramID >= 0) {
        // If several programs share the id, the last one wins; an id that matches none falls back
        // to all streams.
        for (unsigned i = 0; i < ctx_->nb_programs; ++i) {
            if (ctx_->programs[i]->id == options.ProgramID)
                program = ctx_->programs[i];
        }
        if (!program)
            enginelog::write(llWarning, QStringLiteral("输入文件“%1”中没有节目 %2，使用全部流")
                                            .arg(fileName)
                                            .arg(options.ProgramID));
    }
    auto inProgram = [program](int index) {
        if (!program)
            return true;
        for (unsigned i = 0; i < program->nb_stream_indexes; ++i) {
            if (static_cast<int>(program->stream_index[i]) == index)
                return true;
        }
        return false;
    };
    auto best = [&](AVMediaType type) {
        int found = -1;
        int64_t bestScore = -1;
        for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
            const AVStream* st = ctx_->streams[i];
            if (st->codecpar->codec_type != type || !inProgram(static_cast<int>(i)))
                continue;
            if (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
                continue;
            if (type == AVMEDIA_TYPE_VIDEO &&
                (st->codecpar->width <= 0 || st->codecpar->height <= 0))
                continue;
            // an unstated rate (0) is the decoder's to tell; the filter checks what it tells
            if (type == AVMEDIA_TYPE_AUDIO && st->codecpar->sample_rate > kMaxAudioSampleRate)
                continue;
            if (!avcodec_find_decoder(st->codecpar->codec_id))
                continue;
            // Prefer the default stream, then the largest picture or the most channels.
            int64_t score = type == AVMEDIA_TYPE_VIDEO
                                ? int64_t(st->codecpar->width) * st->codecpar->height
                                : st->codecpar->ch_layout.nb_channels;
            // 2^40 outweighs any width×height below 2^40 pixels, so a default stream wins. For
            // example, a 1280×720 stream marked default scores 2^40 + 921600 and beats an unmarked
            // 1920×1080 at 2073600. Equal scores keep the earlier stream.
            if (st->disposition & AV_DISPOSITION_DEFAULT)
                score += int64_t(1) << 40;
            if (score > bestScore) {
                bestScore = score;
                found = static_cast<int>(i);
            }
        }
        return found;
    };
    video_ = best(AVMEDIA_TYPE_VIDEO);
    audio_ = best(AVMEDIA_TYPE_AUDIO);
    if (options.AudioTrack >= 0) {
        // The record names the sound: the n-th audio stream in file order, whatever the
        // scores say.
        int seen = 0, chosen = -1;
        // AudioTrack is zero-based and counts every audio stream, ignoring the program filter. The
        // loop stops as soon as the track is found, so on failure `seen` is the total count used
        // in the message.
        for (unsigned i = 0; i < ctx_->nb_streams && chosen < 0; ++i) {
            if (ctx_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
                seen++ == options.AudioTrack)
                chosen = static_cast<int>(i);
        }
        if (chosen < 0)
            throw EngineError(Stage::Open,
                              seen == 0 ? QStringLiteral("输入文件中没有音轨")
                                        : QStringLiteral("输入文件只有 %1 条音轨，没有第 %2 条")
                                              .arg(seen)
                                              .arg(options.AudioTrack + 1),
                              fileName);
        const AVCodecParameters* par = ctx_->streams[chosen]->codecpar;
        if (!avcodec_find_decoder(par->codec_id) || par->sample_rate > kMaxAudioSampleRate)
            throw EngineError(Stage::Open,
                              QStringLiteral("第 %1 条音轨（%2）无法解码")
                                  .arg(options.AudioTrack + 1)
                                  .arg(QString::fromUtf8(avcodec_get_name(par->codec_id))),
                              fileName);
        audio_ = chosen;
    }

    // start_time is in AV_TIME_BASE units (microseconds). The seek target below uses the same
    // units because stream index -1 is passed.
    if (ctx_->start_time != AV_NOPTS_VALUE)
        startOffsetUs_ = ctx_->start_time;
    if (options.TimeStart > 0) {
        const int64_t target = startOffsetUs_ + options.TimeStart;
        // Setting max_ts equal to the target makes the seek land at or before it, so no frame
        // needed from the start onward is skipped.
        ret = avformat_seek_file(ctx_.get(), -1, INT64_MIN, target, target, 0);
        if (ret < 0)
            enginelog::write(llWarning,
                             QStringLiteral("无法定位到输入文件“%1”的 %2 微秒处，从头读到那里")
                                 .arg(fileName)
                                 .arg(options.TimeStart));
        // Either way the start is that time: what comes before it is read only to be dropped.
        startOffsetUs_ = target;
    }
}

bool Demuxer::pastEnd(const AVPacket* pkt) {
    // Decoding order: a packet decoded at or after the end, and every one after it, shows at
    // or after the end. A stream far past the end ends the reading whatever the others do (a
    // stream may stop long before the file does).
    constexpr int64_t kFarPastUs = 10 * int64_t(AV_TIME_BASE);
    // dts is preferred because it rises in reading order; pts is only the fallback.
    const int64_t when = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
    if (when == AV_NOPTS_VALUE)
        return false;
    const int64_t us = ts::toMicroseconds(when, ctx_->streams[pkt->stream_index]->time_base);
    if (us < endUs_)
        return false;
    if (std::find(passedEnd_.begin(), passedEnd_.end(), pkt->stream_index) == passedEnd_.end())
        passedEnd_.push_back(pkt->stream_index);
    // The flag is sticky. With endUs_ at 60 s, a packet at 70 s ends the reading at once;
    // otherwise every used stream must reach 60 s. usedStreams() is recounted on each call, so
    // streams added by useAlso() are included.
    allPassedEnd_ = allPassedEnd_ || us >= endUs_ + kFarPastUs ||
                    passedEnd_.size() >= static_cast<size_t>(usedStreams());
    return true;
}

int Demuxer::usedStreams() const {
    int used = 0;
    for (unsigned i = 0; i < ctx_->nb_streams; ++i)
        used += ctx_->streams[i]->discard != AVDISCARD_ALL ? 1 : 0;
    return used;
}

bool Demuxer::interrupted() const {
    return interrupt_.callback && interrupt_.callback(interrupt_.opaque) != 0;
}

AVRational Demuxer::guessedFrameRate(int videoIndex) const {
    return av_guess_frame_rate(ctx_.get(), ctx_->streams[videoIndex], nullptr);
}

int64_t Demuxer::durationUs() const {
    // duration is in microseconds; an unknown, zero or negative duration is reported as -1.
    if (ctx_->duration == AV_NOPTS_VALUE || ctx_->duration <= 0)
        return -1;
    return ctx_->duration;
}

void Demuxer::useOnly(int videoIndex, int audioIndex) {
    for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
        const int index = static_cast<int>(i);
        // An index of -1 matches no stream, so passing -1 discards every stream of that kind.
        ctx_->streams[i]->discard =
            (index == videoIndex || index == audioIndex) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
}

void Demuxer::useAlso(int index) {
    if (index >= 0 && index < static_cast<int>(ctx_->nb_streams))
        ctx_->streams[index]->discard = AVDISCARD_DEFAULT;
}

bool Demuxer::read(AVPacket* pkt) {
    for (;;) {
        const int ret = av_read_frame(ctx_.get(), pkt);
        if (ret == AVERROR_EOF)
            return false;
        if (ret < 0) {
            // A failure caused by the interrupt is a stop, not the end of the file, so the
            // interrupt is checked first.
            if (interrupted())
                throw TaskStopped();
            if (ret == AVERROR(EAGAIN))
                continue;
            enginelog::write(llWarning, QStringLiteral("读取输入文件“%1”时出错，按文件结束处理：%2")
                                            .arg(fileName_, avErrorText(ret)));
            return false;
        }
        AVStream* st = ctx_->streams[pkt->stream_index];
        // av_read_frame can still return packets of discarded streams; they are dropped here.
        if (st->discard == AVDISCARD_ALL) {
            av_packet_unref(pkt);
            continue;
        }
        ts::shiftInputPacket(pkt, startOffsetUs_, st->time_base);
        // Packets past the end are dropped even while other streams continue; false is returned
        // only once allPassedEnd_ is set.
        if (endUs_ >= 0 && pastEnd(pkt)) {
            av_packet_unref(pkt);
            if (allPassedEnd_)
                return false;
            continue;
        }
        return true;
    }
}

} // namespace engine
