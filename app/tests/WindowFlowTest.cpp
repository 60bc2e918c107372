// The window driven as a user drives it, with the real engine on short generated clips and
// injected dialogs (no real modal dialog, no power-off, no sound).
#include "WindowTestSupport.h"

#include "Analysis.h"
#include "EngineProbe.h"
#include "FFPlayer.h"
#include "RowTexts.h"

#include <QDragEnterEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSlider>

#include <condition_variable>
#include <future>
#include <mutex>

using namespace windowtest;

namespace {
// A minute of 640x480 picture and sound, made once, for the tests that end a run midway: the
// engine converts a plain test picture many times faster than real time, so a shorter clip may
// be converted before the test acts.
QString minuteClip() {
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString p = folder.filePath(QStringLiteral("long.mp4"));
        return testmedia::makeAvClip(p, 60.0, 640, 480) ? p : QString();
    }();
    return path;
}
} // namespace

TEST_F(WindowFlow, AddingAClipFillsItsRowAndKeepsTheShownPresets) {
    addOne(Clips::get().path(QStringLiteral("clip.mp4")));
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(caption(0), Clips::get().path(QStringLiteral("clip.mp4")));
    EXPECT_EQ(col(0, S::Duration), QStringLiteral("00:00:01"));
    EXPECT_TRUE(col(0, S::FileSize).endsWith(QStringLiteral("MB")));
    EXPECT_EQ(col(0, S::OutputFile), QStringLiteral("clip.flv"));
    EXPECT_EQ(col(0, S::TaskNumber), QStringLiteral("1"));
    EXPECT_EQ(col(0, S::FormatKey), QStringLiteral("100"));
    EXPECT_EQ(col(0, S::PresetPositions), QStringLiteral("000310000901"));
    EXPECT_EQ(col(0, S::AudioCodec), QStringLiteral("libmp3lame"));
    EXPECT_EQ(col(0, S::FileExt), QStringLiteral(".flv"));
    // what "816 kbps" says, also after the selection that ends the add
    EXPECT_EQ(col(0, S::VideoBitrate), QStringLiteral("816000"));
    EXPECT_EQ(col(0, S::FrameRate), QStringLiteral("25.00"));
    EXPECT_EQ(col(0, S::SampleRate), QStringLiteral("22050"));
    EXPECT_EQ(col(0, S::DisableVideo), QStringLiteral("False"));
    EXPECT_EQ(w->selectedRowIndex(), 0);
    EXPECT_FALSE(w->testUi().pnlEmptyList->isVisibleTo(w.get()));
    EXPECT_TRUE(w->testUi().tbStart->isEnabled());
    EXPECT_TRUE(w->logLines().contains(QStringLiteral("***Can do convert.")));
}

TEST_F(WindowFlow, AddingANewFileNeverRewritesTheSelectedRow) {
    addOne(Clips::get().path(QStringLiteral("a.avi")));
    w->selectPreset(catalogue::PresetKind::VideoBitrate, 5); // "1600 kbps"
    EXPECT_EQ(col(0, S::VideoBitrate), QStringLiteral("1600000"));
    addOne(Clips::get().path(QStringLiteral("b.avi")));
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(col(0, S::VideoBitrate), QStringLiteral("1600000"));
    EXPECT_EQ(col(1, S::VideoBitrate), QStringLiteral("1600000"));
    // back on row A, the lists show A's own choice
    w->selectRow(0);
    EXPECT_EQ(w->testUi().bsSkinComboBox2->currentText(), QStringLiteral("1600 kbps"));
    EXPECT_EQ(col(0, S::VideoBitrate), QStringLiteral("1600000"));
}

TEST_F(WindowFlow, SelectingARowRestoresItsFormatAndPresets) {
    addOne(Clips::get().path(QStringLiteral("a.avi")));
    w->selectCategory(2); // 常用音频, with row A selected: A becomes an MP3 row
    w->selectFormat(2);   // WAV
    EXPECT_EQ(col(0, S::FormatKey), QStringLiteral("302"));
    EXPECT_EQ(col(0, S::OutputFile), QStringLiteral("a.wav"));
    EXPECT_EQ(col(0, S::DisableVideo), QStringLiteral("True"));
    // the lists move away; selecting the row brings back the third category, third format
    w->testUi().lvFiles->clearSelection();
    w->selectCategory(0);
    w->selectRow(0);
    EXPECT_EQ(w->testUi().bsSkinOfficeComboBox2->currentIndex(), 2);
    EXPECT_EQ(w->testUi().bsSkinOfficeComboBox1->currentIndex(), 2);
    EXPECT_FALSE(w->testUi().bsSkinComboBox1->isEnabled());
    // a stored position outside its list restores nothing
    conversion::RowSettings broken = w->fileList().at(0).settings;
    broken.choice.presets[catalogue::index(catalogue::PresetKind::VideoBitrate)] = 77;
    w->fileList().setSettings(0, broken);
    w->testUi().lvFiles->clearSelection();
    w->selectCategory(4);
    w->selectRow(0);
    EXPECT_EQ(w->testUi().bsSkinOfficeComboBox2->currentIndex(), 4);
}

