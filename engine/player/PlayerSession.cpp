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
#include <QFileInfo>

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
// Sound packets that decode to nothing before the clock is started anyway, so that a broken
// sound stream cannot hold the picture.
constexpr int kSoundPacketsBeforeLanding = 50;
// How far the clock may drift from what is heard before it is set to it.
constexpr int64_t kSoundDriftUs = 40000;
// A sink that takes nothing for this long is given up (a sink waking from idle may hold its
// first block for a second or two).
constexpr auto kSinkStall = 3s;
// A full sink takes more sound in steps of about a period; a thread that waits for room sleeps
// at least this long, so that it finds some when it wakes.
constexpr int64_t kSinkStepUs = 20000;
// Added to the moments when the sound is looked at again, so that the look falls just past
// the limit it checks rather than on it.
constexpr int64_t kLookMarginUs = 1000;

int64_t frameDurationTs(const AVFrame* frame) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
    return frame->duration;
#else
    return frame->pkt_duration;
#endif
}

} // namespace

PlayerSession::PlayerSession(QString fileName, QAudioDevice output, SessionEvents events)
    : fileName_(std::move(fileName)), device_(std::move(output)), events_(std::move(events)) {}

PlayerSession::~PlayerSession() {
    abort();
    join();
}

// ---- control (user-interface thread) ------------------------------------------------------

void PlayerSession::launch(std::thread& thread, void (PlayerSession::*main)()) {
    liveThreads_.fetch_add(1);
    thread = std::thread([this, main] {
        (this->*main)();
        // Copied first: once the count is down, the session may be destroyed at any moment.
        const std::function<void()> finished = events_.finished;
        if (liveThreads_.fetch_sub(1) == 1 && finished)
            finished();
    });
}

void PlayerSession::beginOpen(std::chrono::milliseconds limit) {
    openDeadline_ = SteadyClock::now() + limit;
    launch(demuxThread_, &PlayerSession::demuxMain);
}

PlayerSession::OpenState PlayerSession::openState() const {
    std::lock_guard lock(mutex_);
    return openState_;
}

QString PlayerSession::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void PlayerSession::start(bool paused, bool muted) {
    muted_.store(muted);
    {
        std::lock_guard lock(mutex_);
        paused_ = paused;
    }
    if (info_.hasVideo)
        launch(videoThread_, &PlayerSession::videoMain);
    if (info_.hasAudio)
        launch(audioThread_, &PlayerSession::audioMain);
    {
        std::lock_guard lock(mutex_);
        started_ = true;
    }
    readerWake_.notify_all();
}

bool PlayerSession::waitLanded(int serial, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    auto landed = [&] {
        return (!info_.hasVideo || videoLanded_ == serial) &&
               (!info_.hasAudio || audioLanded_ == serial);
    };
    changed_.wait_for(lock, limit, [&] { return abort_.load() || serial_ != serial || landed(); });
    return landed();
}

void PlayerSession::setPaused(bool paused) {
    {
        std::lock_guard lock(mutex_);
        paused_ = paused;
        if (paused)
            clock_.freeze();
        else if (clockLanded_ && endedSerial_ != serial_)
            clock_.run();
    }
    changed_.notify_all();
    audioQueue_.wake(); // to suspend or resume the sink, also while it waits for packets
}

void PlayerSession::setMuted(bool muted) {
    muted_.store(muted);
    audioQueue_.wake();
}

int PlayerSession::seek(int64_t targetUs, bool exact) {
    int serial = 0;
    {
        std::lock_guard lock(mutex_);
        serial = ++serial_;
        seekPending_ = true;
        seekTargetUs_ = targetUs;
        seekExact_ = exact;
        clock_.set(targetUs, false);
        clockLanded_ = false;
        stepPending_ = false;
    }
    changed_.notify_all();
    readerWake_.notify_all();
    return serial;
}

