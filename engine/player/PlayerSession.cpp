#include "PlayerSession.h"

#include "AudioOutput.h"
#include "Decoder.h"
#include "Demuxer.h"
#include "EditFilters.h"
#include "EngineError.h"
#include "MediaInfoText.h"
#include "PreviewScaler.h"

#include <QCoreApplication>
#include <QEventLoop>

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <utility>

namespace engine::player {

namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Reading stops while this much is queued, or while every stream has enough packets.
constexpr int64_t kQueueBytesLimit = 16 * 1024 * 1024;
constexpr int kEnoughPackets = 60;
// How often a waiting thread looks at the clock again when nobody wakes it.
constexpr auto kPoll = 20ms;
// Sound packets that decode to nothing before the clock is started anyway, so that a broken
// sound stream cannot hold the picture.
constexpr int kSoundPacketsBeforeLanding = 50;
// How far the clock may drift from what is heard before it is set to it.
constexpr int64_t kSoundDriftUs = 40000;
// A sink that takes nothing for this long is given up (a sink waking from idle may hold its
// first block for a second or two).
constexpr auto kSinkStall = 3s;

int64_t frameDurationTs(const AVFrame* frame) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
    return frame->duration;
#else
    return frame->pkt_duration;
#endif
}

} // namespace

PlayerSession::PlayerSession(QString fileName, QAudioDevice output, SessionEvents events)
    : m_fileName(std::move(fileName)), m_device(std::move(output)), m_events(std::move(events)) {}

PlayerSession::~PlayerSession() {
    abort();
    join();
}

// ---- control (user-interface thread) ------------------------------------------------------

bool PlayerSession::open(std::chrono::milliseconds limit) {
    m_openDeadline = SteadyClock::now() + limit;
    m_demuxThread = std::thread([this] { demuxMain(); });
    std::unique_lock lock(m_mutex);
    // The interrupt callback ends every read at the deadline; the extra second covers a call
    // that does not read (and so never asks the callback).
    const bool answered = m_changed.wait_until(
        lock, m_openDeadline + 1s, [this] { return m_openState != OpenState::Opening; });
    if (!answered) {
        m_openState = OpenState::Failed;
        m_error = QStringLiteral("打开文件“%1”超时").arg(m_fileName);
        lock.unlock();
        abort();
        return false;
    }
    return m_openState == OpenState::Opened;
}

void PlayerSession::start(bool paused, bool muted) {
    m_muted.store(muted);
    {
        std::lock_guard lock(m_mutex);
        m_paused = paused;
        m_started = true;
    }
    if (m_info.hasVideo)
        m_videoThread = std::thread([this] { videoMain(); });
    if (m_info.hasAudio) {
        m_audioThread = std::thread([this] { audioMain(); });
    }
    m_changed.notify_all();
}

bool PlayerSession::waitLanded(int serial, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    auto landed = [&] {
        return (!m_info.hasVideo || m_videoLanded == serial) &&
               (!m_info.hasAudio || m_audioLanded == serial);
    };
    m_changed.wait_for(lock, limit,
                       [&] { return m_abort.load() || m_serial != serial || landed(); });
    return landed();
}

void PlayerSession::setPaused(bool paused) {
    {
        std::lock_guard lock(m_mutex);
        m_paused = paused;
        if (paused)
            m_clock.freeze();
        else if (m_clockLanded && m_endedSerial != m_serial)
            m_clock.run();
    }
    m_changed.notify_all();
}

int PlayerSession::seek(int64_t targetUs, bool exact) {
    int serial = 0;
    {
        std::lock_guard lock(m_mutex);
        serial = ++m_serial;
        m_seekPending = true;
        m_seekTargetUs = targetUs;
        m_seekExact = exact;
        m_clock.set(targetUs, false);
        m_clockLanded = false;
        m_stepPending = false;
    }
    m_changed.notify_all();
    return serial;
}

int PlayerSession::serial() const {
    std::lock_guard lock(m_mutex);
    return m_serial;
}

