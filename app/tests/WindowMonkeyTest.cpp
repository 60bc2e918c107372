// Randomised use of the real window: a seeded generator does what users do (adds files and
// folders, chooses categories, formats and presets, applies one format to all, starts, stops,
// pauses and resumes, starts again, selects rows so the preview opens and plays them, seeks,
// takes snapshots, removes, moves, renames, clears) with the real engine on real clips of small
// and large frame sizes, and checks the list's rules after every step.
//
//   CHENFAN_MONKEY_SECONDS  how long to go on (default 60)
//   CHENFAN_MONKEY_SEED     the first seed (default: from the clock); one window per seed, the
//                           next seed after a window's share of the time
//
// Every step is printed as it is taken, with its seed, so a failure (or a crash) shows the
// steps that led to it.

#include "WindowTestSupport.h"

#include "EditorCanvas.h"
#include "FFPlayer.h"
#include "JoinedRowEditor.h"
#include "ListTexts.h"
#include "RowEditor.h"
#include "RowJoining.h"

#include "ListRecovery.h"
#include "RowTexts.h"
#include "SettingRules.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QImageReader>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <cstdio>
#include <map>
#include <random>
#include <set>

namespace {

// The clips the generator picks from, made once: sizes from 33 pixels wide to 1080x720 (no
// multiple of 16 or 32 among most widths), several containers, sound only, a clip long enough
// to be caught converting, and files that are no media at all.
class MonkeyClips {
public:
    // The clips are built on the first call and shared by every seed and window for the rest of
    // the process. The function-local static is destroyed at exit, and its QTemporaryDir removes
    // the folder then.
    static MonkeyClips& get() {
        static MonkeyClips clips;
        return clips;
    }
    // Only the decodable clips are returned: the seven sound-and-picture clips plus the sound-only
    // tone.
    QStringList media() const { return media_; }
    // Adds notes.txt, the only entry in other_, so the add-one and add-several steps also offer a
    // file that is not media.
    QStringList all() const { return media_ + other_; }
    // Holds a copy of small.avi, a copy of the tone, a readme.txt, and inner/deeper.flv one level
    // down, so adding this folder exercises recursion and skipping of text files.
    QString folderWithMedia() const { return dir_.filePath(QStringLiteral("mixed")); }
    // Holds only a.txt and b.log, so adding it should add no rows.
    QString folderWithoutMedia() const { return dir_.filePath(QStringLiteral("text")); }
    QString root() const { return dir_.path(); }

private:
    // Each clip comes from testmedia::makeClip, given a lavfi test picture and a sine tone of the
    // same length as inputs, plus the codec arguments for that clip.
    MonkeyClips() {
        // Captures this so it can write into dir_ and append each made path to media_. The size
        // string is used as given in the testsrc2 filter.
        const auto av = [this](const char* name, double seconds, const char* size,
                               QStringList codecs) {
            const QString path = dir_.filePath(QString::fromLatin1(name));
            const QString s = QString::fromLatin1(size);
            testmedia::makeClip(
                path,
                {"-f", "lavfi", "-i",
                 QStringLiteral("testsrc2=size=%1:rate=25:duration=%2").arg(s).arg(seconds), "-f",
                 "lavfi", "-i", QStringLiteral("sine=frequency=523:duration=%1").arg(seconds)},
                codecs);
            media_ << path;
        };
        // Seven clips come from av and the tone is added after them, so media_ ends with eight
        // entries.
        av("big.mp4", 3, "1080x720",
           {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-ac", "1"});
        av("wide.mkv", 2, "1078x608",
           {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libvorbis"});
        av("small.avi", 2, "160x120", {"-c:v", "mpeg4", "-c:a", "libmp3lame"});
        av("odd.flv", 2, "302x226", {"-c:v", "flv", "-c:a", "libmp3lame", "-ar", "22050"});
        av("tiny.mkv", 1, "33x17", {"-c:v", "ffv1", "-c:a", "pcm_s16le"});
        av("web.webm", 2, "640x360",
           {"-c:v", "libvpx", "-deadline", "realtime", "-c:a", "libvorbis"});
        av("long.mp4", 12, "640x480", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"});
        // The tone has only a sine input and an audio codec, so it has no video stream.
        const QString tone = dir_.filePath(QStringLiteral("tone.mp3"));
        testmedia::makeClip(tone, {"-f", "lavfi", "-i", "sine=frequency=440:duration=3"},
                            {"-c:a", "libmp3lame"});
        media_ << tone;

        // mkpath creates both levels at once. The folders are made after the clips because the
        // copies below read from the finished clips.
        QDir(dir_.path()).mkpath(QStringLiteral("mixed/inner"));
        QDir(dir_.path()).mkpath(QStringLiteral("text"));
        // The results of these copies are not checked.
        QFile::copy(dir_.filePath(QStringLiteral("small.avi")),
                    dir_.filePath(QStringLiteral("mixed/copy.avi")));
        QFile::copy(tone, dir_.filePath(QStringLiteral("mixed/tone copy.mp3")));
        QFile::copy(dir_.filePath(QStringLiteral("odd.flv")),
                    dir_.filePath(QStringLiteral("mixed/inner/deeper.flv")));
        // Four text files are written: one at the root, one among the media in mixed, and two in
        // text.
        for (const char* name : {"notes.txt", "mixed/readme.txt", "text/a.txt", "text/b.log"}) {
            QFile f(dir_.filePath(QString::fromLatin1(name)));
            if (f.open(QIODevice::WriteOnly))
                f.write("not a video\n");
        }
        // Only the root text file enters other_. The other text files are reached only by adding
        // or dropping a folder.
        other_ << dir_.filePath(QStringLiteral("notes.txt"));
    }
    QTemporaryDir dir_;
    QStringList media_, other_;
};

// Computes a SHA-1 over the whole file. A file that cannot be opened yields an empty QByteArray,
// so an input that disappears no longer matches the hash taken when it was readable.
QByteArray checksum(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(&f);
    return h.result();
}

// Returns the fallback when the variable is unset or not an integer. A value of "0" parses, so
// CHENFAN_MONKEY_SECONDS=0 runs no seeds at all.
int envInt(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

// The fixture drives the members w, opts, rec and dir, which it uses but does not declare. It
// keeps the random state and the step trail of the current seed, and the counters for all seeds.
class Monkey : public WindowFlow {
protected:
    // Hashes every input once, before any window touches the files. runSeed compares against these
    // hashes after each seed.
    void SetUp() override {
        WindowFlow::SetUp();
        for (const QString& f : MonkeyClips::get().all())
            inputs_[f] = checksum(f);
    }

    // One window for one seed, driven for `ms`.
    void runSeed(unsigned seed, qint64 ms) {
        // All random draws come from rng_ seeded here, so a seed repeats the same draws. Which
        // step a draw leads to still depends on what the window has enabled at that moment.
        seed_ = seed;
        rng_.seed(seed);
        steps_.clear();
        runTerminated_.clear();
        runFinals_ = 0;
        // The window is remade before the recorder connects, because the recorder attaches to the
        // new window's engine. The old connections used the old window as context and went away
        // with it.
        configure();
        connectRecorder();
        QElapsedTimer clock;
        clock.start();
        // ASSERT failures inside helper methods return only from that helper. For that reason the
        // loop checks HasFatalFailure after each step and again before the invariants.
        while (clock.elapsed() < ms && !HasFatalFailure()) {
            step();
            if (HasFatalFailure())
                break;
            checkInvariants();
        }
        if (HasFatalFailure())
            return;
        // The end: either an orderly stop, or the window closed while it may be converting.
        if (chance(2)) {
            note("close the window as it is");
        } else {
            note("stop and wait");
            if (w->testUi().actStop->isEnabled())
                w->testUi().actStop->trigger();
            settle();
            QTest::qWait(300);
            checkInvariants();
        }
        // opts is released before w, for the same reason given in configure. checkOutputs then
        // runs with w already null, which is why it tests w before asking the engine.
        w->close();
        opts.reset();
        w.reset();
        ++windowsMade_;
        checkOutputs(/*runEnded=*/true);
        // Every input must still match its hash taken in SetUp, after every seed.
        for (const auto& [path, sum] : inputs_)
            ASSERT_EQ(checksum(path), sum)
                << "an input changed: " << path.toStdString() << failureContext();
    }

    // Both counters add up over all seeds, for the summary printed at the end of the test.
    int windowsMade_ = 0;
    int stepsTaken_ = 0;

private:
    // chance(n) is true with probability 1/n, for example 1/3 for chance(3).
    bool chance(int oneIn) { return std::uniform_int_distribution<int>(1, oneIn)(rng_) == 1; }
    // pick(n) is uniform over 0..n-1, for example 0..3 for pick(4). A count of zero or less gives
    // 0, so a caller that indexes with it needs a non-empty range.
    int pick(int count) {
        return std::uniform_int_distribution<int>(0, std::max(0, count - 1))(rng_);
    }
    // Picks a uniform element. The list must not be empty.
    template <typename T> const T& pickOf(const QList<T>& list) {
        return list.at(pick(static_cast<int>(list.size())));
    }

    // Each step is printed and flushed as it is taken, so the trail is on stdout even if the
    // process crashes mid-step.
    void note(const std::string& what) {
        steps_.push_back(what);
        ++stepsTaken_;
        std::printf("seed %u step %zu: %s\n", seed_, steps_.size(), what.c_str());
        std::fflush(stdout);
    }
    // Lists only the steps of the current seed, because steps_ is cleared at the start of each
    // seed.
    std::string failureContext() const {
        std::string s = "\nseed " + std::to_string(seed_) + ", the steps that led here:\n";
        for (std::size_t i = 0; i < steps_.size(); ++i)
            s += "  " + std::to_string(i + 1) + ". " + steps_[i] + "\n";
        return s;
    }

    // A fresh window with options of this seed: one to three files at once, the live
    // preview on or off, overwriting or numbered names.
    void configure() {
        opts.reset(); // a child of the window: goes first
        w.reset();
        // option.ini is truncated and rewritten for every seed, before makeWindow is called.
        shots_ = dir.filePath(QStringLiteral("shots"));
        QDir().mkpath(shots_);
        QFile ini(dir.filePath(QStringLiteral("option.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Draws 1 to 3 files at once, the live preview on three times in four, and overwriting one
        // time in three. After_Done and Picture each take 0..3.
        const int threads = 1 + pick(3);
        const bool preview = !chance(4);
        const bool overwrite = chance(3);
        ini.write(QStringLiteral("[OutPath]\nOutPath=%1\n[Options]\nThread_Count=%2\n"
                                 "After_Done=%3\nThread_Priority=3\nOverwrite_File=%4\n"
                                 "Show_Preview=%5\n[SnapShot]\nDir=%6\nPicture=%7\n")
                      .arg(QDir::toNativeSeparators(outFolder()))
                      .arg(threads)
                      .arg(pick(4))
                      .arg(overwrite ? 0 : 1)
                      .arg(preview ? 1 : 0)
                      .arg(QDir::toNativeSeparators(shots_))
                      .arg(pick(4))
                      .toUtf8());
        ini.close();
        makeWindow();
        w->show();
        note("window with " + std::to_string(threads) + " at once, live preview " +
             (preview ? "on" : "off") + (overwrite ? ", overwriting" : ", numbered names"));
    }

    // What the engine reports, kept per run.
    void connectRecorder() {
        // A report with a negative TaskIndex counts as the run's final report. Any other task may
        // end only once until runStarted clears the record. The window is the context, so the
        // lambda is dropped along with it.
        QObject::connect(w->FFVCL, &engine::TFFmpegVCL::OnTerminate, w.get(),
                         [this](const engine::TTerminateInfo& t) {
                             if (t.TaskIndex < 0) {
                                 ++runFinals_;
                                 return;
                             }
                             EXPECT_EQ(runTerminated_.count(t.TaskIndex), 0u)
                                 << "task " << t.TaskIndex << " ended twice in one run"
                                 << failureContext();
                             runTerminated_.insert(t.TaskIndex);
                         });
        QObject::connect(w->FFVCL, &engine::TFFmpegVCL::OnProgress, w.get(),
                         [this](const engine::TProgressInfo& p) {
                             // Progress for a task that already ended in this run, or a negative
                             // current duration, counts as a failure. The run still goes on.
                             EXPECT_EQ(runTerminated_.count(p.TaskIndex), 0u)
                                 << "task " << p.TaskIndex << " reported after its end"
                                 << failureContext();
                             EXPECT_GE(p.CurrentDuration, 0) << failureContext();
                         });
    }
    // Called just before Start is triggered, so reports from an earlier run do not count against
    // the new one.
    void runStarted() {
        runTerminated_.clear();
        runFinals_ = 0;
    }

    // ---- the steps

    void step() {
        // The 24 weights pick cases 0 to 23, and case 23 falls to default. The weights add up to
        // 81, so a plain wait (case 19) comes about 10 times in 81 and clear once in 81. A step
        // whose action is disabled turns into a wait, so every draw notes something.
        TForm1::Ui& ui = w->testUi();
        // weights: waiting lets conversions and the preview get somewhere between steps
        static const int kWeights[] = {6, 3, 2, 2, 4, 4, 5, 2,  5, 3, 3, 6,
                                       4, 2, 3, 2, 2, 3, 1, 10, 3, 3, 2, 1};
        std::discrete_distribution<int> which(std::begin(kWeights), std::end(kWeights));
        switch (which(rng_)) {
        case 0: { // one file through the open dialog
            if (!ui.actAddOne->isEnabled())
                return wait();
            const QString f = pickOf(MonkeyClips::get().all());
            note("add one " + QFileInfo(f).fileName().toStdString());
            // The file is placed in rec before the action fires.
            rec.nextFile = f;
            ui.actAddOne->trigger();
            break;
        }
        case 1: { // several files
            if (!ui.actAddMany->isEnabled())
                return wait();
            QStringList files;
            const QStringList all = MonkeyClips::get().all();
            // One to four picks, and the same file may be picked more than once.
            for (int n = 1 + pick(4); n > 0; --n)
                files << pickOf(all);
            std::string names;
            for (const QString& f : files)
                names += " " + QFileInfo(f).fileName().toStdString();
            note("add several" + names);
            rec.nextFiles = files;
            ui.actAddMany->trigger();
            break;
        }
        case 2: { // a folder
            if (!ui.actAddFolder->isEnabled())
                return wait();
            const bool media = !chance(3);
            note(media ? "add the folder with media" : "add the folder of text files");
            rec.nextFolder = media ? MonkeyClips::get().folderWithMedia()
                                   : MonkeyClips::get().folderWithoutMedia();
            ui.actAddFolder->trigger();
            break;
        }
        case 3: { // dropped files and a folder
            // Dropping calls addPaths directly, with no enabled check. Paths can therefore arrive
            // while a run is converting.
            QStringList paths{pickOf(MonkeyClips::get().media())};
            if (chance(2))
                paths << MonkeyClips::get().folderWithMedia();
            note("drop " + std::to_string(paths.size()) + " paths");
            w->addPaths(paths);
            break;
        }
        case 4: { // category
            if (!ui.bsSkinOfficeComboBox2->isEnabled())
                return wait();
            const int c = pick(ui.bsSkinOfficeComboBox2->count());
            note("category " + std::to_string(c));
            w->selectCategory(c);
            break;
        }
        case 5: { // format
            if (!ui.bsSkinOfficeComboBox1->isEnabled())
                return wait();
            const int f = pick(ui.bsSkinOfficeComboBox1->count());
            note("format " + std::to_string(f));
            w->selectFormat(f);
            break;
        }
        case 6: { // a preset
            // The kind is drawn from 0 to kPresetKindCount-1. presetBox sends Aspect to
            // bsSkinComboBox4.
            const auto kind = static_cast<catalogue::PresetKind>(pick(catalogue::kPresetKindCount));
            QComboBox* box = presetBox(kind);
            if (!box->isEnabled() || box->count() == 0)
                return wait();
            const int p = pick(box->count());
            note("preset " + std::to_string(catalogue::index(kind)) + " entry " +
                 std::to_string(p));
            w->selectPreset(kind, p);
            break;
        }
        case 7:
            if (!ui.actApplyToAll->isEnabled())
                return wait();
            note("apply the format to all");
            ui.actApplyToAll->trigger();
            break;
        case 8:
            if (!ui.actStart->isEnabled())
                return wait();
            note("start");
            runStarted();
            ui.actStart->trigger();
            break;
        case 9:
            if (!ui.actStop->isEnabled())
                return wait();
            note("stop");
            ui.actStop->trigger();
            // With runEnded true, a leftover temporary output is a failure. If the engine still
            // reports running, checkOutputs returns at once.
            checkOutputs(/*runEnded=*/true);
            break;
        case 10:
            // Pause is tried before resume. When neither is enabled, the step becomes a wait.
            if (ui.actPause->isEnabled()) {
                note("pause");
                ui.actPause->trigger();
            } else if (ui.actResume->isEnabled()) {
                note("resume");
                ui.actResume->trigger();
            } else {
                wait();
            }
            break;
        case 11: { // select a row: the preview opens it
            if (rows() == 0)
                return wait();
            const int r = pick(rows());
            note("select row " + std::to_string(r));
            w->selectRow(r);
            break;
        }
        case 12: { // the preview's buttons
            // The fourth button is bsSkinButton16 while it is visible and bsSkinButton20
            // otherwise. Either one is labelled mute in the trail.
            QToolButton* buttons[] = {ui.bsSkinButton13, ui.bsSkinButton14, ui.bsSkinButton15,
                                      ui.bsSkinButton16->isVisible() ? ui.bsSkinButton16
                                                                     : ui.bsSkinButton20};
            const char* names[] = {"play", "pause", "stop", "mute"};
            const int b = pick(4);
            note(std::string("preview ") + names[b]);
            buttons[b]->click();
            break;
        }
        case 13: { // the slider
            // The target runs from 0 to the slider's maximum inclusive. setValue is bracketed by
            // the mouse-down and mouse-up handlers, like a drag.
            const int to = pick(ui.bsSkinSlider1->maximum() + 1);
            note("seek to " + std::to_string(to));
            w->bsSkinSlider1MouseDown();
            ui.bsSkinSlider1->setValue(to);
            w->bsSkinSlider1MouseUp();
            break;
        }
        case 14: { // a snapshot, in one of the four picture formats
            // The picture format is chosen first, and then the snapshot button is clicked.
            const int format = pick(4);
            note("snapshot as format " + std::to_string(format));
            w->pictureItemClick(format);
            ui.bsSkinButton22->click();
            break;
        }
        case 15:
            if (!ui.actRemove->isEnabled())
                return wait();
            note("remove the selected row");
            ui.actRemove->trigger();
            break;
        // Moves up or down with no enabled check and with whatever row is selected.
        case 16: {
            const bool up = chance(2);
            note(up ? "move up" : "move down");
            (up ? ui.actMoveUp : ui.actMoveDown)->trigger();
            break;
        }
        case 17: { // rename in place, then Enter, Esc or a click elsewhere
            // The new name is 名字0 to 名字4, so rows often get the same name.
            if (!ui.N26->isEnabled() || w->selectedRowIndex() < 0)
                return wait();
            const int how = pick(3);
            const char* names[] = {"enter", "escape", "focus out"};
            note(std::string("rename, then ") + names[how]);
            ui.N26->trigger();
            ui.edt->setText(QStringLiteral("名字%1").arg(pick(5)));
            if (how == 0)
                QTest::keyClick(ui.edt, Qt::Key_Return);
            else if (how == 1)
                QTest::keyClick(ui.edt, Qt::Key_Escape);
            else
                w->edtExit();
            break;
        }
        case 18:
            if (!ui.actClear->isEnabled())
                return wait();
            note("clear");
            ui.actClear->trigger();
            break;
        case 19:
            wait();
            break;
        case 20:
            editRow();
            break;
        case 21: { // the rate mode: the presets, a size (now and then one too small) or a quality
            if (!ui.rateModeButton->isEnabled())
                return wait();
            conversion::RateSettings rate = w->currentRate();
            // Draws one of three modes. A size target is 20,000 bytes one time in four, otherwise
            // 100,000 to 2,099,999 bytes. A quality runs from 0 to 51.
            rate.mode = static_cast<conversion::RateMode>(pick(3));
            if (rate.mode == conversion::RateMode::TargetSize)
                rate.targetBytes = chance(4) ? 20'000 : 100'000 + pick(2'000'000);
            if (rate.mode == conversion::RateMode::Quality)
                rate.quality = pick(52);
            note("rate mode " + conversion::rateSummary(rate).toStdString());
            w->chooseRate(rate);
            break;
        }
        case 22: { // rows joined (a few of them, or one for its spans), or a joined row undone
            // The selected row is unjoined only half the time, even when it is joined.
            if (!ui.actJoinRows->isEnabled() || w->fileList().isEmpty())
                return wait();
            const int row = w->selectedRowIndex();
            if (row >= 0 && w->fileList().at(row).joined() && chance(2)) {
                note("unjoin the selected row");
                ui.actUnjoinRow->trigger();
                break;
            }
            // One to three row indexes are drawn, and repeats are allowed. The chooser is replaced
            // by a lambda that returns exactly this list, so no dialog asks which rows to join.
            std::vector<int> rows;
            for (int n = 1 + pick(3); n > 0; --n)
                rows.push_back(pick(w->fileList().size()));
            note("join " + std::to_string(rows.size()) + " rows");
            ui.rowJoining->setRowChooser([rows](QWidget*, const QStringList&, int) {
                return std::optional<std::vector<int>>(rows);
            });
            ui.actJoinRows->trigger();
            break;
        }
        default: { // wait for the run to end, as a user who watches it would
            note("wait for the run to end");
            QElapsedTimer t;
            t.start();
            // Polls every 50 ms for up to 20 s. Outputs are checked as ended only if the engine
            // really stopped.
            while (w->FFVCL->Running() && t.elapsed() < 20000)
                QTest::qWait(50);
            QTest::qWait(100);
            if (!w->FFVCL->Running())
                checkOutputs(/*runEnded=*/true);
            break;
        }
        }
        // A pause of up to 59 ms after every step lets queued events run before the invariants are
        // checked.
        QTest::qWait(pick(60));
    }

    // The selected row's editor: a few of its controls in a random order, then 确定 or 取消.
    void editRow() {
        TForm1::Ui& ui = w->testUi();
        const int row = w->selectedRowIndex();
        if (!ui.actEditRow->isEnabled() || row < 0)
            return wait();
        if (w->fileList().at(row).joined()) {
            note("open the joined row's editor, move a part, then 确定 or 取消");
            ui.actEditRow->trigger();
            JoinedRowEditor* joined = ui.rowJoining->partsEditor();
            ASSERT_NE(joined, nullptr) << failureContext();
            // The part is drawn from 0 to size-1, or 0 when there are no parts.
            joined->setCurrentPart(pick(static_cast<int>(joined->parts().size())));
            switch (pick(3)) {
            case 0:
                joined->moveUp();
                break;
            case 1:
                joined->moveDown();
                break;
            default:
                joined->removePart();
                break;
            }
            // Accepts or rejects with even odds.
            chance(2) ? joined->accept() : joined->reject();
            QTest::qWait(20);
            return;
        }
        note("open the row's editor");
        ui.actEditRow->trigger();
        RowEditor* editor = w->rowEditor();
        ASSERT_NE(editor, nullptr) << failureContext();
        RowEditor::Ui& e = editor->testUi();
        // Seeks land on whole percents of the length. For example, a length of 3,000,000 us and a
        // pick of 37 give 3,000,000*37/100 = 1,110,000 us. A length of zero or less always seeks
        // to 0.
        const qint64 length = w->fileList().at(row).probe.durationUs;
        for (int n = 1 + pick(5); n > 0; --n) {
            switch (pick(9)) {
            case 0:
                note("editor: play or pause");
                e.playPause->click();
                break;
            case 1: {
                const qint64 at = length > 0 ? length * pick(101) / 100 : 0;
                note("editor: seek to " + std::to_string(at) + " us, set as start");
                editor->player()->Seek(at, engine::sfAny, true);
                e.setStart->click();
                break;
            }
            case 2: {
                const qint64 at = length > 0 ? length * pick(101) / 100 : 0;
                note("editor: seek to " + std::to_string(at) + " us, set as end");
                editor->player()->Seek(at, engine::sfAny, true);
                e.setEnd->click();
                break;
            }
            case 3: {
                QPushButton* turns[] = {e.turnLeft, e.turnRight, e.mirrorH, e.mirrorV};
                const int which = pick(4);
                note("editor: turn or mirror " + std::to_string(which));
                turns[which]->click();
                break;
            }
            case 4: {
                note("editor: find black bars");
                e.autoCrop->click();
                QElapsedTimer t;
                t.start();
                // Waits up to 20 s for the black-bar search to finish before the next action.
                while (editor->busy() && t.elapsed() < 20000)
                    QTest::qWait(20);
                break;
            }
            case 5: { // a crop drawn on the picture
                // Both points fall inside the picture area, from its left or top up to width-1 or
                // height-1 past it. A zero-width area puts the x coordinate at its left edge.
                const QRect area = e.canvas->pictureArea();
                const QPoint from(area.left() + pick(area.width()),
                                  area.top() + pick(area.height()));
                const QPoint to(area.left() + pick(area.width()), area.top() + pick(area.height()));
                note("editor: drag a crop");
                QTest::mousePress(e.canvas, Qt::LeftButton, {}, from);
                QTest::mouseMove(e.canvas, to);
                QTest::mouseRelease(e.canvas, Qt::LeftButton, {}, to);
                break;
            }
            case 6:
                if (e.audioTrack->count() > 1) {
                    note("editor: another sound track");
                    e.audioTrack->setCurrentIndex(pick(e.audioTrack->count()));
                }
                break;
            case 7:
                note("editor: no trim");
                e.clearTrim->click();
                break;
            default:
                note("editor: crop off or on");
                e.cropOn->click();
                break;
            }
            QTest::qWait(pick(40));
        }
        // The settings are taken before the button is clicked, so they are what the editor held
        // when it closed.
        const conversion::EditSettings chosen = editor->settings();
        // chance(3) gives a bool, which is compared with 1, so ok is true two times in three.
        const bool ok = chance(3) != 1;
        note(ok ? "editor: 确定" : "editor: 取消");
        (ok ? e.ok : e.cancel)->click();
        // An editor still visible after the click did not close. It is then cancelled, and nothing
        // is checked against the row.
        const bool refused = editor->isVisible();
        if (refused) {
            // the editor refused what it was given (it said why): give it up
            note("editor: refused, 取消");
            e.cancel->click();
        } else if (ok) {
            // After an accepted edit, the row holds exactly the chosen settings. Its Duration
            // column must show the text of durationToConvertUs for that row.
            ASSERT_EQ(w->fileList().at(row).settings.edit, chosen) << failureContext();
            ASSERT_EQ(
                col(row, S::Duration),
                conversion::durationText(medialist::durationToConvertUs(w->fileList().at(row))))
                << failureContext();
        }
        QElapsedTimer gone;
        gone.start();
        // rowEditor() must become null within 5 s of the editor closing.
        while (w->rowEditor() && gone.elapsed() < 5000)
            QTest::qWait(5);
        ASSERT_EQ(w->rowEditor(), nullptr) << failureContext();
    }

    void wait() {
        // The wait runs from 20 ms to 719 ms.
        const int ms = 20 + pick(700);
        note("wait " + std::to_string(ms) + " ms");
        QTest::qWait(ms);
    }

    // Maps each preset kind to its box. Aspect breaks out of the switch to the bsSkinComboBox4
    // return at the end.
    QComboBox* presetBox(catalogue::PresetKind kind) const {
        TForm1::Ui& ui = w->testUi();
        switch (kind) {
        case catalogue::PresetKind::FrameSize:
            return ui.bsSkinComboBox1;
        case catalogue::PresetKind::VideoBitrate:
            return ui.bsSkinComboBox2;
        case catalogue::PresetKind::FrameRate:
            return ui.bsSkinComboBox9;
        case catalogue::PresetKind::AudioBitrate:
            return ui.bsSkinComboBox3;
        case catalogue::PresetKind::SampleRate:
            return ui.bsSkinComboBox10;
        case catalogue::PresetKind::Aspect:
            break;
        }
        return ui.bsSkinComboBox4;
    }

    // ---- the rules that hold after every step

    void checkInvariants() {
        // The view must have one row per list entry, and the list must stay within kMaxRows. Each
        // caption must equal its row's input path.
        const medialist::MediaList& list = w->fileList();
        const QAbstractItemModel* model = w->testUi().lvFiles->model();
        ASSERT_EQ(model->rowCount(), list.size()) << failureContext();
        ASSERT_LE(list.size(), medialist::kMaxRows) << failureContext();
        std::set<int> taskNumbers;
        for (int r = 0; r < list.size(); ++r) {
            const medialist::MediaRow& row = list.at(r);
            ASSERT_EQ(caption(r), row.inputPath) << "row " << r << failureContext();
            // every row's task is its own
            if (row.taskNumber > 0) {
                // Only positive task numbers count, and no two rows may share one.
                ASSERT_TRUE(taskNumbers.insert(row.taskNumber).second)
                    << "two rows with task " << row.taskNumber << failureContext();
            }
            if (const auto percent = medialist::progressPercent(row.progress)) {
                ASSERT_GE(*percent, 0) << failureContext();
                ASSERT_LE(*percent, 100) << failureContext();
            }
            // a percent, after the pass of a size target ("第2遍 75%")
            const QString shown = col(r, S::Progress).section(QLatin1Char(' '), -1);
            if (shown.endsWith(QLatin1Char('%'))) {
                bool ok = false;
                const int p = shown.chopped(1).toInt(&ok);
                ASSERT_TRUE(ok && p >= 0 && p <= 100)
                    << "row " << r << " shows " << shown.toStdString() << failureContext();
            }
        }
        // while a run goes on, its tasks are the rows' tasks, one each
        if (w->FFVCL->Running()) {
            const int tasks = w->FFVCL->TaskCount();
            ASSERT_EQ(static_cast<int>(taskNumbers.size()), tasks) << failureContext();
            if (tasks > 0) {
                ASSERT_EQ(*taskNumbers.begin(), 1) << failureContext();
                ASSERT_EQ(*taskNumbers.rbegin(), tasks) << failureContext();
            }
        }
        ASSERT_LE(runFinals_, 1) << "two final reports in one run" << failureContext();
        // With runEnded false, a temporary file is tolerated while idle. Only the stop, end-of-run
        // and end-of-seed checks treat one as a failure.
        if (!w->FFVCL->Running())
            checkOutputs(/*runEnded=*/false);
    }

    // Outputs appear whole: a temporary file only while a run goes on, and every finished file
    // opens with ffprobe and holds a stream. A file checked once is removed (a long run would
    // fill the disk), and so are the snapshots, which must read as pictures.
    void checkOutputs(bool runEnded) {
        // Outputs are not checked while the engine runs, since files may be half written then. A
        // null w means the window is already gone and the check goes on.
        if (w && w->FFVCL->Running())
            return;
        // QDir::Hidden is needed so that names starting with a dot are listed as well.
        QDirIterator it(outFolder(), QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = it.fileName();
            if (name.startsWith(QLatin1Char('.'))) {
                // the engine's temporary output: never left once no run goes on
                if (runEnded)
                    ADD_FAILURE() << "a temporary output stayed: " << name.toStdString()
                                  << failureContext();
                continue;
            }
            const QJsonObject probed = testmedia::probeJson(path);
            const QJsonArray streams = probed.value(QStringLiteral("streams")).toArray();
            EXPECT_FALSE(streams.isEmpty())
                << "an output that does not open: " << name.toStdString() << failureContext();
            // Each output is removed after probing, whether or not it opened.
            QFile::remove(path);
        }
        QDirIterator shots(shots_, QDir::Files);
        while (shots.hasNext()) {
            const QString path = shots.next();
            QImageReader reader(path);
            // A snapshot must decode as a picture, and each one is removed once read.
            EXPECT_FALSE(reader.read().isNull())
                << "a snapshot that does not read: " << path.toStdString() << failureContext();
            QFile::remove(path);
        }
    }

    unsigned seed_ = 0;
    std::mt19937 rng_;
    std::vector<std::string> steps_;
    // Holds the task indexes that ended in the current run. It is cleared by runStarted and at
    // each new seed.
    std::set<int> runTerminated_;
    int runFinals_ = 0;
    QString shots_;
    // Maps each input path to its SHA-1 from SetUp.
    std::map<QString, QByteArray> inputs_;
};

TEST_F(Monkey, RandomUseKeepsTheListWholeAndNeverCrashes) {
    // The total time comes from CHENFAN_MONKEY_SECONDS, and the first seed from
    // CHENFAN_MONKEY_SEED or the current seconds modulo 100000.
    const qint64 totalMs = qint64(envInt("CHENFAN_MONKEY_SECONDS", 60)) * 1000;
    const unsigned first = static_cast<unsigned>(envInt(
        "CHENFAN_MONKEY_SEED", static_cast<int>(QDateTime::currentSecsSinceEpoch() % 100000)));
    // A window lives for a minute or so, then the next seed makes a new one.
    const qint64 perWindowMs = std::min<qint64>(totalMs, 90000);
    QElapsedTimer clock;
    clock.start();
    unsigned seed = first;
    while (clock.elapsed() < totalMs && !HasFatalFailure()) {
        runSeed(seed++, std::min(perWindowMs, totalMs - clock.elapsed()));
    }
    // seed - 1 is the last seed that was run.
    std::printf("monkey: %d steps in %d windows, seeds %u to %u, %lld s\n", stepsTaken_,
                windowsMade_, first, seed - 1, static_cast<long long>(clock.elapsed() / 1000));
}

} // namespace