int PlayerSession::serial() const {
    std::lock_guard lock(mutex_);
    return serial_;
}

void PlayerSession::step() {
    {
        std::lock_guard lock(mutex_);
        stepPending_ = true;
    }
    changed_.notify_all();
}

bool PlayerSession::atEnd() const {
    std::lock_guard lock(mutex_);
    return endedSerial_ == serial_;
}

int64_t PlayerSession::position() const {
    std::lock_guard lock(mutex_);
    return clock_.now();
}

QImage PlayerSession::picture() const {
    std::lock_guard lock(mutex_);
    return picture_;
}

void PlayerSession::abort() {
    {
        std::lock_guard lock(mutex_);
        abort_.store(true);
    }
    changed_.notify_all();
    readerWake_.notify_all();
    videoQueue_.abort();
    audioQueue_.abort();
}

void PlayerSession::join() {
    if (demuxThread_.joinable())
        demuxThread_.join();
    if (videoThread_.joinable())
        videoThread_.join();
    if (audioThread_.joinable())
        audioThread_.join();
}

// ---- demuxing thread -----------------------------------------------------------------------

int PlayerSession::interruptCallback(void* opaque) {
    return static_cast<const PlayerSession*>(opaque)->interrupted() ? 1 : 0;
}

bool PlayerSession::interrupted() const {
    if (abort_.load())
        return true;
    return opening_.load() && SteadyClock::now() > openDeadline_;
}

void PlayerSession::demuxMain() {
    const bool ok = openInput();
    opening_.store(false);
    {
        std::lock_guard lock(mutex_);
        openState_ = ok ? OpenState::Opened : OpenState::Failed;
    }
    if (!abort_.load() && events_.opened)
        events_.opened();
    if (ok) {
        std::unique_lock lock(mutex_);
        readerWake_.wait(lock, [this] { return started_ || abort_.load(); });
        const bool play = !abort_.load();
        lock.unlock();
        if (play)
            readLoop();
    }
    // Closed here rather than by whoever destroys the session: closing a file may have to
    // wait for its disk.
    demux_.reset();
}

bool PlayerSession::fail(const QString& message) {
    std::lock_guard lock(mutex_);
    if (openState_ == OpenState::Opening)
        error_ = message;
    return false;
}