TEST_F(WindowFlow, SeveralFilesComeInReverseAndNonMediaIsSkipped) {
    addMany(
        {Clips::get().path(QStringLiteral("a.avi")), Clips::get().path(QStringLiteral("notes.txt")),
         Clips::get().path(QStringLiteral("b.avi")), Clips::get().path(QStringLiteral("c.avi"))});
    ASSERT_EQ(rows(), 3);
    EXPECT_TRUE(caption(0).endsWith(QStringLiteral("c.avi")));
    EXPECT_TRUE(caption(2).endsWith(QStringLiteral("a.avi")));
    EXPECT_EQ(w->selectedRowIndex(), 2);
    EXPECT_TRUE(w->logLines().join('\n').contains(QStringLiteral("***File load error: ")));
    // both open dialogs offer the list the window made when it opened
    EXPECT_EQ(rec.dialogFilters, medialist::openDialogNameFilters());

    // a non-media file alone adds nothing and changes no group
    const auto groups = w->groupStates();
    rec.dialogFilters.clear();
    addOne(Clips::get().path(QStringLiteral("notes.txt")));
    EXPECT_EQ(rec.dialogFilters, medialist::openDialogNameFilters());
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(w->groupStates(), groups);
}

TEST_F(WindowFlow, DroppedFilesAndFoldersAreAddedButNotDuringAConversion) {
    QTemporaryDir media;
    QFile::copy(Clips::get().path(QStringLiteral("b.avi")),
                media.filePath(QStringLiteral("b.avi")));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Clips::get().path(QStringLiteral("a.avi"))),
                  QUrl::fromLocalFile(media.path()),
                  QUrl(QStringLiteral("https://example.com/x.avi"))});
    // Enter then drop, as a drag from a file manager delivers them; true when the drop was taken.
    auto drop = [&](QWidget* target) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        return settle();
    };
    // The empty list shows its drop zone first.
    ASSERT_TRUE(drop(w->testUi().pnlEmptyList));
    ASSERT_EQ(rows(), 2); // a.avi and the folder's b.avi; the web address is not a file
    QStringList names;
    for (int i = 0; i < rows(); ++i)
        names << QFileInfo(caption(i)).fileName();
    EXPECT_EQ(names, QStringList({"b.avi", "a.avi"}));

    // Onto the list itself; then, once Start has locked the list, a drag is refused.
    data.setUrls({QUrl::fromLocalFile(Clips::get().path(QStringLiteral("c.avi")))});
    ASSERT_TRUE(drop(w->testUi().lvFiles->viewport()));
    ASSERT_EQ(rows(), 3);
    w->testUi().tbStart->click();
    EXPECT_FALSE(drop(w->testUi().lvFiles->viewport()));
    EXPECT_EQ(rows(), 3);
    ASSERT_TRUE(waitFinished());
}

TEST_F(WindowFlow, FolderAddsItsMediaOrSaysItFoundNone) {
    QTemporaryDir media;
    QFile::copy(Clips::get().path(QStringLiteral("a.avi")),
                media.filePath(QStringLiteral("a.avi")));
    QFile::copy(Clips::get().path(QStringLiteral("b.avi")),
                media.filePath(QStringLiteral("b.avi")));
    QFile::copy(Clips::get().path(QStringLiteral("notes.txt")),
                media.filePath(QStringLiteral("notes.txt")));
    rec.nextFolder = media.path();
    w->testUi().actAddFolder->trigger();
    ASSERT_TRUE(settle());
    EXPECT_EQ(rows(), 2);
    EXPECT_TRUE(rec.messages.isEmpty());

    QTemporaryDir texts;
    QFile::copy(Clips::get().path(QStringLiteral("notes.txt")),
                texts.filePath(QStringLiteral("x.txt")));
    rec.nextFolder = texts.path();
    w->testUi().ddAddFolder->trigger();
    ASSERT_TRUE(settle());
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(rec.messages,
              QStringList({QStringLiteral("提示|在该目录没有发现可以用的视频或音频文件！")}));
}

