#include "FFPlayer.h"

#include "Player.h"
#include "VideoSurface.h"

#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <vector>

namespace engine {

using namespace std::chrono_literals;
using player::PlayerSession;
using player::VideoSurface;

namespace {

// Opening gives up after this. A local file, also a large one, opens in a fraction of it; on a
// share whose every read takes a fifth of a second some files need four seconds. Nobody waits
// for an opening, so the limit only decides when a silent share counts as failed.
constexpr auto kOpenLimit = 10000ms;
// The interrupt callback ends every read at the limit; this covers a call that does not read
// (and so never asks the callback), such as the system's open of a file on a dead share.
constexpr auto kOpenAnswerGrace = 1000ms;
// How long an opening waits for the first picture, and Seek(…, true) for the landing.
constexpr auto kLandingLimit = 3000ms;
constexpr int kPositionIntervalMs = 250;

} // namespace

struct TFFPlayer::Impl {
    // Opening: from Open until OnOpenDone; `started` tells whether the file has opened and
    // its decoding threads run, waiting for the first picture.
    enum class State { Closed, Opening, Playing, Paused, Ended };

    explicit Impl(TFFPlayer* owner) : q(owner) {
        positionTimer.setInterval(kPositionIntervalMs);
        QObject::connect(&positionTimer, &QTimer::timeout, q, [this] {
            if (state == State::Playing)
                emit q->OnPosition(position());
        });
        openTimer.setSingleShot(true);
        QObject::connect(&openTimer, &QTimer::timeout, q, [this] { openTimedOut(); });
    }

    TFFPlayer* q;
    bool libLoaded = false;
    QString lastError;
    bool mute = false;
    TVideoDriver videoDriver = vdDefault;
    TAudioDriver audioDriver = adDefault;

    std::unique_ptr<PlayerSession> session;
    int sessionId = 0; // tells a posted report of an earlier file from one of this file
    // Sessions told to end: their threads end on their own (a read under way first) and are
    // joined once they have, which then takes no time.
    std::vector<std::unique_ptr<PlayerSession>> retired;
    player::MediaInfo info;
    State state = State::Closed;
    QString openingFile;
    bool openPaused = true; // how an opening file starts; Pause and Resume may change it
    bool started = false;   // the opening file's decoding threads run
    bool stepped = false;   // pictures were stepped: the sound must catch up on Resume
    QPointer<QWidget> screen;
    QPointer<VideoSurface> surface;
    QTimer positionTimer;
    QTimer openTimer; // the open's limit, then the first picture's

    int64_t position() const {
        if (!session || state == State::Opening)
            return 0;
        const int64_t p = std::max<int64_t>(0, session->position());
        return info.durationUs > 0 ? std::min(p, info.durationUs) : p;
    }

    // Runs `report` on the user-interface thread if it still concerns the open file.
    void post(int id, std::function<void()> report) {
        QMetaObject::invokeMethod(
            q,
            [this, id, report = std::move(report)] {
                if (session && id == sessionId)
                    report();
            },
            Qt::QueuedConnection);
    }

    player::SessionEvents eventsFor(int id) {
        player::SessionEvents events;
        events.opened = [this, id] { post(id, [this] { fileOpened(); }); };
        events.landed = [this, id](int serial, int64_t positionUs) {
            post(id, [this, serial, positionUs] { landed(serial, positionUs); });
        };
        events.ended = [this, id](int serial) { post(id, [this, serial] { ended(serial); }); };
        events.pictureChanged = [this, id] { post(id, [this] { refreshPicture(); }); };
        // Whichever session it was: a retired one is collected now.
        events.finished = [this] {
            QMetaObject::invokeMethod(
                q, [this] { joinFinished(); }, Qt::QueuedConnection);
        };
        return events;
    }

