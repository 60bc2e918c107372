/*
 * Reads the parts of a joined plan one after another and turns them into one continuous picture
 * stream and one continuous sound stream. run walks plan_.parts in order through runPart. runPart
 * opens a part's file, decodes its chosen streams and shapes pictures through a VideoFilterChain
 * aimed at the joined frame and sound through an AudioFilterChain. It then restamps each frame
 * from framesSent_ and samplesSent_, which carry over from one part to the next. Each part is
 * bounded by a picture end and a sound end and padded up to them with repeated, black or silent
 * frames. setPicture and setSound must come before run, and a null queue means that stream is
 * neither read nor padded; fitInside and joinedPlanSources serve planning.
 */
#include "JoinedSource.h"

#include "Decoder.h"
#include "Demuxer.h"
#include "EditFilters.h"
#include "EngineError.h"
#include "FilterChain.h"
#include "PicturePath.h"
#include "PipelineScheduler.h"
#include "StageQueue.h"
#include "SubtitleSource.h"
#include "TaskPlan.h"
#include "Timestamps.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace engine {
namespace {

// Marks a part's end as not yet known; runPart replaces it once the part has been read, at least
// when pictures are written.
constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();
constexpr int kSilenceChunk = 4096; // samples of one frame of silence

// Halves, rounds and doubles, so the result is the nearest even size and never below 2: 7.2 gives
// lround(3.6) = 4, times 2 = 8.
int even(double v) {
    return std::max(2, static_cast<int>(std::lround(v / 2)) * 2);
}

// An unset or invalid rational counts as 1.0, so a missing sample aspect is taken as square
// pixels.
double ratio(AVRational r) {
    return r.num > 0 && r.den > 0 ? av_q2d(r) : 1.0;
}

// The frame's pts must already be in `timeBase`; every caller restamps it just before this.
void send(StageQueue& queue, AVFrame* frame, AVRational timeBase) {
    PipelineScheduler::send(queue, StreamItem::frameOf(frame, timeBase));
}

// A new reference to the frame, kept after the original is sent on; an allocation failure throws
// like the other allocations in this file.
FramePtr cloned(const AVFrame* frame) {
    FramePtr copy(av_frame_clone(frame));
    if (!copy)
        throw std::bad_alloc();
    return copy;
}

} // namespace

void fitInside(int width, int height, AVRational sar, int areaWidth, int areaHeight,
               AVRational areaSar, int* fittedWidth, int* fittedHeight) {
    // The displayed aspect ratio, width times pixel shape over height: 1440x1080 with sar 4:3
    // shows as 1.778. The check below compares the two shapes as a width difference in area
    // pixels.
    const double shown = width * ratio(sar) / std::max(1, height);
    // Example: 640x480 square pixels (1.333) into a 1920x1080 square area (1.778) is narrower, so
    // it takes the full height 1080 and width even(1080 * 1.333) = 1440, leaving bars at the
    // sides.
    const double areaShown = areaWidth * ratio(areaSar) / std::max(1, areaHeight);
    // Within a pixel of the area's shape: the whole area, so that rounding gives no thin bars.
    if (std::abs(shown - areaShown) * areaHeight / ratio(areaSar) < 1.0) {
        *fittedWidth = areaWidth;
        *fittedHeight = areaHeight;
    } else if (shown > areaShown) {
        *fittedWidth = areaWidth;
        *fittedHeight = std::min(areaHeight, even(areaWidth * ratio(areaSar) / shown));
    } else {
        *fittedHeight = areaHeight;
        *fittedWidth = std::min(areaWidth, even(areaHeight * shown / ratio(areaSar)));
    }
}

// The sources come out in the order of JoinParts, so sources[i] describes part i; planJoinedTask
// rejects a list of any other size.
std::vector<PlanSource> joinedPlanSources(const TInputOptions& input, AVIOInterruptCB interrupt) {
    std::vector<PlanSource> sources;
    for (const TJoinPart& part : input.JoinParts) {
        // Opened from its start: the part's own start is checked against its whole length.
        TInputOptions whole = partInput(part);
        whole.TimeStart = -1;
        // Destroyed at the end of each iteration, so only one part's file is open at a time.
        const Demuxer demux(part.FileName, whole, interrupt);
        sources.push_back(planSourceOf(demux));
    }
    return sources;
}

