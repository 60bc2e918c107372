#pragma once
// One open file of the player with the threads that play it:
//   - the demuxing thread opens the file through the engine's demuxer and decoders (the same
//     file handling and stream choice as a conversion, with an interrupt callback that gives up
//     at a deadline and on abort), reports the outcome, then reads packets into one queue per
//     stream and carries out seeks; it closes the file itself when it ends;
//   - the video thread decodes, converts the picture to RGB and shows it when the clock
//     reaches it;
//   - the audio thread decodes and feeds the sound output; it has a Qt event dispatcher of its
//     own, for the sink.
// The clock belongs to the audio thread when the file has sound (what is heard, or with no
// audio device the system clock from the moment the sound would start), else to the video
// thread. Every seek has a serial number; items and frames of an older serial are dropped, so
// nothing of a previous position is shown after a seek has landed.
//
// No thread looks at anything on a timer. Each sleeps until what it waits for is announced:
// a packet, room in a queue, play, pause, seek, step, abort; or until a real moment comes: a
// frame's time on the clock, the sink having played enough to take more sound, the sound
// having run dry under a clock that runs on, the open's time limit. Paused or stopped, every
// thread sleeps without waking.
//
// Created, driven and destroyed on the user-interface thread, which never waits for the
// file: the open runs on the demuxing thread and its outcome arrives as an event. The events
// are called on the worker threads and must only post.

#include "../AvPtr.h"
#include "../EditFilters.h"
#include "PacketQueue.h"
#include "PlaybackClock.h"

#include <QAudioDevice>
#include <QImage>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace engine {
class Decoder;
class Demuxer;
} // namespace engine

namespace engine::player {

class AudioOutput;

struct MediaInfo {
    int64_t durationUs = 0; // 0 when unknown
    int width = 0;          // of the video; 0 without video
    int height = 0;
    double displayAspect = 0; // width / height as displayed; 0 without video
    bool hasVideo = false;
    bool hasAudio = false;
    QString infoText;
};

struct SessionEvents {
    std::function<void()> opened; // the open ended, well or not: openState() tells; not after
                                  // abort()
    std::function<void(int serial, int64_t positionUs)> landed; // a seek (or the open) landed
    std::function<void(int serial)> ended;                      // every stream played out
    std::function<void()> pictureChanged; // once until pictureNoticed() is called
    // Every thread of the session has ended (after an abort or a failed open): join() and the
    // destructor return at once now. Called by the last thread as it ends.
    std::function<void()> finished;
};

class PlayerSession {
public:
    PlayerSession(QString fileName, QAudioDevice output, SessionEvents events);
    ~PlayerSession(); // aborts and joins every thread (at once when finished())
    PlayerSession(const PlayerSession&) = delete;
    PlayerSession& operator=(const PlayerSession&) = delete;

    enum class OpenState { Opening, Opened, Failed };

    // Starts opening the file on the demuxing thread and returns at once. Reading gives up at
    // `limit` and on abort() (the interrupt callback ends it). The outcome is announced by
    // events.opened.
    void beginOpen(std::chrono::milliseconds limit);
    OpenState openState() const;
    // Read after openState() has said Failed, respectively Opened.
    QString error() const;
    const MediaInfo& info() const { return info_; }

    // Starts the decoding threads; the first picture lands at once, then playback runs unless
    // `paused`. Serial 0 is this first landing.
    void start(bool paused, bool muted);
    // Waits until every stream has landed for `serial`; false when `limit` passed first.
    bool waitLanded(int serial, std::chrono::milliseconds limit);

    void setPaused(bool paused);
    int seek(int64_t targetUs, bool exact); // returns the seek's serial
    int serial() const;
    void step();        // while paused: show the next picture
    bool atEnd() const; // every stream played out and no seek since
    int64_t position() const;
    QImage picture() const;
    void pictureNoticed() { pictureNotice_.store(false); }
    void setMuted(bool muted);

    void abort(); // asks every thread to end, without waiting
    bool finished() const { return liveThreads_.load() == 0; }
    void join();

private:
    enum Stream { VideoStream = 1, AudioStream = 2 };

    const QString fileName_;
    const QAudioDevice device_;
    const SessionEvents events_;

