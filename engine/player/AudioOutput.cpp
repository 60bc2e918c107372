/*
 * Turns decoded audio frames into PCM in the sink's format and pushes it into a QAudioSink started
 * in push mode. open settles the format and starts the sink, and convert builds the resampler from
 * the first frame it sees, rebuilding it when a frame's rate, sample format or layout changes.
 * write feeds the sink's device in whole sample frames. suspended_ mirrors the sink's state so
 * that close and discard can resume it before stopping it. muted_ is kept even without a sink and
 * is applied when open succeeds.
 */
#include "AudioOutput.h"

#include <QAudioSink>
#include <QIODevice>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>

namespace engine::player {

namespace {

// Qt's sample formats are interleaved, so each maps to a packed FFmpeg format with a single plane.
// Any other Qt format gives NONE, and open refuses it.
AVSampleFormat avFormatOf(QAudioFormat::SampleFormat format) {
    switch (format) {
    case QAudioFormat::UInt8:
        return AV_SAMPLE_FMT_U8;
    case QAudioFormat::Int16:
        return AV_SAMPLE_FMT_S16;
    case QAudioFormat::Int32:
        return AV_SAMPLE_FMT_S32;
    case QAudioFormat::Float:
        return AV_SAMPLE_FMT_FLT;
    default:
        return AV_SAMPLE_FMT_NONE;
    }
}

// Sound kept in the sink: short, so that a seek or pause is heard at once.
constexpr int kBufferMs = 200;

} // namespace

AudioOutput::AudioOutput() = default;

AudioOutput::~AudioOutput() {
    close();
    av_channel_layout_uninit(&inLayout_);
}

bool AudioOutput::open(const QAudioDevice& device, const AVCodecContext* decoder) {
    close();
    if (device.isNull() || decoder->sample_rate <= 0)
        return false;
    QAudioFormat format;
    format.setSampleRate(decoder->sample_rate);
    // Mono stays mono and anything wider is downmixed to two channels, so 5.1 asks for stereo; a
    // decoder reporting 0 channels asks for one.
    format.setChannelCount(std::clamp(decoder->ch_layout.nb_channels, 1, 2));
    format.setSampleFormat(QAudioFormat::Int16);
    // The preferred format may differ in rate or channels as well; the resampler is built from
    // format_, so it converts to whatever was chosen here.
    if (!device.isFormatSupported(format))
        format = device.preferredFormat();
    if (!format.isValid() || avFormatOf(format.sampleFormat()) == AV_SAMPLE_FMT_NONE)
        return false;
    format_ = format;
    sink_ = std::make_unique<QAudioSink>(device, format);
    // bytesForDuration takes microseconds: at 48000 Hz, stereo Int16, 200 ms gives 48000 × 0.2 × 4
    // = 38400 bytes.
    sink_->setBufferSize(format.bytesForDuration(kBufferMs * 1000));
    io_ = sink_->start();
    if (!io_) {
        sink_.reset();
        return false;
    }
    suspended_ = false;
    // setMuted reaches the sink only on a change, so a mute set before open is applied here.
    if (muted_)
        sink_->setVolume(0.0);
    return true;
}

void AudioOutput::close() {
    // A suspended sink is resumed before it stops: stopping it suspended can hang.
    resume();
    if (sink_)
        sink_->stop();
    io_ = nullptr;
    sink_.reset();
    swr_.reset();
}

bool AudioOutput::configureResampler(const AVFrame* frame) {
    if (swr_ && frame->sample_rate == inRate_ && frame->format == inFormat_ &&
        av_channel_layout_compare(&frame->ch_layout, &inLayout_) == 0)
        return true;
    // A failure below leaves swr_ empty, so the next frame tries the rebuild again.
    swr_.reset();
    av_channel_layout_uninit(&inLayout_);
    av_channel_layout_copy(&inLayout_, &frame->ch_layout);
    inFormat_ = static_cast<AVSampleFormat>(frame->format);
    inRate_ = frame->sample_rate;
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, format_.channelCount());
    SwrContext* swr = nullptr;
    int r = swr_alloc_set_opts2(&swr, &outLayout, avFormatOf(format_.sampleFormat()),
                                format_.sampleRate(), &inLayout_, inFormat_, inRate_, 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    if (r < 0 || !swr)
        return false;
    swr_.reset(swr);
    if (swr_init(swr) < 0) {
        swr_.reset();
        return false;
    }
    return true;
}

QByteArray AudioOutput::convert(const AVFrame* frame, int64_t skipUs) {
    if (!active() || !configureResampler(frame))
        return {};
    // This is an upper bound covering the new samples plus whatever the resampler still holds from
    // earlier calls.
    const int capacity = swr_get_out_samples(swr_.get(), frame->nb_samples);
    if (capacity <= 0)
        return {};
    const int bytesPerFrame = format_.bytesPerFrame();
    // swresample converts whole blocks within the count it is given; the padding costs little
    // and keeps a vectorised path that writes a block more than it needs inside our memory.
    QByteArray pcm(capacity * bytesPerFrame + AV_INPUT_BUFFER_PADDING_SIZE, Qt::Uninitialized);
    // A packed output format has one plane, so one pointer is enough.
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pcm.data())};
    const int got =
        swr_convert(swr_.get(), out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                    frame->nb_samples);
    if (got <= 0)
        return {};
    pcm.truncate(got * bytesPerFrame);
    if (skipUs > 0) {
        // The skip is rounded down to whole sample frames and capped at what was produced. For
        // example, 10000 µs at 48000 Hz stereo Int16 gives 1920 bytes, which is 480 frames; a skip
        // longer than the block empties it.
        const qint64 skip = std::min<qint64>(format_.bytesForDuration(skipUs), pcm.size());
        pcm.remove(0, static_cast<int>(skip - skip % bytesPerFrame));
    }
    return pcm;
}