// Only stores its arguments; no file is opened until run.
JoinedSource::JoinedSource(const TaskPlan& plan, AVIOInterruptCB interrupt, int decoderThreads,
                           int filterThreads, Log log)
    : plan_(plan), interrupt_(interrupt), decoderThreads_(decoderThreads),
      filterThreads_(filterThreads), log_(std::move(log)) {}

// Stored by value; must be set before run, since runPart reads picture_ when it plans each part.
void JoinedSource::setPicture(const JoinedPicture& picture, StageQueue* out) {
    picture_ = picture;
    pictureOut_ = out;
}

void JoinedSource::setSound(const JoinedSound& sound, StageQueue* out) {
    sound_ = sound;
    soundOut_ = out;
}

// The parts share framesSent_ and samplesSent_, so each part's timestamps go on from where the one
// before it ended. The end items go out only after the last part.
void JoinedSource::run() {
    for (size_t i = 0; i < plan_.parts.size(); ++i)
        runPart(i);
    if (pictureOut_)
        PipelineScheduler::send(*pictureOut_, StreamItem::endOf());
    if (soundOut_) {
        StreamItem end = StreamItem::endOf();
        // The total samples of the joined sound, which is also the timestamp just past its last
        // sample.
        end.endPts = samplesSent_;
        PipelineScheduler::send(*soundOut_, std::move(end));
    }
}