TEST_F(WindowFlow, MovingRemovingAndClearing) {
    for (const char* n : {"a.avi", "b.avi", "c.avi"})
        addOne(Clips::get().path(QString::fromLatin1(n)));
    auto names = [this] {
        QStringList n;
        for (int i = 0; i < rows(); ++i)
            n << QFileInfo(caption(i)).fileName();
        return n;
    };
    ASSERT_EQ(names(), QStringList({"a.avi", "b.avi", "c.avi"}));
    w->selectRow(1);
    w->testUi().actMoveUp->trigger();
    EXPECT_EQ(names(), QStringList({"b.avi", "a.avi", "c.avi"}));
    EXPECT_EQ(w->selectedRowIndex(), 0);
    EXPECT_EQ(col(0, S::TaskNumber), QStringLiteral("2")); // numbers travel with the content
    w->testUi().actMoveUp->trigger();
    EXPECT_EQ(names(), QStringList({"b.avi", "a.avi", "c.avi"}));
    w->testUi().actMoveDown->trigger();
    w->testUi().actMoveDown->trigger();
    EXPECT_EQ(names(), QStringList({"a.avi", "c.avi", "b.avi"}));
    EXPECT_EQ(w->selectedRowIndex(), 2);
    EXPECT_EQ(w->fileList().rows().size(), 3u); // the option records are the rows' own

    // remove the middle row (task number 3): the numbers above it come down
    w->selectRow(1);
    w->testUi().tbRemove->click();
    EXPECT_EQ(names(), QStringList({"a.avi", "b.avi"}));
    EXPECT_EQ(col(0, S::TaskNumber), QStringLiteral("1"));
    EXPECT_EQ(col(1, S::TaskNumber), QStringLiteral("2"));
    EXPECT_EQ(w->FFVCL->TaskCount(), 0); // adding makes no task: Start makes them
    EXPECT_EQ(w->selectedRowIndex(), 0);

    w->testUi().tbClear->click();
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(w->fileList().isEmpty());
    EXPECT_TRUE(w->testUi().pnlEmptyList->isVisibleTo(w.get()));
    EXPECT_FALSE(w->testUi().tbStart->isEnabled());
    EXPECT_TRUE(w->testUi().tbAdd->isEnabled());

    w->testUi().tbRemove->click(); // disabled: nothing
    w->btnRemoveClick();
    EXPECT_EQ(rec.messages.last(), QStringLiteral("提示|请先选择您需要删除的项目！"));
}

// After a run the rows' tasks are the engine's: removing a row removes its task, and the rows
// above it close up over its number.
TEST_F(WindowFlow, RemovingARowAfterARunRemovesItsTask) {
    const QString longer = minuteClip();
    ASSERT_FALSE(longer.isEmpty());
    addOne(longer);
    addOne(Clips::get().path(QStringLiteral("a.avi")));
    addOne(Clips::get().path(QStringLiteral("b.avi")));
    w->testUi().tbStart->click();
    ASSERT_TRUE(waitUnderWay(0, col(0, S::CurrentTime)));
    w->testUi().tbStop->click();
    ASSERT_EQ(w->FFVCL->TaskCount(), 3);
    w->selectRow(1);
    w->testUi().tbRemove->click();
    EXPECT_EQ(w->FFVCL->TaskCount(), 2);
    EXPECT_EQ(col(0, S::TaskNumber), QStringLiteral("1"));
    EXPECT_EQ(col(1, S::TaskNumber), QStringLiteral("2"));
    // a row added now has the next number and no task until the next Start
    addOne(Clips::get().path(QStringLiteral("c.avi")));
    EXPECT_EQ(col(2, S::TaskNumber), QStringLiteral("3"));
    EXPECT_EQ(w->FFVCL->TaskCount(), 2);
}

TEST_F(WindowFlow, RenameTakesTheCurrentFormatsExtension) {
    addOne(Clips::get().path(QStringLiteral("clip.mp4")));
    w->selectCategory(1);
    w->selectFormat(1); // MP4
    ASSERT_EQ(col(0, S::OutputFile), QStringLiteral("clip.mp4"));
    w->testUi().N26->trigger();
    EXPECT_TRUE(w->testUi().edt->isVisibleTo(w.get()));
    EXPECT_EQ(w->testUi().edt->text(), QStringLiteral("clip"));
    w->testUi().edt->setText(QString());
    w->edtExit(); // empty: nothing changes, the editor stays
    EXPECT_EQ(col(0, S::OutputFile), QStringLiteral("clip.mp4"));
    w->testUi().edt->setText(QStringLiteral("holiday"));
    w->edtExit();
    EXPECT_EQ(col(0, S::OutputFile), QStringLiteral("holiday.mp4"));
    EXPECT_FALSE(w->testUi().edt->isVisibleTo(w.get()));

    w->selectCategory(2);
    w->selectFormat(10); // FLAC, with the row selected
    EXPECT_EQ(col(0, S::OutputFile), QStringLiteral("holiday.flac"));
    w->testUi().bsSkinButton21->click();
    w->testUi().edt->setText(QStringLiteral("holiday"));
    w->edtExit();
    EXPECT_EQ(col(0, S::OutputFile), QStringLiteral("holiday.flac"));
}