qint64 AudioOutput::write(const char* data, qint64 size) {
    if (!active())
        return -1;
    // Returning -1 makes the caller treat the sink as failed; the output is already closed by
    // then.
    if (sink_->error() == QAudio::FatalError || sink_->error() == QAudio::OpenError) {
        close();
        return -1;
    }
    const qint64 room = std::min<qint64>(sink_->bytesFree(), size);
    if (room <= 0)
        return 0;
    // The write is cut to whole frames: with 1001 bytes free and 4 bytes per frame, 1000 bytes are
    // written. Less than one frame of room writes nothing.
    const qint64 written = io_->write(data, room - room % format_.bytesPerFrame());
    if (written < 0) {
        close();
        return -1;
    }
    return written;
}

int64_t AudioOutput::bufferedUs() const {
    if (!active())
        return 0;
    // This is the bytes still queued in the sink, clamped at zero.
    return bytesToUs(std::max<qint64>(0, sink_->bufferSize() - sink_->bytesFree()));
}

int64_t AudioOutput::capacityUs() const {
    return active() ? bytesToUs(sink_->bufferSize()) : 0;
}

int64_t AudioOutput::bytesToUs(qint64 bytes) const {
    return format_.durationForBytes(bytes);
}

void AudioOutput::suspend() {
    if (active() && !suspended_) {
        sink_->suspend();
        suspended_ = true;
    }
}

void AudioOutput::resume() {
    if (active() && suspended_) {
        sink_->resume();
        suspended_ = false;
    }
}

void AudioOutput::discard() {
    if (!active())
        return;
    // A stopped sink forgets what it held; starting it again gives a fresh device to write to.
    const bool wasSuspended = suspended_;
    resume();
    sink_->stop();
    io_ = sink_->start();
    if (!io_) {
        close();
        return;
    }
    // A seek while paused keeps the fresh sink suspended.
    if (wasSuspended)
        suspend();
}

void AudioOutput::setMuted(bool muted) {
    // muted_ is stored even without a sink, so a later open applies it.
    if (sink_ && muted != muted_)
        sink_->setVolume(muted ? 0.0 : 1.0);
    muted_ = muted;
}

} // namespace engine::player
