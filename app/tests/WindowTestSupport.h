#pragma once
// What the window tests share: recording fakes of the desktop's services, short clips made once
// per test program, and a fixture that makes a window over a temporary settings folder.

#include "FFmpegVCL.h"
#include "FileListView.h"
#include "MainWindow.h"
#include "OfficeComboBox.h"
#include "OptionsDialog.h"
#include "PlatformServices.h"
#include "QtPrinters.h"
#include "TestMedia.h"
#include "WindowControls.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <memory>

using S = conversion::SubItem;

namespace windowtest {

// With CHENFAN_SCREENSHOTS=DIR, keeps a picture of `widget` as NAME.png there, for a person to look
// at; nothing otherwise.
inline void keepShot(QWidget* widget, const QString& name) {
    const QString folder = qEnvironmentVariable("CHENFAN_SCREENSHOTS");
    if (folder.isEmpty() || !widget)
        return;
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

struct Recorder {
    QStringList messages;
    QStringList opened;
    QString nextFile;
    QStringList nextFiles;
    QString nextFolder;
    int powerOffs = 0;
    int sounds = 0;
    medialist::ProbeFunction probe; // the engine's when empty
    QStringList questions;          // caption|text of each question asked
    bool answer = false;            // what the user answers: true for 是
    QStringList notifications;      // summary|body of each desktop notification
    QString nextSubtitle;           // what the subtitle file chooser answers
    QStringList dialogFilters;      // what the last open dialog offered
};

class FakePower : public platform::PowerControl {
public:
    explicit FakePower(Recorder* r) : r_(r) {}
    bool SetPrivilege(const QString&, bool) override { return true; }
    bool PowerOff() override {
        ++r_->powerOffs;
        return true;
    }

private:
    Recorder* r_;
};

class FakeSound : public platform::SoundPlayer {
public:
    explicit FakeSound(Recorder* r) : r_(r) {}
    void PlayAsync(const QString&) override { ++r_->sounds; }

private:
    Recorder* r_;
};

class FakeNotifier : public platform::DesktopNotifier {
public:
    explicit FakeNotifier(Recorder* r) : r_(r) {}
    void Notify(const QString& summary, const QString& body) override {
        r_->notifications << summary + QStringLiteral("|") + body;
    }

private:
    Recorder* r_;
};

inline WindowServices recordingServices(Recorder* r) {
    WindowServices s;
    s.openFileName = [r](QWidget*, const QString&, const QStringList& filters) {
        r->dialogFilters = filters;
        return r->nextFile;
    };
    s.openFileNames = [r](QWidget*, const QString&, const QStringList& filters) {
        r->dialogFilters = filters;
        return r->nextFiles;
    };
    s.existingDirectory = [r](QWidget*, const QString&, const QString&) { return r->nextFolder; };
    s.openSubtitleFile = [r](QWidget*, const QString&, const QString&) { return r->nextSubtitle; };
    s.message = [r](QWidget*, QMessageBox::Icon, const QString& caption, const QString& text) {
        r->messages << caption + QStringLiteral("|") + text;
    };
    s.question = [r](QWidget*, const QString& caption, const QString& text) {
        r->questions << caption + QStringLiteral("|") + text;
        return r->answer;
    };
    s.openUrl = [r](const QUrl& url) { r->opened << url.toString(); };
    s.errorReport = [r](QWidget*, const QString& text) { r->messages << text; };
    s.skinChooser = [](QWidget*, int) { return std::optional<int>(); };
    s.execDialog = [](QWidget*) {};
    s.power = std::make_shared<FakePower>(r);
    s.sound = std::make_shared<FakeSound>(r);
    s.notifier = std::make_shared<FakeNotifier>(r);
    s.probeFile = r->probe;
    return s;
}

// Clips shared by the tests of this file, made once.
class Clips {
public:
    static Clips& get() {
        static Clips clips;
        return clips;
    }
    QString path(const QString& name) const { return dir_.filePath(name); }

private:
    Clips() {
        for (const char* n : {"a.avi", "b.avi", "c.avi"})
            testmedia::makeAvClip(dir_.filePath(QString::fromLatin1(n)), 1.0, 160, 120);
        testmedia::makeAvClip(dir_.filePath(QStringLiteral("clip.mp4")), 1.5, 160, 120);
        testmedia::makeAvClip(dir_.filePath(QStringLiteral("longer.avi")), 2.6, 160, 120);
        // A raw H.264 stream: no container, so nothing tells its duration.
        testmedia::makeClip(dir_.filePath(QStringLiteral("raw.h264")),
                            {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=3"},
                            {"-c:v", "libx264"});
        QFile text(dir_.filePath(QStringLiteral("notes.txt")));
        if (text.open(QIODevice::WriteOnly))
            text.write("not a video\n");
        // Opens as media, but holds only a subtitle stream: nothing a task could convert.
        QFile subtitles(dir_.filePath(QStringLiteral("film.srt")));
        if (subtitles.open(QIODevice::WriteOnly))
            subtitles.write("1\n00:00:00,000 --> 00:00:01,000\nhello\n\n"
                            "2\n00:00:01,000 --> 00:00:02,000\nworld\n\n");
        testmedia::makeClip(dir_.filePath(QStringLiteral("tone.wav")),
                            {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"}, {});
    }
    QTemporaryDir dir_;
};

} // namespace windowtest

class WindowFlow : public ::testing::Test {
protected:
    void SetUp() override {
        out.mkpath(QStringLiteral("out"));
        QFile ini(dir.filePath(QStringLiteral("option.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[OutPath]\nOutPath=%1\n")
                      .arg(QDir::toNativeSeparators(outFolder()))
                      .toUtf8());
        ini.close();
        makeWindow();
    }
    void makeWindow() {
        // the Options dialog is a child of the window it belongs to
        opts.reset();
        w.reset();
        const settings::SettingsFile file(dir.filePath(QStringLiteral("option.ini")));
        w = std::make_unique<TForm1>(file, windowtest::recordingServices(&rec));
        opts = std::make_unique<settings::TForm5>(
            file, [this](bool on) { w->FFVCL->SetPreview(on); }, w.get(),
            [](QWidget*, const QString&) {});
        w->setDialogs(nullptr, opts.get());
    }
    QString outFolder() const { return dir.filePath(QStringLiteral("out")); }
    // A copy of a shared clip under another name, for a test that makes it vanish.
    QString copyOfClip(const QString& clip, const QString& as) {
        const QString path = copies.filePath(as);
        EXPECT_TRUE(QFile::copy(windowtest::Clips::get().path(clip), path)) << as.toStdString();
        return path;
    }
    // What the list shows: the caption column and the sub-items, as the view reads them.
    QString text(int row, int column) const {
        const QAbstractItemModel* model = w->testUi().lvFiles->model();
        return model->index(row, column).data().toString();
    }
    QString col(int row, S s) const { return text(row, static_cast<int>(s) + 1); }
    QString caption(int row) const { return text(row, 0); }
    int rows() const { return w->testUi().lvFiles->model()->rowCount(); }
    // Runs the event loop until the adds under way have ended with their selection and the
    // preview has opened (or the time is up).
    bool settle(int ms = 60000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (!w->adding() && !w->previewOpening())
                return true;
            QTest::qWait(10);
        }
        return false;
    }
    void addOne(const QString& path) {
        rec.nextFile = path;
        w->testUi().actAddOne->trigger();
        ASSERT_TRUE(settle());
    }
    void addMany(const QStringList& files) {
        rec.nextFiles = files;
        w->testUi().actAddMany->trigger();
        ASSERT_TRUE(settle());
    }
    // Runs the event loop until a row's "当前时间" moves on from `before` (the run's first report
    // for it), and tells whether the run is still under way then. The engine converts a plain
    // test picture many times faster than real time, so a fixed wait may see a run ended.
    bool waitUnderWay(int row, const QString& before, int ms = 30000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && col(row, S::CurrentTime) == before)
            QTest::qWait(5);
        return col(row, S::CurrentTime) != before && w->FFVCL->Running();
    }
    // Runs the event loop until the window reaches Finished (Stop off, Clear on) or time ends.
    bool waitFinished(int ms = 60000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QTest::qWait(50);
            if (!w->FFVCL->Running() && w->testUi().tbClear->isEnabled() &&
                !w->testUi().tbStop->isEnabled())
                return true;
        }
        return false;
    }

    QTemporaryDir dir;
    QTemporaryDir copies;
    QDir out{dir.path()};
    windowtest::Recorder rec;
    std::unique_ptr<TForm1> w;
    std::unique_ptr<settings::TForm5> opts;
};