bool PlayerSession::openInput() {
    // Looked at here rather than by the caller, since on a slow share even this takes a while.
    // Only plain files: opening a pipe or a device may wait in the system beyond any limit. A
    // missing file fails in the demuxer, with the message that adding it would have given.
    const QFileInfo file(fileName_);
    if (file.exists() && !file.isFile())
        return fail(QStringLiteral("文件不存在：%1").arg(fileName_));
    const QString timeout = QStringLiteral("打开文件“%1”超时").arg(fileName_);
    try {
        demux_ = std::make_unique<Demuxer>(
            fileName_, TInputOptions{}, AVIOInterruptCB{&PlayerSession::interruptCallback, this});
    } catch (const TaskStopped&) {
        return fail(timeout);
    } catch (const EngineError& e) {
        return fail(e.message());
    }
    // The streams a conversion of this file would convert.
    const int video = demux_->bestVideoStream();
    const int audio = demux_->bestAudioStream();
    if (video < 0 && audio < 0)
        return fail(QStringLiteral("文件“%1”中没有可以播放的视频或音频").arg(fileName_));

    // Two decoding threads at most for the picture: the machine also converts while it previews.
    QString videoError, audioError;
    if (video >= 0 && (videoDecoder_ = openDecoder(video, 2, &videoError)))
        videoIndex_ = video;
    if (audio >= 0 && (audioDecoder_ = openDecoder(audio, 1, &audioError)))
        audioIndex_ = audio;
    if (videoIndex_ < 0 && audioIndex_ < 0)
        return fail(videoError.isEmpty() ? audioError : videoError);
    demux_->useOnly(videoIndex_, audioIndex_);

    AVFormatContext* input = demux_->context();
    MediaInfo info;
    info.durationUs = std::max<int64_t>(0, demux_->durationUs());
    for (int index : {videoIndex_, audioIndex_}) {
        if (index >= 0 && info.durationUs == 0 && input->streams[index]->duration > 0)
            info.durationUs = av_rescale_q(input->streams[index]->duration,
                                           input->streams[index]->time_base, AV_TIME_BASE_Q);
    }
    if (videoIndex_ >= 0) {
        AVStream* st = input->streams[videoIndex_];
        info.hasVideo = true;
        info.width = videoDecoder_->context()->width;
        info.height = videoDecoder_->context()->height;
        const AVRational sar = av_guess_sample_aspect_ratio(input, st, nullptr);
        if (info.height > 0)
            info.displayAspect =
                double(info.width) / info.height * (sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0);
        // Shown upright, as the stream's display rotation asks (the pictures are turned too).
        videoOrientation_ = sourceOrientation(st);
        if (videoOrientation_.swapsSides()) {
            std::swap(info.width, info.height);
            if (info.displayAspect > 0)
                info.displayAspect = 1.0 / info.displayAspect;
        }
        videoTimeBase_ = st->time_base;
        videoFrameRate_ = demux_->guessedFrameRate(videoIndex_);
    }
    if (audioIndex_ >= 0) {
        info.hasAudio = true;
        audioTimeBase_ = input->streams[audioIndex_]->time_base;
    }
    info.infoText = mediaInfoText(input, fileName_);
    if (!videoError.isEmpty())
        info.infoText += QStringLiteral("\n视频无法播放：") + videoError;
    if (!audioError.isEmpty())
        info.infoText += QStringLiteral("\n音频无法播放：") + audioError;
    info_ = info;
    return true;
}

std::unique_ptr<Decoder> PlayerSession::openDecoder(int streamIndex, int threads, QString* error) {
    try {
        return std::make_unique<Decoder>(demux_->stream(streamIndex), threads, fileName_);
    } catch (const EngineError& e) {
        *error = e.message();
        return {};
    }
}

bool PlayerSession::queuesFull() const {
    if (videoQueue_.byteCount() + audioQueue_.byteCount() > kQueueBytesLimit)
        return true;
    const bool videoEnough = !info_.hasVideo || videoQueue_.packetCount() >= kEnoughPackets;
    const bool audioEnough = !info_.hasAudio || audioQueue_.packetCount() >= kEnoughPackets;
    return videoEnough && audioEnough;
}