void PlayerSession::step() {
    {
        std::lock_guard lock(m_mutex);
        m_stepPending = true;
    }
    m_changed.notify_all();
}

bool PlayerSession::atEnd() const {
    std::lock_guard lock(m_mutex);
    return m_endedSerial == m_serial;
}

int64_t PlayerSession::position() const {
    std::lock_guard lock(m_mutex);
    return m_clock.now();
}

QImage PlayerSession::picture() const {
    std::lock_guard lock(m_mutex);
    return m_picture;
}

void PlayerSession::abort() {
    {
        std::lock_guard lock(m_mutex);
        m_abort.store(true);
    }
    m_changed.notify_all();
    m_videoQueue.abort();
    m_audioQueue.abort();
}

void PlayerSession::join() {
    if (m_demuxThread.joinable())
        m_demuxThread.join();
    if (m_videoThread.joinable())
        m_videoThread.join();
    if (m_audioThread.joinable())
        m_audioThread.join();
}

// ---- demuxing thread -----------------------------------------------------------------------

int PlayerSession::interruptCallback(void* opaque) {
    return static_cast<const PlayerSession*>(opaque)->interrupted() ? 1 : 0;
}

bool PlayerSession::interrupted() const {
    if (m_abort.load())
        return true;
    return m_opening.load() && SteadyClock::now() > m_openDeadline;
}

void PlayerSession::demuxMain() {
    const bool ok = openInput();
    m_opening.store(false);
    {
        std::unique_lock lock(m_mutex);
        if (m_openState == OpenState::Opening)
            m_openState = ok ? OpenState::Opened : OpenState::Failed;
        const bool opened = m_openState == OpenState::Opened;
        lock.unlock();
        m_changed.notify_all();
        if (!opened)
            return;
        lock.lock();
        m_changed.wait(lock, [this] { return m_started || m_abort.load(); });
        if (m_abort.load())
            return;
    }
    readLoop();
}

bool PlayerSession::fail(const QString& message) {
    std::lock_guard lock(m_mutex);
    if (m_openState == OpenState::Opening)
        m_error = message;
    return false;
}

bool PlayerSession::openInput() {
    const QString timeout = QStringLiteral("打开文件“%1”超时").arg(m_fileName);
    try {
        m_demux = std::make_unique<Demuxer>(
            m_fileName, TInputOptions{}, AVIOInterruptCB{&PlayerSession::interruptCallback, this});
    } catch (const TaskStopped&) {
        return fail(timeout);
    } catch (const EngineError& e) {
        return fail(e.message());
    }
    // The streams a conversion of this file would convert.
    const int video = m_demux->bestVideoStream();
    const int audio = m_demux->bestAudioStream();
    if (video < 0 && audio < 0)
        return fail(QStringLiteral("文件“%1”中没有可以播放的视频或音频").arg(m_fileName));

    // Two decoding threads at most for the picture: the machine also converts while it previews.
    QString videoError, audioError;
    if (video >= 0 && (m_videoDecoder = openDecoder(video, 2, &videoError)))
        m_videoIndex = video;
    if (audio >= 0 && (m_audioDecoder = openDecoder(audio, 1, &audioError)))
        m_audioIndex = audio;
    if (m_videoIndex < 0 && m_audioIndex < 0)
        return fail(videoError.isEmpty() ? audioError : videoError);
    m_demux->useOnly(m_videoIndex, m_audioIndex);

    AVFormatContext* input = m_demux->context();
    MediaInfo info;
    info.durationUs = std::max<int64_t>(0, m_demux->durationUs());
    for (int index : {m_videoIndex, m_audioIndex}) {
        if (index >= 0 && info.durationUs == 0 && input->streams[index]->duration > 0)
            info.durationUs = av_rescale_q(input->streams[index]->duration,
                                           input->streams[index]->time_base, AV_TIME_BASE_Q);
    }
    if (m_videoIndex >= 0) {
        AVStream* st = input->streams[m_videoIndex];
        info.hasVideo = true;
        info.width = m_videoDecoder->context()->width;
        info.height = m_videoDecoder->context()->height;
        const AVRational sar = av_guess_sample_aspect_ratio(input, st, nullptr);
        if (info.height > 0)
            info.displayAspect =
                double(info.width) / info.height * (sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0);
        // Shown upright, as the stream's display rotation asks (the pictures are turned too).
        if (sourceOrientation(st).swapsSides()) {
            std::swap(info.width, info.height);
            if (info.displayAspect > 0)
                info.displayAspect = 1.0 / info.displayAspect;
        }
        m_videoTimeBase = st->time_base;
        m_videoFrameRate = m_demux->guessedFrameRate(m_videoIndex);
    }
    if (m_audioIndex >= 0) {
        info.hasAudio = true;
        m_audioTimeBase = input->streams[m_audioIndex]->time_base;
    }
    info.infoText = mediaInfoText(input, m_fileName);
    if (!videoError.isEmpty())
        info.infoText += QStringLiteral("\n视频无法播放：") + videoError;
    if (!audioError.isEmpty())
        info.infoText += QStringLiteral("\n音频无法播放：") + audioError;
    m_info = info;
    return true;
}