    // Written by the demuxing thread before it reports Opened; read-only afterwards.
    MediaInfo info_;
    std::unique_ptr<Demuxer> demux_;
    std::unique_ptr<Decoder> videoDecoder_;
    std::unique_ptr<Decoder> audioDecoder_;
    int videoIndex_ = -1;
    int audioIndex_ = -1;
    AVRational videoTimeBase_{1, 1};
    AVRational audioTimeBase_{1, 1};
    AVRational videoFrameRate_{0, 1};
    // The picture's display rotation, read while opening: the video thread must not look at
    // the demuxer, which the demuxing thread closes as soon as the session is aborted.
    Orientation videoOrientation_;
    QString error_;

    std::atomic<bool> abort_{false};
    std::atomic<bool> opening_{true};
    std::atomic<bool> muted_{false};
    std::atomic<bool> pictureNotice_{false};
    std::chrono::steady_clock::time_point openDeadline_;
    std::atomic<int> liveThreads_{0};

    PacketQueue videoQueue_;
    PacketQueue audioQueue_;

    // Everything below is guarded by mutex_; changed_ announces every change of it to the
    // decoding threads, readerWake_ what the demuxing thread waits for (start, seek, abort, a
    // packet taken from a queue).
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable readerWake_;
    OpenState openState_ = OpenState::Opening;
    bool started_ = false;
    bool paused_ = true;
    int serial_ = 0;
    bool seekPending_ = true; // the first landing, at the start
    int64_t seekTargetUs_ = 0;
    bool seekExact_ = false;
    bool clockLanded_ = false;
    bool stepPending_ = false;
    int videoLanded_ = -1;
    int64_t videoLandedUs_ = 0; // where the picture of serial videoLanded_ landed
    int audioLanded_ = -1;
    int videoDone_ = -1;
    int audioDone_ = -1;
    int endedSerial_ = -1;
    PlaybackClock clock_;
    QImage picture_;

    std::thread demuxThread_;
    std::thread videoThread_;
    std::thread audioThread_;

    // Runs `main` on `thread`, counted in liveThreads_.
    void launch(std::thread& thread, void (PlayerSession::*main)());
    static int interruptCallback(void* opaque);
    bool interrupted() const;

    // Demuxing thread.
    void demuxMain();
    bool openInput();
    bool fail(const QString& message);
    std::unique_ptr<Decoder> openDecoder(int streamIndex, int threads, QString* error);
    void readLoop();
    void carryOutSeek(int serial, int64_t targetUs, bool exact, bool moveInput);
    bool queuesFull() const;
    // Called by a decoding thread after it took a packet: the demuxing thread may read again.
    void queueDrained();

    // Video thread.
    void videoMain();
    void showPicture(const QImage& picture);

    // Audio thread. What has been handed to the sink since the landing: it ends at
    // originUs + the duration of `bytes`.
    struct WrittenSound {
        int64_t originUs = 0;
        qint64 bytes = 0;
    };
    void audioMain();
    // Sink notifications are queued to the audio thread, which has no event loop of its own.
    static void pumpEvents();
    void applyPause(AudioOutput& out);
    bool writeSound(AudioOutput& out, const QByteArray& pcm, int serial, WrittenSound& written);
    using TimePoint = std::chrono::steady_clock::time_point;
    // Moves the clock to what is being heard now. Returns when the sound must be looked at
    // again should nothing wake the thread before: when the clock, running on by itself, would
    // be too far ahead of all the sound it was given (the sound ran dry), or when the sound
    // will have caught up with a clock that stands waiting for it. Nothing when the clock
    // needs no watching (no sink, paused, not landed, played out).
    std::optional<TimePoint> followSound(AudioOutput& out, int serial, const WrittenSound& written);
    bool waitSoundUntil(AudioOutput& out, int64_t positionUs, int serial,
                        const WrittenSound& written);
    void releaseClock(int serial); // the sink failed: the clock runs on by itself
    // Where the picture of `serial` landed, once it has; nothing after a newer seek or abort.
    std::optional<int64_t> videoLanding(int serial);
    void announceToReader(); // readerWake_, ordered after the reader's look

    // Shared by the decoding threads.
    int64_t toUs(int64_t ts, AVRational timeBase) const;
    bool isCurrent(int serial) const;
    // Waits until the clock shows `positionUs`; false when a seek or abort came first. While
    // paused a pending step (when `mayStep`) lets the frame through and moves the clock to it.
    bool waitUntilDue(int64_t positionUs, int serial, bool mayStep);
    void land(Stream stream, int serial, int64_t positionUs, bool ownsClock);
    void streamDone(Stream stream, int serial);
};

} // namespace engine::player