// An output name is a file name only: one that would leave the output folder, or that a file
// system refuses, is refused in the editor with a "提示" and the row keeps its name.
TEST_F(WindowFlow, RenameRefusesNamesThatAreNotFileNames) {
    addOne(Clips::get().path(QStringLiteral("clip.mp4")));
    ASSERT_EQ(col(0, S::OutputFile), QStringLiteral("clip.flv"));
    for (const char* typed : {"../../escaped", "a/b:c*?", "..", "sub/name", "CON", ""}) {
        rec.messages.clear();
        w->testUi().N26->trigger();
        w->testUi().edt->setText(QString::fromUtf8(typed));
        QTest::keyClick(w->testUi().edt, Qt::Key_Return);
        EXPECT_EQ(col(0, S::OutputFile), QStringLiteral("clip.flv")) << typed;
        ASSERT_EQ(rec.messages.size(), 1) << typed;
        EXPECT_TRUE(rec.messages.first().startsWith(QStringLiteral("提示|")))
            << rec.messages.first().toStdString();
        // the editor stays for a correction, and Esc gives up
        EXPECT_TRUE(w->testUi().edt->isVisibleTo(w.get())) << typed;
        QTest::keyClick(w->testUi().edt, Qt::Key_Escape);
    }
    // a name in Chinese with blanks is a file name
    rec.messages.clear();
    w->testUi().N26->trigger();
    w->testUi().edt->setText(QStringLiteral("假期 2024"));
    QTest::keyClick(w->testUi().edt, Qt::Key_Return);
    EXPECT_EQ(col(0, S::OutputFile), QStringLiteral("假期 2024.flv"));
    // a row named after an input whose name holds what the editor refuses keeps that name
    // when it is taken back unchanged
    addOne(copyOfClip(QStringLiteral("clip.mp4"), QStringLiteral("ep:1.mp4")));
    ASSERT_EQ(col(1, S::OutputFile), QStringLiteral("ep:1.flv"));
    w->testUi().N26->trigger();
    QTest::keyClick(w->testUi().edt, Qt::Key_Return);
    EXPECT_EQ(col(1, S::OutputFile), QStringLiteral("ep:1.flv"));
    EXPECT_FALSE(w->testUi().edt->isVisibleTo(w.get()));
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join('\n').toStdString();
}

TEST_F(WindowFlow, SameFileTwiceGetsTwoNamesUnlessOverwriting) {
    addOne(Clips::get().path(QStringLiteral("clip.mp4")));
    addOne(Clips::get().path(QStringLiteral("clip.mp4")));
    EXPECT_EQ(col(0, S::OutputFile), QStringLiteral("clip.flv"));
    EXPECT_EQ(col(1, S::OutputFile), QStringLiteral("clip_1.flv"));
}

// "直接覆盖输出文件" lets a new file's output replace a file on disk, but never a file of the list.
TEST_F(WindowFlow, AnOutputNeverNamesAnInputOfTheListAlsoWhenOverwriting) {
    const settings::SettingsFile ini(dir.filePath(QStringLiteral("option.ini")));
    ini.WriteValue(QStringLiteral("Options"), QStringLiteral("Overwrite_File"),
                   QStringLiteral("0"));
    makeWindow();
    // an input that lies in the output folder under the name the next file's output would take
    const QString inOutput = out.filePath(QStringLiteral("out/clip.flv"));
    ASSERT_TRUE(QFile::copy(Clips::get().path(QStringLiteral("a.avi")), inOutput));
    addOne(inOutput);
    addOne(Clips::get().path(QStringLiteral("clip.mp4")));
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(col(0, S::OutputFile), QStringLiteral("clip_1.flv")); // not itself
    // not the first row's input; overwriting lets two rows share a name (they never run at once)
    EXPECT_EQ(col(1, S::OutputFile), QStringLiteral("clip_1.flv"));
}

TEST_F(WindowFlow, AFullListRefusesTheNextFile) {
    QStringList many;
    for (int i = 0; i < 502; ++i)
        many << Clips::get().path(QStringLiteral("a.avi"));
    addMany(many);
    EXPECT_EQ(rows(), 501);
    EXPECT_EQ(rec.messages.last(), QStringLiteral("提示|文件列表已满，最多只能添加501个文件！"));
}

TEST_F(WindowFlow, ConvertingThreeRowsOneAfterAnotherThenTheChosenAction) {
    for (const char* n : {"a.avi", "b.avi", "c.avi"})
        addOne(Clips::get().path(QString::fromLatin1(n)));
    // the last row converts without video
    conversion::RowSettings without = w->fileList().at(2).settings;
    without.profile.Video_DisableVideo = true;
    w->fileList().setSettings(2, without);
    ASSERT_EQ(col(2, S::DisableVideo), QStringLiteral("True"));
    w->testUi().tbStart->click();
    EXPECT_FALSE(w->testUi().tbAdd->isEnabled());
    EXPECT_TRUE(w->testUi().tbStop->isEnabled());
    EXPECT_FALSE(w->testUi().bsSkinOfficeComboBox1->isEnabled());
    ASSERT_TRUE(waitFinished());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(col(i, S::Progress), QStringLiteral("100%")) << i;
    EXPECT_EQ(col(0, S::CurrentTime), QStringLiteral("00:00:01"));
    // Finished: Add stays off until Clear
    EXPECT_FALSE(w->testUi().tbAdd->isEnabled());
    EXPECT_FALSE(w->testUi().actAddOne->isEnabled());
    EXPECT_TRUE(w->testUi().tbClear->isEnabled());
    EXPECT_FALSE(w->testUi().tbRemove->isEnabled());
    EXPECT_TRUE(w->testUi().bsSkinOfficeComboBox1->isEnabled());
    // the default completion action, exactly once: open the output folder
    ASSERT_EQ(rec.opened.size(), 1);
    EXPECT_EQ(QUrl(rec.opened.first()).toLocalFile(), QDir::toNativeSeparators(outFolder()));
    EXPECT_EQ(rec.powerOffs, 0);
    const QString noVideo = out.filePath(QStringLiteral("out/c.flv"));
    EXPECT_EQ(testmedia::probe(noVideo, "stream=codec_type"), QStringLiteral("audio"));
    EXPECT_EQ(
        testmedia::probe(out.filePath(QStringLiteral("out/a.flv")), "stream=codec_name", "v:0"),
        QStringLiteral("flv1"));
    w->testUi().tbClear->click();
    EXPECT_TRUE(w->testUi().tbAdd->isEnabled());
}