    // The demuxing thread has answered: the file opened, or why not.
    void fileOpened() {
        if (state != State::Opening || started)
            return;
        openTimer.stop();
        if (session->openState() != PlayerSession::OpenState::Opened) {
            failOpening(session->error());
            return;
        }
        info = session->info();
        QWidget* target = screen.data();
        int screenWidth = target ? target->width() : 0;
        int screenHeight = target ? target->height() : 0;
        const int id = sessionId;
        emit q->OnFileOpen(info.durationUs, info.width, info.height, &screenWidth, &screenHeight);
        if (id != sessionId) // the handler opened or stopped something else
            return;
        if ((target = screen.data())) {
            surface = new VideoSurface(target);
            if (screenWidth != target->width() || screenHeight != target->height())
                surface->setAreaSize(QSize(screenWidth, screenHeight));
        }
        session->start(openPaused, mute);
        started = true;
        openTimer.start(kLandingLimit);
    }

    void openTimedOut() {
        if (state != State::Opening)
            return;
        if (started) // no first picture in time: the file is open all the same
            finishOpening();
        else
            failOpening(QStringLiteral("打开文件“%1”超时").arg(openingFile));
    }

    void failOpening(const QString& error) {
        close();
        lastError = error;
        emit q->OnOpenDone(false);
    }

    void finishOpening() {
        openTimer.stop();
        refreshPicture();
        state = openPaused ? State::Paused : State::Playing;
        if (!openPaused)
            positionTimer.start();
        const int id = sessionId;
        emit q->OnState(openPaused ? psPause : psPlay);
        if (id == sessionId)
            emit q->OnOpenDone(true);
    }

    void landed(int serial, int64_t positionUs) {
        if (serial != session->serial())
            return;
        if (state == State::Opening) {
            const int id = sessionId;
            finishOpening();
            if (id != sessionId || serial != session->serial())
                return;
        }
        const int64_t p = std::max<int64_t>(0, positionUs);
        emit q->OnPosition(info.durationUs > 0 ? std::min(p, info.durationUs) : p);
    }

    void ended(int serial) {
        // A seek after the end was reached, or a pause before the report came: not an end.
        if (serial != session->serial() || state != State::Playing)
            return;
        session->setPaused(true);
        state = State::Ended;
        positionTimer.stop();
        emit q->OnPosition(position());
        emit q->OnState(psEnd);
    }

    void refreshPicture() {
        session->pictureNoticed();
        if (surface)
            surface->setPicture(session->picture(), info.displayAspect);
    }

    void joinFinished() {
        std::erase_if(retired, [](const std::unique_ptr<PlayerSession>& s) {
            if (!s->finished())
                return false;
            s->join();
            return true;
        });
    }