void PlayerSession::carryOutSeek(int serial, int64_t targetUs, bool exact, bool moveInput) {
    if (moveInput) {
        // Land on the keyframe at or before the target; the decoders go forward from there.
        // When the file cannot seek at all, reading goes on where it is, and the decoders
        // still land on the first frame they get.
        AVFormatContext* input = demux_->context();
        const int64_t ts = targetUs + demux_->startOffsetUs();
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
    if (info_.hasVideo) {
        videoQueue_.clear();
        videoQueue_.push(flush());
    }
    if (info_.hasAudio) {
        audioQueue_.clear();
        audioQueue_.push(flush());
    }
}

void PlayerSession::readLoop() {
    PacketPtr packet = makePacket();
    bool atEof = false;
    int serial = 0;
    while (!abort_.load()) {
        bool pending = false;
        int seekSerial = 0;
        int64_t target = 0;
        bool exact = true;
        {
            std::unique_lock lock(mutex_);
            if (!seekPending_) {
                // Sleeps until a seek, an abort, or (for full queues) a decoding thread took a
                // packet; nothing else can change what this thread has to do.
                if (atEof) {
                    readerWake_.wait(lock, [this] { return seekPending_ || abort_.load(); });
                    continue;
                }
                if (queuesFull()) {
                    readerWake_.wait(
                        lock, [this] { return seekPending_ || abort_.load() || !queuesFull(); });
                    continue;
                }
            } else {
                pending = true;
                seekSerial = serial_;
                target = seekTargetUs_;
                exact = seekExact_;
                seekPending_ = false;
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
            got = demux_->read(packet.get());
        } catch (const TaskStopped&) {
            break; // aborted
        }
        if (!got) {
            if (abort_.load())
                break;
            // The end of the file, or a read error (a truncated or damaged file): what was
            // read plays out.
            QueueItem end;
            end.kind = QueueItem::End;
            end.serial = serial;
            if (info_.hasVideo)
                videoQueue_.push(QueueItem{end.kind, serial, {}, 0, true});
            if (info_.hasAudio)
                audioQueue_.push(std::move(end));
            atEof = true;
            continue;
        }
        PacketQueue* queue = packet->stream_index == videoIndex_ ? &videoQueue_ : &audioQueue_;
        QueueItem item;
        item.serial = serial;
        item.packet = makePacket();
        av_packet_move_ref(item.packet.get(), packet.get());
        queue->push(std::move(item));
    }
}

// ---- shared by the decoding threads -------------------------------------------------------

void PlayerSession::queueDrained() {
    announceToReader();
}

void PlayerSession::announceToReader() {
    // Taking the lock orders this after the demuxing thread's look at the queues, so the
    // notification cannot fall between its look and its wait.
    { std::lock_guard lock(mutex_); }
    readerWake_.notify_all();
}

int64_t PlayerSession::toUs(int64_t ts, AVRational timeBase) const {
    // The demuxer has already moved the file's start to zero.
    return av_rescale_q(ts, timeBase, AV_TIME_BASE_Q);
}

bool PlayerSession::isCurrent(int serial) const {
    std::lock_guard lock(mutex_);
    return serial == serial_ && !abort_.load();
}

bool PlayerSession::waitUntilDue(int64_t positionUs, int serial, bool mayStep) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (abort_.load() || serial_ != serial)
            return false;
        if (paused_) {
            if (mayStep && stepPending_) {
                stepPending_ = false;
                clock_.set(positionUs, false);
                return true;
            }
            changed_.wait(lock);
            continue;
        }
        // Every change of the clock (set, run, freeze, a seek) is announced, so a clock that
        // stands is waited for without a limit.
        const auto left = clock_.until(positionUs);
        if (!left)
            changed_.wait(lock);
        else if (left->count() <= 0)
            return true;
        else
            changed_.wait_for(lock, *left);
    }
}

void PlayerSession::land(Stream stream, int serial, int64_t positionUs, bool ownsClock) {
    bool all = false;
    int64_t position = 0;
    {
        std::lock_guard lock(mutex_);
        if (serial != serial_)
            return;
        if (ownsClock) {
            clock_.set(positionUs, !paused_);
            clockLanded_ = true;
        }
        (stream == VideoStream ? videoLanded_ : audioLanded_) = serial;
        if (stream == VideoStream)
            videoLandedUs_ = positionUs;
        all = (!info_.hasVideo || videoLanded_ == serial) &&
              (!info_.hasAudio || audioLanded_ == serial);
        position = clock_.now();
    }
    changed_.notify_all();
    if (all && events_.landed)
        events_.landed(serial, position);
}

void PlayerSession::streamDone(Stream stream, int serial) {
    bool ended = false;
    {
        std::lock_guard lock(mutex_);
        if (serial != serial_)
            return;
        (stream == VideoStream ? videoDone_ : audioDone_) = serial;
        if ((!info_.hasVideo || videoDone_ == serial) &&
            (!info_.hasAudio || audioDone_ == serial) && endedSerial_ != serial) {
            endedSerial_ = serial;
            clock_.freeze();
            ended = true;
        }
    }
    changed_.notify_all();
    if (ended && events_.ended)
        events_.ended(serial);
}

// ---- video thread --------------------------------------------------------------------------