TEST_F(WindowFlow, AMovedRowConvertsInItsNewPlaceAndGetsItsOwnReports) {
    addOne(Clips::get().path(QStringLiteral("a.avi")));
    addOne(Clips::get().path(QStringLiteral("longer.avi")));
    w->selectRow(1);
    w->testUi().actMoveUp->trigger(); // longer.avi is now first
    w->testUi().tbStart->click();
    ASSERT_TRUE(waitFinished());
    // Each row's last report is its own file's: 2.6 s against 1 s.
    EXPECT_EQ(col(0, S::CurrentTime), QStringLiteral("00:00:02"));
    EXPECT_EQ(col(1, S::CurrentTime), QStringLiteral("00:00:01"));
    EXPECT_EQ(col(0, S::Progress), QStringLiteral("100%"));
    EXPECT_EQ(col(1, S::Progress), QStringLiteral("100%"));
    // One after another in the new order: the first row's file was complete first.
    const QFileInfo first(out.filePath(QStringLiteral("out/longer.flv")));
    const QFileInfo second(out.filePath(QStringLiteral("out/a.flv")));
    ASSERT_TRUE(first.exists() && second.exists());
    EXPECT_LE(first.lastModified(), second.lastModified());
    EXPECT_EQ(testmedia::probe(first.filePath(), "format=duration").left(3), QStringLiteral("2.6"));
}

TEST_F(WindowFlow, AnUnknownDurationShowsNotApplicableWhileTimeAndSizeAdvance) {
    addOne(Clips::get().path(QStringLiteral("raw.h264")));
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(col(0, S::Duration), QStringLiteral("N/A"));
    QStringList progress, sizes;
    QObject::connect(w->FFVCL, &engine::TFFmpegVCL::OnProgress, w.get(), [&] {
        progress << col(0, S::Progress);
        sizes << col(0, S::ConvertedSize);
    });
    w->testUi().tbStart->click();
    ASSERT_TRUE(waitFinished());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.count(QStringLiteral("N/A")), progress.size())
        << progress.join(' ').toStdString();
    EXPECT_FALSE(sizes.last().isEmpty());
    EXPECT_EQ(col(0, S::CurrentTime), QStringLiteral("00:00:03"));
    EXPECT_EQ(col(0, S::Progress), QStringLiteral("100%")) << rec.messages.join('\n').toStdString();
    EXPECT_EQ(
        testmedia::probe(out.filePath(QStringLiteral("out/raw.flv")), "stream=codec_name", "v:0"),
        QStringLiteral("flv1"));
}

TEST_F(WindowFlow, AFailingRowReportsWhileTheOthersFinish) {
    const QString doomed = copyOfClip(QStringLiteral("a.avi"), QStringLiteral("gone.avi"));
    addOne(doomed);
    addOne(Clips::get().path(QStringLiteral("b.avi")));
    QFile::remove(doomed);
    w->testUi().tbStart->click();
    ASSERT_TRUE(waitFinished());
    EXPECT_NE(col(0, S::Progress), QStringLiteral("100%"));
    EXPECT_EQ(col(1, S::Progress), QStringLiteral("100%"));
    ASSERT_FALSE(rec.messages.isEmpty());
    EXPECT_TRUE(rec.messages.first().startsWith(QStringLiteral("晨帆FLV视频转换器|")));
    EXPECT_TRUE(rec.messages.first().contains(QStringLiteral("gone.avi")))
        << rec.messages.first().toStdString();
}