std::unique_ptr<Decoder> PlayerSession::openDecoder(int streamIndex, int threads, QString* error) {
    try {
        return std::make_unique<Decoder>(m_demux->stream(streamIndex), threads, m_fileName);
    } catch (const EngineError& e) {
        *error = e.message();
        return {};
    }
}

bool PlayerSession::queuesFull() const {
    if (m_videoQueue.byteCount() + m_audioQueue.byteCount() > kQueueBytesLimit)
        return true;
    const bool videoEnough = !m_info.hasVideo || m_videoQueue.packetCount() >= kEnoughPackets;
    const bool audioEnough = !m_info.hasAudio || m_audioQueue.packetCount() >= kEnoughPackets;
    return videoEnough && audioEnough;
}

void PlayerSession::carryOutSeek(int serial, int64_t targetUs, bool exact, bool moveInput) {
    if (moveInput) {
        // Land on the keyframe at or before the target; the decoders go forward from there.
        // When the file cannot seek at all, reading goes on where it is, and the decoders
        // still land on the first frame they get.
        AVFormatContext* input = m_demux->context();
        const int64_t ts = targetUs + m_demux->startOffsetUs();
        if (avformat_seek_file(input, -1, INT64_MIN, ts, ts, 0) < 0)
            av_seek_frame(input, -1, ts, AVSEEK_FLAG_BACKWARD);
    }
    auto flush = [&] {
        QueueItem item;
        item.kind = QueueItem::Flush;
        item.serial = serial;
        item.targetUs = targetUs;
        item.exact = exact;
        return item;
    };
    if (m_info.hasVideo) {
        m_videoQueue.clear();
        m_videoQueue.push(flush());
    }
    if (m_info.hasAudio) {
        m_audioQueue.clear();
        m_audioQueue.push(flush());
    }
}

void PlayerSession::readLoop() {
    PacketPtr packet = makePacket();
    bool atEof = false;
    int serial = 0;
    while (!m_abort.load()) {
        bool pending = false;
        int seekSerial = 0;
        int64_t target = 0;
        bool exact = true;
        {
            std::unique_lock lock(m_mutex);
            if (!m_seekPending) {
                // Sleeps until a seek, an abort, or (for full queues) a decoding thread took a
                // packet; nothing else can change what this thread has to do.
                if (atEof) {
                    m_changed.wait(lock, [this] { return m_seekPending || m_abort.load(); });
                    continue;
                }
                if (queuesFull()) {
                    m_changed.wait(
                        lock, [this] { return m_seekPending || m_abort.load() || !queuesFull(); });
                    continue;
                }
            } else {
                pending = true;
                seekSerial = m_serial;
                target = m_seekTargetUs;
                exact = m_seekExact;
                m_seekPending = false;
            }
        }
        if (pending) {
            // The first landing (serial 0) reads from where the file starts.
            carryOutSeek(seekSerial, target, exact, seekSerial != 0);
            serial = seekSerial;
            atEof = false;
            continue;
        }
        bool got = false;
        try {
            got = m_demux->read(packet.get());
        } catch (const TaskStopped&) {
            break; // aborted
        }
        if (!got) {
            if (m_abort.load())
                break;
            // The end of the file, or a read error (a truncated or damaged file): what was
            // read plays out.
            QueueItem end;
            end.kind = QueueItem::End;
            end.serial = serial;
            if (m_info.hasVideo)
                m_videoQueue.push(QueueItem{end.kind, serial, {}, 0, true});
            if (m_info.hasAudio)
                m_audioQueue.push(std::move(end));
            atEof = true;
            continue;
        }
        PacketQueue* queue = packet->stream_index == m_videoIndex ? &m_videoQueue : &m_audioQueue;
        QueueItem item;
        item.serial = serial;
        item.packet = makePacket();
        av_packet_move_ref(item.packet.get(), packet.get());
        queue->push(std::move(item));
    }
}

