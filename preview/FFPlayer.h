#pragma once
// The preview player: plays one media file into a screen widget, with its sound through the
// default audio output. Owned and called by the user-interface thread only; it opens, demuxes
// and decodes on threads of its own (the media core in engine/player, which opens files as a
// conversion does), and every signal is emitted on the user-interface thread. No call waits
// for a file: a slow disk or a dead share never holds the caller. A paused or stopped player
// uses no processor time.
//
// Times are microseconds from the start of the file (the container's start time is taken off),
// so 0 is always the first moment and the duration is the last.

#include <QImage>
#include <QObject>
#include <QString>
#include <QWidget>

#include <memory>

namespace engine {

enum TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };

// Only the defaults select anything; the other values are accepted and play as the default.
enum TVideoDriver { vdDefault, vdDirectDraw, vdGDI };
enum TAudioDriver { adDefault, adDirectSound, adWaveOut };

// Seek flags, combined with |. Every seek lands on the frame that is on show at the target time
// (decoding forward from the keyframe before it); sfAny says so explicitly. sfKeyFrame lands on
// the keyframe at or before the target instead, which is quicker on files with long groups of
// pictures, and playback goes on from there.
enum TSeekFlag { sfAny = 0x1, sfKeyFrame = 0x2 };

class TFFPlayer : public QObject {
    Q_OBJECT
public:
    explicit TFFPlayer(QObject* parent = nullptr);
    ~TFFPlayer() override; // stops playback and waits for every thread of the player

    bool AVLibLoaded() const;
    // FFmpeg is linked when the program is built: this checks that the libraries now running
    // have the major versions it was built with. `path` names where a separately shipped copy
    // would lie and is not used. False with LastErrMsg naming the library and both versions.
    bool LoadAVLib(const QString& path);

    // Closes whatever is open (or cancels an opening under way: nothing of it is reported),
    // then starts opening `fileName` for playing into `screen` (which may be null: then nothing
    // is drawn) and returns at once; the file is opened on a thread of the player. True while
    // that opening is under way (IsOpening); false at once, with LastErrMsg, when it cannot
    // begin (the libraries do not load, no file name). Loads the libraries first when
    // LoadAVLib has not been called.
    //
    // The opening ends in one of two ways, each reported on this thread, later:
    //  - the file opened: OnFileOpen, before anything is drawn; then, once the first picture
    //    is on show (CurrentFrame), or after a few seconds without one, OnState with psPause or
    //    psPlay, and OnOpenDone(true). Playback runs unless `paused`.
    //  - it did not (not a playable file, or no answer from the disk within some seconds):
    //    OnOpenDone(false) with LastErrMsg; nothing is open.
    bool Open(const QString& fileName, QWidget* screen, bool paused);
    // Ends playback and closes the file, or cancels an opening under way; emits psStop when a
    // file was open (not for a cancelled opening). Clears the picture. On return nothing of
    // that file reaches the caller any more. The player's threads are told to end, which
    // interrupts any read, and are collected once they have; the caller never waits for them,
    // whatever `waitForStop` says, since a read already under way on a slow disk ends only
    // when the disk answers. The destructor is the only call that waits for them.
    void Stop(bool waitForStop);
    // psPause; also turns the end of the file into a paused player. During an opening: the
    // file will be paused when it opens (no event now).
    void Pause();
    // psResume. After the end of the file (and no seek since) playback starts again at 0.
    // During an opening: the file will play when it opens (no event now).
    void Resume();
    // Shows the next picture and stays paused (psStep); pauses first when playing. Does nothing
    // on a file without video, at its end, or during an opening.
    void Step();
    // Moves to `ptsUs` (clamped to the file), paused or playing as before. The landing is
    // reported by OnPosition. With `waitForSeekEnd` the call returns once the new picture is
    // on show, or after at most a few seconds (for tools and tests: the window never asks to
    // wait). Does nothing during an opening: there is nothing to seek in yet.
    void Seek(qint64 ptsUs, int flags = 0, bool waitForSeekEnd = false);

    // Fits the drawing area to the screen widget's present geometry and repaints it. The
    // drawing follows the widget's own moves and resizes as well; call this after the window
    // moved or the widget was re-laid out by other means.
    void UpdateScreenPosition();
    // An id of the window drawn into: the native window that holds the screen widget, or an id
    // derived from the widget while that window has no native handle yet (no native window is
    // created for this). 0 when nothing is open (also during an opening) or there is no screen.
    WId ScreenHandle() const;

    // The picture on show, at the video's own frame size (RGB32). A null image (width 0) when
    // nothing is open, the file has no video, or no picture could be decoded; during an
    // opening, until the new file's first picture is there (never one of the file before).
    QImage CurrentFrame() const;

    bool Mute() const;
    void SetMute(bool mute);
    TVideoDriver VideoDriver() const;
    void SetVideoDriver(TVideoDriver driver);
    TAudioDriver AudioDriver() const;
    void SetAudioDriver(TAudioDriver driver);

    QString LastErrMsg() const;
    // A readable multi-line description of the open file's container and streams, from
    // OnFileOpen on; empty when nothing is open.
    QString FileInfoText() const;

    bool IsOpen() const;     // a file is open: its opening has ended well
    bool IsOpening() const;  // an Open is under way: its OnOpenDone has not come yet
    bool IsPaused() const;   // paused, ended, opening, or not open
    qint64 Position() const; // the playing position; 0 when nothing is open or during an opening
    qint64 Duration() const; // as reported by OnFileOpen; 0 when unknown or nothing is open

signals:
    // The file of an opening has opened; nothing of it is drawn yet. *screenWidth and
    // *screenHeight come filled with the screen widget's size; a handler may answer another
    // size: the picture is then fitted into an area of that size centred on the widget. The
    // pointers are valid only during the call, so connect with a direct (or automatic)
    // connection. frameWidth/Height are 0 for audio.
    void OnFileOpen(qint64 durationUs, int frameWidth, int frameHeight, int* screenWidth,
                    int* screenHeight);
    // An opening has ended (see Open): `opened` with the file on show, or not with LastErrMsg.
    // Once for every Open that returned true, unless a later Open or Stop cancelled it.
    void OnOpenDone(bool opened);
    // A few times a second while playing, and once when a seek has landed.
    void OnPosition(qint64 ptsUs);
    void OnState(engine::TPlayState state);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace engine