TEST_F(WindowFlow, StopKeepsTheRowsAndRunsNoCompletionAction) {
    const QString longer = minuteClip();
    ASSERT_FALSE(longer.isEmpty());
    addOne(longer);
    TForm1::Ui& ui = w->testUi();
    // After Stop the window is a list with rows again: Add, Remove, Rename, Clear and Start on,
    // Stop, Pause and Resume off, whether the run was converting or paused.
    auto expectRowsPresent = [&](const char* when) {
        for (QAction* on : {ui.actAddOne, ui.actAddMany, ui.actAddFolder, ui.ddAddOne, ui.actRemove,
                            ui.N26, ui.actClear, ui.actStart})
            EXPECT_TRUE(on->isEnabled()) << when << " " << on->text().toStdString();
        for (QAction* off : {ui.actStop, ui.actPause, ui.actResume})
            EXPECT_FALSE(off->isEnabled()) << when << " " << off->text().toStdString();
        using appstate::Group;
        for (Group g : {Group::Add, Group::Remove, Group::Rename, Group::Clear, Group::Start}) {
            EXPECT_TRUE(ui.groups[static_cast<std::size_t>(g)].tool->isEnabled()) << when;
            EXPECT_TRUE(w->showsNormalGlyph(g)) << when << " " << appstate::groupName(g);
        }
        EXPECT_FALSE(ui.tbStop->isEnabled()) << when;
        EXPECT_TRUE(ui.bsSkinOfficeComboBox1->isEnabled()) << when;
        // the next Start shows "暂停", which it enables
        EXPECT_TRUE(ui.tbPause->isVisibleTo(w.get())) << when;
        EXPECT_FALSE(ui.tbResume->isVisibleTo(w.get())) << when;
    };
    ui.tbStart->click();
    ASSERT_TRUE(waitUnderWay(0, col(0, S::CurrentTime)));
    ui.tbStop->click();
    EXPECT_FALSE(w->FFVCL->Running());
    expectRowsPresent("after a stop");
    // the row's partial file went with the Stop, and its percentage with it: the row says so
    EXPECT_EQ(col(0, S::Progress), QStringLiteral("已停止"));
    windowtest::keepShot(w.get(), QStringLiteral("stopped-row"));

    const QString stoppedAt = col(0, S::CurrentTime);
    ui.actStart->trigger();
    ASSERT_TRUE(waitUnderWay(0, stoppedAt));
    ui.tbPause->click();
    ui.actStop->trigger();
    EXPECT_FALSE(w->FFVCL->Running());
    expectRowsPresent("after a stop while paused");
    QTest::qWait(300);
    EXPECT_TRUE(rec.opened.isEmpty()); // no completion action after either stop
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("out/long.flv"))));

    // "开始" converts the list again from the first row
    ui.tbStart->click();
    EXPECT_TRUE(ui.tbPause->isEnabled());
    ASSERT_TRUE(waitFinished(120000));
    EXPECT_EQ(col(0, S::Progress), QStringLiteral("100%"));
    EXPECT_EQ(rec.opened.size(), 1);
}