// ---- shared by the decoding threads -------------------------------------------------------

void PlayerSession::queueDrained() {
    // Taking the lock orders this after the demuxing thread's look at the queues, so the
    // notification cannot fall between its look and its wait.
    { std::lock_guard lock(m_mutex); }
    m_changed.notify_all();
}

int64_t PlayerSession::toUs(int64_t ts, AVRational timeBase) const {
    // The demuxer has already moved the file's start to zero.
    return av_rescale_q(ts, timeBase, AV_TIME_BASE_Q);
}

bool PlayerSession::isCurrent(int serial) const {
    std::lock_guard lock(m_mutex);
    return serial == m_serial && !m_abort.load();
}

bool PlayerSession::waitUntilDue(int64_t positionUs, int serial, bool mayStep) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_abort.load() || m_serial != serial)
            return false;
        if (m_paused) {
            if (mayStep && m_stepPending) {
                m_stepPending = false;
                m_clock.set(positionUs, false);
                return true;
            }
            m_changed.wait(lock);
            continue;
        }
        const auto left = m_clock.until(positionUs);
        if (left.count() <= 0)
            return true;
        m_changed.wait_for(lock, std::min<std::chrono::microseconds>(left, kPoll));
    }
}

void PlayerSession::land(Stream stream, int serial, int64_t positionUs, bool ownsClock) {
    bool all = false;
    int64_t position = 0;
    {
        std::lock_guard lock(m_mutex);
        if (serial != m_serial)
            return;
        if (ownsClock) {
            m_clock.set(positionUs, !m_paused);
            m_clockLanded = true;
        }
        (stream == VideoStream ? m_videoLanded : m_audioLanded) = serial;
        if (stream == VideoStream)
            m_videoLandedUs = positionUs;
        all = (!m_info.hasVideo || m_videoLanded == serial) &&
              (!m_info.hasAudio || m_audioLanded == serial);
        position = m_clock.now();
    }
    m_changed.notify_all();
    if (all && m_events.landed)
        m_events.landed(serial, position);
}

void PlayerSession::streamDone(Stream stream, int serial) {
    bool ended = false;
    {
        std::lock_guard lock(m_mutex);
        if (serial != m_serial)
            return;
        (stream == VideoStream ? m_videoDone : m_audioDone) = serial;
        if ((!m_info.hasVideo || m_videoDone == serial) &&
            (!m_info.hasAudio || m_audioDone == serial) && m_endedSerial != serial) {
            m_endedSerial = serial;
            m_clock.freeze();
            ended = true;
        }
    }
    m_changed.notify_all();
    if (ended && m_events.ended)
        m_events.ended(serial);
}

// ---- video thread --------------------------------------------------------------------------

void PlayerSession::showPicture(const QImage& picture) {
    if (picture.isNull())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_picture = picture;
    }
    if (!m_pictureNotice.exchange(true) && m_events.pictureChanged)
        m_events.pictureChanged();
}