// One part: read, decoded and shaped in its own filters, its pictures and sound sent on with
// timestamps that go on from the parts before it, then filled up to its length.
void JoinedSource::runPart(size_t index) {
    const JoinedPart& part = plan_.parts[index];
    const TaskPlan& pp = part.plan;
    const QString& file = part.input.FileName;
    // pictureBase is one picture at the joined rate, so a picture's pts is simply its index:
    // 30000/1001 gives a base of 1001/30000.
    const double rate = av_q2d(picture_.frameRate);
    const AVRational pictureBase{picture_.frameRate.den, picture_.frameRate.num};
    const AVRational soundBase{1, sound_.sampleRate};

    // Where the part ends in each stream: whole pictures of its duration, and the sound as
    // long; for a part of unknown duration, where its picture (or its sound) ends.
    const int64_t framesStart = framesSent_;
    const int64_t samplesStart = samplesSent_;
    int64_t frameEnd = kNoLimit, sampleEnd = kNoLimit;
    if (pp.durationUs > 0) {
        if (pictureOut_) {
            // Example: at 25 fps a part of 2.01 s takes llround(50.25) = 50 frames. sampleEnd is
            // computed from the absolute frameEnd, not from samplesStart, so any rounding in
            // earlier parts is absorbed and sound ends exactly where the picture does.
            frameEnd = framesStart + partFrames(pp.durationUs, rate);
            sampleEnd = std::llround(frameEnd * static_cast<double>(sound_.sampleRate) / rate);
        } else {
            // Without pictures the sound end is just the duration in samples: 1.5 s at 44100 Hz
            // adds 66150.
            sampleEnd = samplesStart + av_rescale(pp.durationUs, sound_.sampleRate, AV_TIME_BASE);
        }
    }
    // The start second is counted from the pictures when any have been sent, otherwise from the
    // sound.
    log_(llInfo,
         QStringLiteral("合并第 %1 段：“%2”，从第 %3 秒起")
             .arg(index + 1)
             .arg(file)
             .arg(framesStart > 0 ? framesStart / rate : samplesStart / double(sound_.sampleRate),
                  0, 'f', 3));

    // Opened only when the part's turn comes; it closes when runPart returns.
    Demuxer demux(file, part.input, interrupt_);
    if (pp.lengthUs > 0)
        demux.readUntil(pp.lengthUs);
    // A stream is read only when its output queue exists and the part's plan has it; -1 leaves it
    // out, and useOnly keeps the demuxer to these two.
    const int videoIn = pictureOut_ && pp.video ? demux.bestVideoStream() : -1;
    const int audioIn = soundOut_ && pp.audio ? demux.bestAudioStream() : -1;
    demux.useOnly(videoIn, audioIn);

    FramePtr last; // the last picture sent: repeated where the part's picture ends early
    FramePtr black;
    // Restamps with the next joined index and keeps a clone as `last` for padding before the frame
    // itself is sent.
    auto sendPicture = [&](AVFrame* frame) {
        frame->pts = framesSent_++;
        last = cloned(frame);
        send(*pictureOut_, frame, pictureBase);
    };
    // Fresh frames of at most kSilenceChunk samples in the joined format and layout: 10000 samples
    // go out as 4096, 4096 and 1808. It does nothing when `until` is not past samplesSent_.
    auto sendSilence = [&](int64_t until) {
        while (samplesSent_ < until) {
            FramePtr f = makeFrame();
            if (!f)
                throw std::bad_alloc();
            f->format = sound_.format;
            f->sample_rate = sound_.sampleRate;
            if (av_channel_layout_from_string(&f->ch_layout, sound_.layout.constData()) < 0)
                throw EngineError(Stage::Filter, QStringLiteral("无法生成静音"), file);
            f->nb_samples =
                static_cast<int>(std::min<int64_t>(until - samplesSent_, kSilenceChunk));
            const int ret = av_frame_get_buffer(f.get(), 0);
            if (ret < 0)
                throw EngineError(Stage::Filter, QStringLiteral("内存不足"), file, ret);
            av_samples_set_silence(f->extended_data, 0, f->nb_samples, f->ch_layout.nb_channels,
                                   static_cast<AVSampleFormat>(f->format));
            f->pts = samplesSent_;
            samplesSent_ += f->nb_samples;
            send(*soundOut_, f.get(), soundBase);
        }
    };
    // Pictures up to `until` where the part has no more of its own: its last one again, or
    // black.
    auto fillPictures = [&](int64_t until) {
        // The black picture is built at most once per part and cloned for each use.
        while (framesSent_ < until) {
            if (!last) {
                if (!black) {
                    black = makeFrame();
                    if (!black)
                        throw std::bad_alloc();
                    black->width = picture_.width;
                    black->height = picture_.height;
                    black->format = picture_.format;
                    black->sample_aspect_ratio = picture_.sampleAspect;
                    int ret = av_frame_get_buffer(black.get(), 0);
                    if (ret < 0)
                        throw EngineError(Stage::Filter, QStringLiteral("内存不足"), file, ret);
                    const char* name = av_get_pix_fmt_name(picture_.format);
                    // yuvj formats are full range, so their black is filled with JPEG range and
                    // all others with limited range.
                    const bool full = name && std::strncmp(name, "yuvj", 4) == 0;
                    // av_image_fill_black takes ptrdiff_t line sizes while AVFrame holds int,
                    // hence the copy.
                    ptrdiff_t lines[4];
                    for (int i = 0; i < 4; ++i)
                        lines[i] = black->linesize[i];
                    ret = av_image_fill_black(black->data, lines, picture_.format,
                                              full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG,
                                              picture_.width, picture_.height);
                    if (ret < 0)
                        throw EngineError(Stage::Filter, QStringLiteral("无法生成黑色画面"), file,
                                          ret);
                }
                // A clone is sent so that `black` itself stays owned here for the next gap.
                FramePtr f = cloned(black.get());
                sendPicture(f.get());
                last.reset(); // black stays black, a picture of the part is not repeated
                continue;
            }
            // The last picture of the part is repeated, each time as a new reference.
            FramePtr f = cloned(last.get());
            sendPicture(f.get());
        }
    };
    // The moment of the joined picture stream that `samples` of sound reach, and back.
    auto framesAt = [&](int64_t samples) {
        // framesAt floors, so black pictures never run ahead of the sound, while samplesAt rounds:
        // at 48000 Hz and 25 fps, 1921 samples reach frame 1, and 2 frames reach 3840 samples.
        return static_cast<int64_t>(std::floor(samples * rate / sound_.sampleRate));
    };
    auto samplesAt = [&](int64_t frames) {
        return std::llround(frames * static_cast<double>(sound_.sampleRate) / rate);
    };

    // The picture.
    std::unique_ptr<Decoder> videoDecoder;
    // Owned here for the whole part; drawOnPicture may fill it.
    std::unique_ptr<SubtitleBurn> subtitles;
    std::unique_ptr<VideoFilterChain> videoFilter;
    AVRational videoBase{1, 1};
    // videoStep is one source frame in the stream's time base; videoNext is the end of the latest
    // picture pushed and stands in for a missing pts; videoEnd is the span's end in that base, or
    // unset.
    int64_t videoStep = 1, videoNext = AV_NOPTS_VALUE, videoEnd = AV_NOPTS_VALUE;
    if (videoIn >= 0) {
        AVStream* st = demux.stream(videoIn);
        videoBase = st->time_base;
        videoDecoder = std::make_unique<Decoder>(st, decoderThreads_, file);
        const AVCodecContext* dec = videoDecoder->context();
        int width = dec->width, height = dec->height;
        // The pixel shape comes from container and stream; an invalid guess is taken as square.
        AVRational sar = av_guess_sample_aspect_ratio(demux.context(), st, nullptr);
        if (sar.num <= 0 || sar.den <= 0)
            sar = AVRational{1, 1};
        VideoTarget target;
        // pictureFilters updates width, height and sar to the part's shape after its own edits,
        // and fitInside fits that shape into the frame.
        target.shapeFilters = pictureFilters(pp, &width, &height, &sar);
        target.width = picture_.width;
        target.height = picture_.height;
        target.format = picture_.format;
        target.sampleAspect = picture_.sampleAspect;
        target.frameRate = picture_.frameRate;
        const AVRational own = demux.guessedFrameRate(videoIn);
        // The part's own rate when the demuxer can guess one, else the joined rate.
        target.sourceFrameRate = own.num > 0 && own.den > 0 ? own : picture_.frameRate;
        // An area of 0 means the whole joined frame.
        fitInside(width, height, sar, picture_.areaWidth > 0 ? picture_.areaWidth : picture_.width,
                  picture_.areaHeight > 0 ? picture_.areaHeight : picture_.height,
                  picture_.sampleAspect, &target.pictureWidth, &target.pictureHeight);
        // The part's own colours into the whole's, its subtitles at its size in the frame.
        int64_t offsetUs = 0;
        const SubtitleSource source = subtitlesOf(pp, demux, part.input.TimeStart, &offsetUs);
        drawOnPicture(pp, target, source, offsetUs, &subtitles);
        videoFilter = std::make_unique<VideoFilterChain>(target, videoBase, filterThreads_, file);
        // Example: a 25 fps source in a 1/90000 base gives a step of 3600; at least 1.
        videoStep =
            std::max<int64_t>(1, av_rescale_q(1, av_inv_q(target.sourceFrameRate), videoBase));
        if (pp.lengthUs > 0)
            videoEnd = av_rescale_q(pp.lengthUs, ts::kMicroseconds, videoBase);
    }
    const bool silent = audioIn < 0;
    const auto filtered = [&](AVFrame* frame, AVRational) {
        // Once the part's share of pictures is reached, any further filtered pictures are dropped.
        if (framesSent_ >= frameEnd)
            return;
        sendPicture(frame);
        // A part without sound: silence as long as its pictures so far.
        if (silent && soundOut_)
            sendSilence(samplesAt(framesSent_));
    };
    const auto decodedPicture = [&](AVFrame* frame) {
        // Counts every decoded frame, including those later dropped as outside the span.
        decoded_.fetch_add(1, std::memory_order_relaxed);
        if (frame->pts == AV_NOPTS_VALUE)
            frame->pts = frame->best_effort_timestamp;
        // No timestamp at all: the end of the previous picture, or 0 for the first.
        if (frame->pts == AV_NOPTS_VALUE)
            frame->pts = videoNext == AV_NOPTS_VALUE ? 0 : videoNext;
        const int64_t duration = frame->pkt_duration > 0 ? frame->pkt_duration : videoStep;
        // Before the span (decoded only to reach it) or after it.
        if (pp.startUs > 0 && frame->pts + duration <= 0)
            return;
        // Frames at or past the span's end are decoded but not filtered.
        if (videoEnd != AV_NOPTS_VALUE && frame->pts >= videoEnd)
            return;
        // videoNext only grows, so a picture out of order never moves the end back.
        videoNext = std::max(videoNext == AV_NOPTS_VALUE ? 0 : videoNext, frame->pts + duration);
        videoFilter->push(frame, filtered);
    };

    // The sound.
    std::unique_ptr<Decoder> audioDecoder;
    std::unique_ptr<AudioFilterChain> audioFilter;
    int64_t audioNext = AV_NOPTS_VALUE;
    if (audioIn >= 0) {
        AVStream* st = demux.stream(audioIn);
        // Sound is decoded and filtered on one thread each.
        audioDecoder = std::make_unique<Decoder>(st, 1, file);
        AudioTarget target;
        target.sampleRate = sound_.sampleRate;
        target.format = sound_.format;
        target.layout = sound_.layout;
        // Only a trimmed part gets a filter that cuts its sound to its length.
        if (pp.trimmed())
            target.spanFilter = soundSpanFilter(pp.lengthUs);
        audioFilter = std::make_unique<AudioFilterChain>(target, st->time_base, 1, file);
    }
    const bool dark = videoIn < 0;
    const auto filteredSound = [&](AVFrame* frame, AVRational) {
        // With an unknown end, sampleEnd is kNoLimit and `left` never runs out.
        const int64_t left = sampleEnd - samplesSent_;
        if (left <= 0)
            return;
        if (frame->nb_samples > left)
            frame->nb_samples = static_cast<int>(left); // the rest of the buffer goes unread
        // The sound is restamped in joined samples, ignoring its own pts.
        frame->pts = samplesSent_;
        samplesSent_ += frame->nb_samples;
        send(*soundOut_, frame, soundBase);
        // A part without picture among pictured parts: black as long as its sound so far.
        if (dark && pictureOut_)
            fillPictures(std::min(frameEnd, framesAt(samplesSent_)));
    };
    const auto decodedSound = [&](AVFrame* frame) {
        decoded_.fetch_add(1, std::memory_order_relaxed);
        if (frame->pts == AV_NOPTS_VALUE)
            frame->pts = frame->best_effort_timestamp;
        // Durations are measured in the audio stream's own time base.
        const AVRational base = audioDecoder ? demux.stream(audioIn)->time_base : AVRational{1, 1};
        const int64_t duration =
            av_rescale_q(frame->nb_samples, AVRational{1, std::max(1, frame->sample_rate)}, base);
        if (frame->pts == AV_NOPTS_VALUE)
            frame->pts = audioNext == AV_NOPTS_VALUE ? 0 : audioNext;
        // As for pictures, frames that end before the span's start are dropped.
        if (pp.startUs > 0 && frame->pts + duration <= 0)
            return;
        audioNext = std::max(audioNext == AV_NOPTS_VALUE ? 0 : audioNext, frame->pts + duration);
        audioFilter->push(frame, filteredSound);
    };

    if (videoIn >= 0 || audioIn >= 0) {
        // One packet is reused for the whole part and unreferenced after each read.
        PacketPtr packet = makePacket();
        if (!packet)
            throw std::bad_alloc();
        while (demux.read(packet.get())) {
            if (packet->stream_index == videoIn)
                videoDecoder->decode(packet.get(), decodedPicture);
            else if (packet->stream_index == audioIn)
                audioDecoder->decode(packet.get(), decodedSound);
            av_packet_unref(packet.get());
        }
        if (videoDecoder) {
            // A null packet drains the decoder. The filter is finished only if some picture was
            // pushed, at the end of the last one but no later than the span's end.
            videoDecoder->decode(nullptr, decodedPicture);
            if (videoNext != AV_NOPTS_VALUE)
                videoFilter->finish(videoEnd != AV_NOPTS_VALUE ? std::min(videoNext, videoEnd)
                                                               : videoNext,
                                    filtered);
        }
        if (audioDecoder) {
            audioDecoder->decode(nullptr, decodedSound);
            // The sound filter is finished at the end of the latest sound frame pushed.
            audioFilter->finish(audioNext, filteredSound);
        }
    }

    // Filled up to the part's length: the picture by its last one (or black), the sound by
    // silence. A part of unknown length lasts as long as its picture, else its sound.
    if (pictureOut_) {
        // An unknown length ends at the later of the pictures sent and the point the sound
        // reached, and a part that sent no picture still takes one frame.
        if (frameEnd == kNoLimit)
            frameEnd = std::max(framesSent_ > framesStart ? framesSent_ : framesStart + 1,
                                soundOut_ ? framesAt(samplesSent_) : 0);
        fillPictures(frameEnd);
        // The sound end then follows the picture end, so both streams close the part together.
        if (sampleEnd == kNoLimit)
            sampleEnd = samplesAt(frameEnd);
    }
    // With sound but no pictures and an unknown length, sampleEnd stays kNoLimit and the part's
    // sound ends where it ends, unpadded.
    if (soundOut_ && sampleEnd != kNoLimit)
        sendSilence(sampleEnd);
}

} // namespace engine