TEST_F(WindowFlow, SnapshotsOfThePausedFrameAreNumberedAndFollowTheFile) {
    const QString shots = dir.filePath(QStringLiteral("shots"));
    const settings::SettingsFile ini(dir.filePath(QStringLiteral("option.ini")));
    ini.WriteValue(QStringLiteral("SnapShot"), QStringLiteral("Dir"),
                   QDir::toNativeSeparators(shots));
    ini.WriteValue(QStringLiteral("SnapShot"), QStringLiteral("Picture"), QStringLiteral("png"));
    addOne(Clips::get().path(QStringLiteral("clip.mp4")));
    // the selection opened the file paused, with its first picture on show
    ASSERT_FALSE(w->FFPlayer->CurrentFrame().isNull());
    for (int i = 0; i < 5; ++i)
        w->testUi().bsSkinButton22->click();
    QStringList saved = QDir(shots).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(saved,
              QStringList({"clip_1.bmp", "clip_2.bmp", "clip_3.bmp", "clip_4.bmp", "clip_5.bmp"}));
    // "png" is not a format name: BMP was used and written back, and its item is checked
    EXPECT_EQ(ini.ReadValue(QStringLiteral("SnapShot"), QStringLiteral("Picture")).value_or(""),
              QStringLiteral("BMP"));
    EXPECT_TRUE(w->testUi().BMP1->isChecked());
    QFile::remove(QDir(shots).filePath(QStringLiteral("clip_1.bmp")));
    w->testUi().JPG1->trigger();
    w->testUi().bsSkinButton22->click();
    w->testUi().PNG1->trigger();
    w->testUi().bsSkinButton22->click();
    EXPECT_TRUE(QFileInfo::exists(QDir(shots).filePath(QStringLiteral("clip_1.jpg"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(shots).filePath(QStringLiteral("clip_1.png"))));
    EXPECT_EQ(QImage(QDir(shots).filePath(QStringLiteral("clip_1.png"))).size(), QSize(160, 120));

    // cancelling the folder chooser stores nothing
    rec.nextFolder.clear();
    w->testUi().MenuItem2->trigger();
    EXPECT_EQ(ini.ReadValue(QStringLiteral("SnapShot"), QStringLiteral("Dir")).value_or(""),
              QDir::toNativeSeparators(shots));
}

TEST_F(WindowFlow, SliderReleaseSeeksAndPlays) {
    addOne(Clips::get().path(QStringLiteral("clip.mp4")));
    ASSERT_GT(w->previewDuration(), 0);
    EXPECT_EQ(w->testUi().bsSkinSlider1->value(), 0);
    w->bsSkinSlider1MouseDown();
    EXPECT_EQ(w->sliderState(), QStringLiteral("Down"));
    w->testUi().bsSkinSlider1->setValue(w->testUi().bsSkinSlider1->maximum() / 2);
    w->bsSkinSlider1MouseUp();
    EXPECT_EQ(w->sliderState(), QStringLiteral("UP"));
    QTest::qWait(300);
    EXPECT_FALSE(w->FFPlayer->IsPaused());
    EXPECT_GE(w->FFPlayer->Position(), w->previewDuration() / 2 - 100000);
    w->testUi().bsSkinButton14->click();
    EXPECT_TRUE(w->FFPlayer->IsPaused());
    // clearing the list stops the pane and puts the slider back
    w->testUi().tbClear->click();
    EXPECT_FALSE(w->FFPlayer->IsOpen());
    EXPECT_EQ(w->testUi().bsSkinSlider1->value(), 0);
}

TEST_F(WindowFlow, ClosingDuringAConversionStopsItAndLeavesNoPartialFile) {
    const QString longer = minuteClip();
    ASSERT_FALSE(longer.isEmpty());
    addOne(longer);
    w->testUi().tbStart->click();
    ASSERT_TRUE(waitUnderWay(0, QString()));
    QElapsedTimer t;
    t.start();
    w->close();
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_FALSE(w->FFVCL->Running());
    QTest::qWait(300);
    EXPECT_TRUE(rec.opened.isEmpty()); // no completion action reached the closed window
    EXPECT_TRUE(QDir(outFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The probe the window adds with: what a file holds, read on a worker thread.
TEST(EngineProbe, TellsTheStreamsAFileHolds) {
    struct Case {
        const char* file;
        medialist::ProbeResult::Outcome outcome;
        bool video, audio;
    } cases[] = {
        {"a.avi", medialist::ProbeResult::Outcome::Opened, true, true},
        {"tone.wav", medialist::ProbeResult::Outcome::Opened, false, true},
        {"raw.h264", medialist::ProbeResult::Outcome::Opened, true, false},
        // the probe refuses a file that opens but holds no sound or picture
        {"film.srt", medialist::ProbeResult::Outcome::Failed, false, false},
        {"notes.txt", medialist::ProbeResult::Outcome::Failed, false, false},
    };
    // on a thread of its own, as the window probes (the probe lowers its thread's priority)
    auto probe = [](const QString& path) {
        return std::async(std::launch::async, [path] { return probeWithEngine(path); }).get();
    };
    for (const Case& c : cases) {
        const auto r = probe(Clips::get().path(QString::fromLatin1(c.file)));
        EXPECT_EQ(r.outcome, c.outcome) << c.file << " " << r.error.toStdString();
        EXPECT_EQ(r.hasVideo, c.video) << c.file;
        EXPECT_EQ(r.hasAudio, c.audio) << c.file;
        EXPECT_EQ(r.convertible(), c.video || c.audio) << c.file;
    }
    // probing is background work: its thread yields to the window's when the cores are busy
    const int niceAfterProbing = std::async(std::launch::async, [] {
                                     probeWithEngine(Clips::get().path(QStringLiteral("a.avi")));
                                     return engine::currentThreadNice();
                                 }).get();
    EXPECT_EQ(niceAfterProbing, 10);
    const auto clip = probe(Clips::get().path(QStringLiteral("clip.mp4")));
    EXPECT_GT(clip.durationUs, 1'400'000);
    EXPECT_EQ(clip.sizeBytes, QFileInfo(Clips::get().path(QStringLiteral("clip.mp4"))).size());
    EXPECT_FALSE(clip.infoText.isEmpty());
}

TEST_F(WindowFlow, FilesWithoutSoundOrPictureAreSkippedWithOneNotice) {
    QTemporaryDir media;
    for (const char* n : {"a.avi", "b.avi", "c.avi", "film.srt", "notes.txt"})
        QFile::copy(Clips::get().path(QString::fromLatin1(n)),
                    media.filePath(QString::fromLatin1(n)));
    rec.nextFolder = media.path();
    w->testUi().actAddFolder->trigger();
    ASSERT_TRUE(settle());
    // the three films, whatever order the folder listed them in; the rest did not stop the add
    EXPECT_EQ(rows(), 3);
    EXPECT_TRUE(rec.messages.isEmpty()); // no box
    const FileListView* list = w->testUi().lvFiles;
    EXPECT_EQ(list->notice(), QStringLiteral("有 2 个文件无法添加，它们不是可以转换的音视频文件"));
    EXPECT_TRUE(list->noticeToolTip().contains(QStringLiteral("film.srt")));
    EXPECT_TRUE(list->noticeToolTip().contains(QStringLiteral("notes.txt")));
    // the diagnostic log keeps its lines, one for each
    EXPECT_EQ(w->logLines().filter(QStringLiteral("***File load error: ")).size(), 2);
    EXPECT_EQ(w->logLines().filter(QStringLiteral("***Can do convert.")).size(), 3);

    // the next add takes the notice away, and a clean add leaves none
    addOne(Clips::get().path(QStringLiteral("clip.mp4")));
    EXPECT_EQ(list->notice(), QString());
    addOne(Clips::get().path(QStringLiteral("film.srt")));
    EXPECT_EQ(rows(), 4);
    EXPECT_TRUE(list->notice().startsWith(QStringLiteral("有 1 个文件无法添加")));
    w->testUi().tbClear->click();
    EXPECT_EQ(list->notice(), QString());
    EXPECT_FALSE(w->testUi().emptyListStatus->isVisibleTo(w.get()));
}

// A probe that hangs on one file (a dead network share, say) holds a worker, not the window:
// the window keeps answering and shows how far the add is, the rows that are done appear in
// the add's order, and the add ends as usual once the file answers.
TEST_F(WindowFlow, AHangingProbeLeavesTheWindowAnswering) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    rec.probe = [&](const QString& path) {
        if (path.contains(QLatin1String("slow"))) {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return release; });
        }
        return probeWithEngine(path);
    };
    makeWindow();
    QTemporaryDir media;
    const QString slow = media.filePath(QStringLiteral("slow.avi"));
    QFile::copy(Clips::get().path(QStringLiteral("b.avi")), slow);
    rec.nextFiles = {Clips::get().path(QStringLiteral("a.avi")), slow,
                     Clips::get().path(QStringLiteral("c.avi"))};
    TForm1::Ui& ui = w->testUi();
    ui.actAddMany->trigger();

    // c.avi (taken first) becomes a row; slow.avi hangs; a.avi waits for its turn
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 600 && rows() < 1)
        QTest::qWait(10);
    QTest::qWait(300);
    EXPECT_GT(ticks, 10); // the window's thread kept turning
    ASSERT_EQ(rows(), 1);
    EXPECT_TRUE(caption(0).endsWith(QStringLiteral("c.avi")));
    EXPECT_TRUE(w->adding());
    EXPECT_EQ(ui.lvFiles->notice(), QStringLiteral("正在添加 1/3"));
    // the list can be looked at and edited, but not added to or converted
    EXPECT_FALSE(ui.actAddOne->isEnabled());
    EXPECT_FALSE(ui.tbStart->isEnabled());
    EXPECT_TRUE(ui.tbClear->isEnabled());
    EXPECT_TRUE(ui.tbRemove->isEnabled());

    {
        const std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(settle());
    ASSERT_EQ(rows(), 3);
    EXPECT_TRUE(caption(1).endsWith(QStringLiteral("slow.avi")));
    EXPECT_TRUE(caption(2).endsWith(QStringLiteral("a.avi")));
    EXPECT_EQ(w->selectedRowIndex(), 2);
    EXPECT_EQ(ui.lvFiles->notice(), QString());
    EXPECT_TRUE(ui.actAddOne->isEnabled());
    EXPECT_TRUE(ui.tbStart->isEnabled());
    EXPECT_TRUE(w->FFPlayer->IsOpen()); // the add ended with the last row open in the preview
}

// Clicking below the rows lets go of the selected row and stops the preview, as deselecting
// does; the input column's tip shows the whole path.
TEST_F(WindowFlow, ClickingTheEmptyAreaStopsThePreview) {
    addOne(Clips::get().path(QStringLiteral("clip.mp4")));
    ASSERT_TRUE(w->FFPlayer->IsOpen());
    FileListView* list = w->testUi().lvFiles;
    EXPECT_EQ(list->model()->index(0, 0).data(Qt::ToolTipRole).toString(),
              Clips::get().path(QStringLiteral("clip.mp4")));
    const QPoint below(20, list->viewport()->height() - 5);
    ASSERT_FALSE(list->indexAt(below).isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    EXPECT_EQ(w->selectedRowIndex(), -1);
    EXPECT_FALSE(w->FFPlayer->IsOpen());
    // a click on the row selects it and opens it again
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(list->model()->index(0, 1)).center());
    ASSERT_TRUE(settle());
    EXPECT_EQ(w->selectedRowIndex(), 0);
    EXPECT_TRUE(w->FFPlayer->IsOpen());
}

TEST_F(WindowFlow, TheRenameEditorTakesEnterAsDoneAndEscAsCancel) {
    addOne(Clips::get().path(QStringLiteral("clip.mp4")));
    TForm1::Ui& ui = w->testUi();
    w->show();
    ui.N26->trigger();
    ASSERT_TRUE(ui.edt->isVisibleTo(w.get()));
    // tall enough for its text
    EXPECT_GE(ui.edt->height(), ui.edt->fontMetrics().height());
    ui.edt->setText(QStringLiteral("trip"));
    QTest::keyClick(ui.edt, Qt::Key_Escape);
    EXPECT_FALSE(ui.edt->isVisibleTo(w.get()));
    EXPECT_EQ(col(0, S::OutputFile), QStringLiteral("clip.flv"));

    ui.N26->trigger();
    ui.edt->setText(QStringLiteral("trip"));
    QTest::keyClick(ui.edt, Qt::Key_Return);
    EXPECT_FALSE(ui.edt->isVisibleTo(w.get()));
    EXPECT_EQ(col(0, S::OutputFile), QStringLiteral("trip.flv"));
    EXPECT_EQ(w->fileList().at(0).settings.outputName, QStringLiteral("trip.flv"));
}