void PlayerSession::videoMain() {
    AVCodecContext* decoder = m_videoDecoder->context();
    FramePtr frame = makeFrame();
    FramePtr before = makeFrame(); // the last frame before an exact target, for a target at
                                   // or past the end
    PreviewScaler scaler = PreviewScaler::ownSize();
    scaler.setOrientation(sourceOrientation(m_demux->stream(m_videoIndex)));
    const bool ownsClock = !m_info.hasAudio;
    const int64_t nominalUs = m_videoFrameRate.num > 0 && m_videoFrameRate.den > 0
                                  ? av_rescale(1000000, m_videoFrameRate.den, m_videoFrameRate.num)
                                  : 40000;
    int serial = -1;
    int64_t target = 0;
    bool exact = true;
    bool landed = true;
    bool haveBefore = false;
    int64_t lastPts = AV_NOPTS_VALUE;
    int64_t lastEnd = 0;
    auto lastShown = SteadyClock::now();

    auto landOn = [&](const AVFrame* f, int64_t positionUs) {
        if (f)
            showPicture(scaler.toImage(f));
        land(VideoStream, serial, positionUs, ownsClock);
        landed = true;
        lastShown = SteadyClock::now();
    };

    while (std::optional<QueueItem> item = m_videoQueue.pop()) {
        queueDrained();
        if (!isCurrent(item->serial))
            continue;
        if (item->kind == QueueItem::Flush) {
            avcodec_flush_buffers(decoder);
            serial = item->serial;
            target = item->targetUs;
            exact = item->exact;
            landed = false;
            haveBefore = false;
            av_frame_unref(before.get());
            lastPts = AV_NOPTS_VALUE;
            lastEnd = target;
            continue;
        }
        if (item->serial != serial)
            continue;
        // A packet the decoder refuses (damaged data) is passed over.
        avcodec_send_packet(decoder, item->kind == QueueItem::End ? nullptr : item->packet.get());
        for (;;) {
            const int r = avcodec_receive_frame(decoder, frame.get());
            if (r == AVERROR(EAGAIN))
                break;
            if (r == AVERROR_EOF) {
                if (!landed)
                    landOn(haveBefore ? before.get() : nullptr, target);
                // The last picture stays for its duration before the stream counts as done.
                if (waitUntilDue(lastEnd, serial, false))
                    streamDone(VideoStream, serial);
                break;
            }
            if (r < 0)
                break;
            const int64_t ts = frame->best_effort_timestamp;
            const int64_t durationTs = frameDurationTs(frame.get());
            const int64_t duration = durationTs > 0
                                         ? av_rescale_q(durationTs, m_videoTimeBase, AV_TIME_BASE_Q)
                                         : nominalUs;
            const int64_t pts = ts != AV_NOPTS_VALUE        ? toUs(ts, m_videoTimeBase)
                                : lastPts != AV_NOPTS_VALUE ? lastPts + duration
                                                            : target;
            lastPts = pts;
            if (!landed) {
                if (exact && pts + duration <= target) {
                    // Before the target: decoded only to reach it.
                    av_frame_unref(before.get());
                    av_frame_move_ref(before.get(), frame.get());
                    haveBefore = true;
                    continue;
                }
                landOn(frame.get(), exact ? std::max(target, pts) : pts);
                lastEnd = pts + duration;
                av_frame_unref(frame.get());
                continue;
            }
            if (!waitUntilDue(pts, serial, true)) {
                av_frame_unref(frame.get());
                break; // a seek or abort: what is left in the decoder is of the old position
            }
            // Behind the clock (a slow machine): skip pictures, but show one now and then.
            const int64_t late = position() - pts;
            if (late <= std::max<int64_t>(2 * duration, 80000) ||
                SteadyClock::now() - lastShown > 300ms) {
                showPicture(scaler.toImage(frame.get()));
                lastShown = SteadyClock::now();
            }
            lastEnd = pts + duration;
            av_frame_unref(frame.get());
        }
    }
}

// ---- audio thread --------------------------------------------------------------------------