void PlayerSession::showPicture(const QImage& picture) {
    if (picture.isNull())
        return;
    {
        std::lock_guard lock(mutex_);
        picture_ = picture;
    }
    if (!pictureNotice_.exchange(true) && events_.pictureChanged)
        events_.pictureChanged();
}

void PlayerSession::videoMain() {
    AVCodecContext* decoder = videoDecoder_->context();
    FramePtr frame = makeFrame();
    FramePtr before = makeFrame(); // the last frame before an exact target, for a target at
                                   // or past the end
    PreviewScaler scaler = PreviewScaler::ownSize();
    scaler.setOrientation(videoOrientation_);
    const bool ownsClock = !info_.hasAudio;
    const int64_t nominalUs = videoFrameRate_.num > 0 && videoFrameRate_.den > 0
                                  ? av_rescale(1000000, videoFrameRate_.den, videoFrameRate_.num)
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

    while (std::optional<QueueItem> item = videoQueue_.pop()) {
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
                                         ? av_rescale_q(durationTs, videoTimeBase_, AV_TIME_BASE_Q)
                                         : nominalUs;
            const int64_t pts = ts != AV_NOPTS_VALUE        ? toUs(ts, videoTimeBase_)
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
        std::lock_guard lock(mutex_);
        paused = paused_;
    }
    if (paused)
        out.suspend();
    else
        out.resume();
    out.setMuted(muted_.load());
}

void PlayerSession::releaseClock(int serial) {
    {
        std::lock_guard lock(mutex_);
        if (serial == serial_ && !paused_ && clockLanded_)
            clock_.run();
    }
    changed_.notify_all();
}

std::optional<int64_t> PlayerSession::videoLanding(int serial) {
    // Nothing plays before the landing, so the sink has nothing to report meanwhile.
    std::unique_lock lock(mutex_);
    changed_.wait(lock,
                  [&] { return abort_.load() || serial_ != serial || videoLanded_ == serial; });
    if (abort_.load() || serial_ != serial)
        return std::nullopt;
    return videoLandedUs_;
}

std::optional<PlayerSession::TimePoint> PlayerSession::followSound(AudioOutput& out, int serial,
                                                                   const WrittenSound& written) {
    if (!out.active())
        return std::nullopt;
    const int64_t writtenEndUs = written.originUs + out.bytesToUs(written.bytes);
    const int64_t bufferedUs = out.bufferedUs();
    const int64_t heard = writtenEndUs - bufferedUs;
    bool changed = false;
    std::optional<TimePoint> lookAgain;
    {
        std::lock_guard lock(mutex_);
        // Once the sound has played out the clock runs on by itself for the rest of the video.
        if (serial != serial_ || paused_ || !clockLanded_ || audioLanded_ != serial ||
            audioDone_ == serial || endedSerial_ == serial)
            return std::nullopt;
        // The clock never goes back: when it ran ahead of the sound (the sink starts late, or
        // took less than it said) it waits for the sound to catch up.
        const int64_t ahead = clock_.now() - heard;
        if (clock_.running()) {
            if (std::abs(ahead) > kSoundDriftUs) {
                if (ahead > 0)
                    clock_.freeze();
                else
                    clock_.set(heard, true);
                changed = true;
            }
        } else if (ahead <= 0) {
            clock_.set(heard, true);
            changed = true;
        }
        const auto now = SteadyClock::now();
        if (clock_.running()) {
            if (const auto left = clock_.until(writtenEndUs + kSoundDriftUs + kLookMarginUs))
                lookAgain = now + *left;
        } else if (bufferedUs > 0) {
            // The sound plays on at its own pace towards the clock that waits for it.
            lookAgain = now + std::chrono::microseconds(clock_.now() - heard + kLookMarginUs);
        }
    }
    if (changed)
        changed_.notify_all();
    return lookAgain;
}