    // Ends the open session or the opening, without waiting for its threads; true when a file
    // was open.
    bool close() {
        positionTimer.stop();
        openTimer.stop();
        const bool wasOpen = session && state != State::Opening;
        if (session) {
            session->abort();
            retired.push_back(std::move(session));
        }
        joinFinished();
        ++sessionId;
        delete surface.data();
        if (QWidget* target = screen.data())
            target->update();
        screen = nullptr;
        info = {};
        state = State::Closed;
        openingFile.clear();
        started = false;
        stepped = false;
        return wasOpen;
    }
};

TFFPlayer::TFFPlayer(QObject* parent) : QObject(parent), d(std::make_unique<Impl>(this)) {}

TFFPlayer::~TFFPlayer() {
    d->close();
    for (auto& s : d->retired)
        s->join();
}

bool TFFPlayer::AVLibLoaded() const {
    return d->libLoaded;
}

bool TFFPlayer::LoadAVLib(const QString& path) {
    Q_UNUSED(path);
    const QString mismatch = engine::runningLibraryMismatch();
    d->libLoaded = mismatch.isEmpty();
    if (!d->libLoaded)
        d->lastError = mismatch;
    return d->libLoaded;
}

bool TFFPlayer::Open(const QString& fileName, QWidget* screen, bool paused) {
    d->close();
    d->lastError.clear();
    if (!d->libLoaded && !LoadAVLib(QString()))
        return false;
    if (fileName.isEmpty()) {
        d->lastError = QStringLiteral("文件不存在：%1").arg(fileName);
        return false;
    }
    // Asked here, on the user-interface thread, where Qt Multimedia keeps its device list.
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    d->session = std::make_unique<PlayerSession>(fileName, output, d->eventsFor(d->sessionId));
    d->state = Impl::State::Opening;
    d->openingFile = fileName;
    d->openPaused = paused;
    d->screen = screen;
    d->session->beginOpen(kOpenLimit);
    d->openTimer.start(kOpenLimit + kOpenAnswerGrace);
    return true;
}

void TFFPlayer::Stop(bool waitForStop) {
    Q_UNUSED(waitForStop); // see the header: nobody waits for the player's threads
    if (d->close())
        emit OnState(psStop);
}

void TFFPlayer::Pause() {
    if (d->state == Impl::State::Opening) {
        d->openPaused = true;
        if (d->started)
            d->session->setPaused(true);
        return;
    }
    if (d->state == Impl::State::Playing)
        d->session->setPaused(true);
    else if (d->state != Impl::State::Ended)
        return;
    d->state = Impl::State::Paused;
    d->positionTimer.stop();
    emit OnState(psPause);
}

void TFFPlayer::Resume() {
    if (d->state == Impl::State::Opening) {
        d->openPaused = false;
        if (d->started)
            d->session->setPaused(false);
        return;
    }
    if (d->state != Impl::State::Paused && d->state != Impl::State::Ended)
        return;
    if (d->session->atEnd())
        d->session->seek(0, true);
    else if (d->stepped) // the sound stayed where the stepping began
        d->session->seek(d->position(), true);
    d->stepped = false;
    d->session->setPaused(false);
    d->state = Impl::State::Playing;
    d->positionTimer.start();
    emit OnState(psResume);
}

void TFFPlayer::Step() {
    if (!IsOpen() || !d->info.hasVideo || d->state == Impl::State::Ended || d->session->atEnd())
        return;
    if (d->state == Impl::State::Playing) {
        d->session->setPaused(true);
        d->positionTimer.stop();
        d->state = Impl::State::Paused;
    }
    d->session->step();
    d->stepped = true;
    emit OnState(psStep);
}

void TFFPlayer::Seek(qint64 ptsUs, int flags, bool waitForSeekEnd) {
    if (!IsOpen())
        return;
    qint64 target = std::max<qint64>(0, ptsUs);
    if (d->info.durationUs > 0)
        target = std::min<qint64>(target, d->info.durationUs);
    const int serial = d->session->seek(target, !(flags & sfKeyFrame));
    d->stepped = false;
    if (waitForSeekEnd) {
        d->session->waitLanded(serial, kLandingLimit);
        d->refreshPicture();
    }
}

void TFFPlayer::UpdateScreenPosition() {
    if (d->surface)
        d->surface->fitToScreen();
}

WId TFFPlayer::ScreenHandle() const {
    QWidget* screen = d->screen.data();
    if (!IsOpen() || !screen)
        return 0;
    if (const WId native = screen->effectiveWinId())
        return native;
    return reinterpret_cast<WId>(screen);
}

QImage TFFPlayer::CurrentFrame() const {
    if (!d->session || !d->info.hasVideo)
        return {};
    return d->session->picture();
}

bool TFFPlayer::Mute() const {
    return d->mute;
}

void TFFPlayer::SetMute(bool mute) {
    d->mute = mute;
    if (d->session)
        d->session->setMuted(mute);
}

TVideoDriver TFFPlayer::VideoDriver() const {
    return d->videoDriver;
}
void TFFPlayer::SetVideoDriver(TVideoDriver driver) {
    d->videoDriver = driver;
}
TAudioDriver TFFPlayer::AudioDriver() const {
    return d->audioDriver;
}
void TFFPlayer::SetAudioDriver(TAudioDriver driver) {
    d->audioDriver = driver;
}

QString TFFPlayer::LastErrMsg() const {
    return d->lastError;
}

QString TFFPlayer::FileInfoText() const {
    return d->session ? d->info.infoText : QString();
}

bool TFFPlayer::IsOpen() const {
    return d->session && d->state != Impl::State::Opening;
}

bool TFFPlayer::IsOpening() const {
    return d->state == Impl::State::Opening;
}

bool TFFPlayer::IsPaused() const {
    return d->state != Impl::State::Playing;
}

qint64 TFFPlayer::Position() const {
    return d->position();
}

qint64 TFFPlayer::Duration() const {
    return d->info.durationUs;
}

} // namespace engine