void PlayerSession::pumpEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void PlayerSession::applyPause(AudioOutput& out) {
    bool paused = false;
    {
        std::lock_guard lock(m_mutex);
        paused = m_paused;
    }
    if (paused)
        out.suspend();
    else
        out.resume();
    out.setMuted(m_muted.load());
}

void PlayerSession::releaseClock(int serial) {
    {
        std::lock_guard lock(m_mutex);
        if (serial == m_serial && !m_paused && m_clockLanded)
            m_clock.run();
    }
    m_changed.notify_all();
}

std::optional<int64_t> PlayerSession::videoLanding(int serial) {
    for (;;) {
        pumpEvents();
        std::unique_lock lock(m_mutex);
        if (m_abort.load() || m_serial != serial)
            return std::nullopt;
        if (m_videoLanded == serial)
            return m_videoLandedUs;
        m_changed.wait_for(lock, kPoll);
    }
}

void PlayerSession::followSound(AudioOutput& out, int serial, const WrittenSound& written) {
    if (!out.active())
        return;
    const int64_t heard = written.originUs + out.bytesToUs(written.bytes) - out.bufferedUs();
    {
        std::lock_guard lock(m_mutex);
        // Once the sound has played out the clock runs on by itself for the rest of the video.
        if (serial != m_serial || m_paused || !m_clockLanded || m_audioLanded != serial ||
            m_audioDone == serial || m_endedSerial == serial)
            return;
        // The clock never goes back: when it ran ahead of the sound (the sink starts late, or
        // took less than it said) it waits for the sound to catch up.
        const int64_t ahead = m_clock.now() - heard;
        if (m_clock.running()) {
            if (std::abs(ahead) <= kSoundDriftUs)
                return;
            if (ahead > 0)
                m_clock.freeze();
            else
                m_clock.set(heard, true);
        } else {
            if (ahead > 0)
                return;
            m_clock.set(heard, true);
        }
    }
    m_changed.notify_all();
}

bool PlayerSession::writeSound(AudioOutput& out, const QByteArray& pcm, int serial,
                               WrittenSound& written) {
    qint64 offset = 0;
    auto lastProgress = SteadyClock::now();
    while (offset < pcm.size()) {
        pumpEvents();
        {
            std::unique_lock lock(m_mutex);
            if (m_abort.load() || m_serial != serial)
                return false;
            if (m_paused) {
                lock.unlock();
                out.suspend();
                lock.lock();
                m_changed.wait(lock,
                               [&] { return m_abort.load() || m_serial != serial || !m_paused; });
                lastProgress = SteadyClock::now();
                continue;
            }
        }
        applyPause(out);
        const qint64 n = out.write(pcm.constData() + offset, pcm.size() - offset);
        if (n < 0) {
            releaseClock(serial); // the sink failed: the rest plays silently by the clock
            return true;
        }
        if (n > 0) {
            offset += n;
            written.bytes += n;
            lastProgress = SteadyClock::now();
        }
        followSound(out, serial, written);
        if (n == 0) {
            if (SteadyClock::now() - lastProgress > kSinkStall) {
                out.close();
                releaseClock(serial);
                return true;
            }
            std::unique_lock lock(m_mutex);
            m_changed.wait_for(lock, 5ms);
        }
    }
    return true;
}

bool PlayerSession::waitSoundUntil(AudioOutput& out, int64_t positionUs, int serial,
                                   const WrittenSound& written) {
    for (;;) {
        pumpEvents();
        applyPause(out);
        followSound(out, serial, written);
        std::unique_lock lock(m_mutex);
        if (m_abort.load() || m_serial != serial)
            return false;
        if (m_paused) {
            // Nothing to follow while the sound stands: sleep until play, seek or abort.
            m_changed.wait(lock, [&] { return m_abort.load() || m_serial != serial || !m_paused; });
            continue;
        }
        if (m_clock.until(positionUs).count() <= 0)
            return true;
        m_changed.wait_for(lock, 10ms);
    }
}