bool PlayerSession::writeSound(AudioOutput& out, const QByteArray& pcm, int serial,
                               WrittenSound& written) {
    qint64 offset = 0;
    auto lastProgress = SteadyClock::now();
    while (offset < pcm.size()) {
        pumpEvents();
        {
            std::unique_lock lock(mutex_);
            if (abort_.load() || serial_ != serial)
                return false;
            if (paused_) {
                lock.unlock();
                out.suspend();
                lock.lock();
                changed_.wait(lock, [&] { return abort_.load() || serial_ != serial || !paused_; });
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
        const std::optional<TimePoint> look = followSound(out, serial, written);
        if (n == 0) {
            const auto now = SteadyClock::now();
            if (now - lastProgress > kSinkStall) {
                out.close();
                releaseClock(serial);
                return true;
            }
            // Full: sleep until the sink has played what the rest of this block needs (never
            // more than half of what it holds, so that it does not run dry meanwhile), or
            // until the clock must be looked at, or the stall's limit; a pause, seek or abort
            // wakes the thread sooner.
            const int64_t restUs = out.bytesToUs(pcm.size() - offset);
            const int64_t sleepUs = std::clamp<int64_t>(
                restUs, kSinkStepUs, std::max(kSinkStepUs, out.capacityUs() / 2));
            TimePoint wake =
                std::min(now + std::chrono::microseconds(sleepUs), lastProgress + kSinkStall + 1ms);
            if (look)
                wake = std::min(wake, *look);
            std::unique_lock lock(mutex_);
            changed_.wait_until(lock, wake,
                                [&] { return abort_.load() || serial_ != serial || paused_; });
        }
    }
    return true;
}

bool PlayerSession::waitSoundUntil(AudioOutput& out, int64_t positionUs, int serial,
                                   const WrittenSound& written) {
    for (;;) {
        pumpEvents();
        applyPause(out);
        const std::optional<TimePoint> look = followSound(out, serial, written);
        std::unique_lock lock(mutex_);
        if (abort_.load() || serial_ != serial)
            return false;
        if (paused_) {
            // Nothing to follow while the sound stands: sleep until play, seek or abort.
            changed_.wait(lock, [&] { return abort_.load() || serial_ != serial || !paused_; });
            continue;
        }
        const auto left = clock_.until(positionUs);
        if (left && left->count() <= 0)
            return true;
        std::optional<TimePoint> wake = look;
        if (left)
            wake = std::min(wake.value_or(TimePoint::max()), SteadyClock::now() + *left);
        if (wake)
            changed_.wait_until(lock, *wake);
        else
            changed_.wait(lock); // a clock that stands moves only when that is announced
    }
}

void PlayerSession::audioMain() {
    // Gives this thread an event dispatcher: the sink starts timers and receives queued
    // notifications here, delivered by pumpEvents().
    QEventLoop dispatcher;
    AVCodecContext* decoder = audioDecoder_->context();
    AudioOutput out;
    out.setMuted(muted_.load());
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

    while (!abort_.load()) {
        pumpEvents();
        if (!sinkTried) {
            std::unique_lock lock(mutex_);
            if (!paused_) {
                lock.unlock();
                sinkTried = true;
                out.open(device_, decoder);
            }
        }
        applyPause(out);
        if (landed) {
            // Landed and paused: nothing to do until play, a seek (which brings a new serial)
            // or abort.
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return abort_.load() || serial_ != serial || !paused_; });
        }
        // Waits for a packet; woken sooner by a pause or mute to pass on to the sink, and by
        // the moment the sound, should it run dry, has to hold the clock.
        std::optional<QueueItem> item = audioQueue_.popUntil(followSound(out, serial, written));
        if (!item)
            continue;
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
            const int64_t pts = ts != AV_NOPTS_VALUE ? toUs(ts, audioTimeBase_) : lastEnd;
            int64_t skipUs = 0;
            if (!landed && !exact && info_.hasVideo) {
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