void PlayerSession::audioMain() {
    // Gives this thread an event dispatcher: the sink starts timers and receives queued
    // notifications here, delivered by pumpEvents().
    QEventLoop dispatcher;
    AVCodecContext* decoder = m_audioDecoder->context();
    AudioOutput out;
    out.setMuted(m_muted.load());
    // No device, or one that will not start: the sound is decoded and timed but not heard.
    // The device is opened when playing first starts, not for a file that is only looked at.
    bool sinkTried = false;
    FramePtr frame = makeFrame();
    int serial = -1;
    int64_t target = 0;
    bool exact = true;
    bool landed = true;
    int packetsBeforeLanding = 0;
    int64_t lastEnd = 0;
    WrittenSound written;

    auto landAt = [&](int64_t positionUs) {
        land(AudioStream, serial, positionUs, true);
        landed = true;
        written = WrittenSound{positionUs, 0};
    };

    while (!m_abort.load()) {
        pumpEvents();
        if (!sinkTried) {
            std::unique_lock lock(m_mutex);
            if (!m_paused) {
                lock.unlock();
                sinkTried = true;
                out.open(m_device, decoder);
            }
        }
        applyPause(out);
        if (landed) {
            // Landed and paused: nothing to do until play, a seek (which brings a new serial)
            // or abort.
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_abort.load() || m_serial != serial || !m_paused; });
        }
        std::optional<QueueItem> item = m_audioQueue.tryPop(10);
        if (!item) {
            followSound(out, serial, written);
            continue;
        }
        queueDrained();
        if (!isCurrent(item->serial))
            continue;
        if (item->kind == QueueItem::Flush) {
            avcodec_flush_buffers(decoder);
            if (item->serial != 0)
                out.discard();
            serial = item->serial;
            target = item->targetUs;
            exact = item->exact;
            landed = false;
            packetsBeforeLanding = 0;
            lastEnd = target;
            continue;
        }
        if (item->serial != serial)
            continue;
        const bool end = item->kind == QueueItem::End;
        avcodec_send_packet(decoder, end ? nullptr : item->packet.get());
        if (!landed && !end && ++packetsBeforeLanding > kSoundPacketsBeforeLanding)
            landAt(target);
        for (;;) {
            const int r = avcodec_receive_frame(decoder, frame.get());
            if (r == AVERROR(EAGAIN))
                break;
            if (r == AVERROR_EOF) {
                if (!landed)
                    landAt(target);
                const int64_t endUs =
                    out.active() ? written.originUs + out.bytesToUs(written.bytes) : lastEnd;
                if (waitSoundUntil(out, endUs, serial, written))
                    streamDone(AudioStream, serial);
                break;
            }
            if (r < 0)
                break;
            const int rate = frame->sample_rate > 0 ? frame->sample_rate : decoder->sample_rate;
            const int64_t duration = rate > 0 ? av_rescale(frame->nb_samples, 1000000, rate) : 0;
            const int64_t ts = frame->best_effort_timestamp;
            const int64_t pts = ts != AV_NOPTS_VALUE ? toUs(ts, m_audioTimeBase) : lastEnd;
            int64_t skipUs = 0;
            if (!landed && !exact && m_info.hasVideo) {
                // A keyframe landing puts the picture ahead of the target: the sound starts
                // where the picture does.
                const std::optional<int64_t> picture = videoLanding(serial);
                if (!picture) {
                    av_frame_unref(frame.get());
                    break;
                }
                target = *picture;
                exact = true;
            }
            if (!landed) {
                if (exact && pts + duration <= target) {
                    av_frame_unref(frame.get());
                    continue;
                }
                skipUs = exact ? std::max<int64_t>(0, target - pts) : 0;
                landAt(pts + skipUs);
            }
            bool goOn = true;
            if (out.active())
                goOn = writeSound(out, out.convert(frame.get(), skipUs), serial, written);
            else
                goOn = waitSoundUntil(out, pts, serial, written);
            av_frame_unref(frame.get());
            if (!goOn)
                break;
            lastEnd = pts + duration;
        }
    }
    out.close();
}

} // namespace engine::player
