// The list that survives a crash, the run's progress in the caption, the notice at the end of
// a run, one format for all rows, the snapshot's notice and the converting row kept in sight:
// the window driven as a user drives it, with the real engine on short clips.
#include "WindowTestSupport.h"

#include "FFPlayer.h"
#include "ListRecovery.h"
#include "SnapshotNotice.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QWheelEvent>

using namespace windowtest;

namespace {

// What a restore must bring back of a row, as text that shows what differs.
QString keptOf(const medialist::MediaRow& r) {
    QStringList presets;
    for (int p : r.settings.choice.presets)
        presets << QString::number(p);
    return QStringLiteral("%1 | %2 | %3/%4 [%5] | %6 %7 %8")
        .arg(r.inputPath, r.settings.outputName)
        .arg(r.settings.choice.format.category)
        .arg(r.settings.choice.format.format)
        .arg(presets.join(','))
        .arg(r.settings.profile.Video_VideoBitrate)
        .arg(r.settings.profile.Video_FileExt)
        .arg(r.progress.finished ? "100%" : "-");
}

QStringList keptRows(const medialist::MediaList& list) {
    QStringList all;
    for (const medialist::MediaRow& r : list.rows())
        all << keptOf(r);
    return all;
}

const QString kQuestion = QStringLiteral("提示|上次的文件列表没有正常关闭，是否恢复？");

} // namespace

class RecoveryFlow : public WindowFlow {
protected:
    QString listFile() const {
        return QDir(dir.path()).filePath(QString::fromLatin1(medialist::kListFileName));
    }
    // The program dies without its close path; the next start offers the list back.
    void crashAndRestart(bool answer) {
        QTest::qWait(50); // the last change reaches the writer
        makeWindow();     // the old window goes without closing
        rec.answer = answer;
        rec.questions.clear();
        w->offerRecovery();
        ASSERT_TRUE(settle());
    }
};

TEST_F(RecoveryFlow, ACrashedListComesBackWithChoicesNamesAndFinishedRows) {
    for (const char* n : {"a.avi", "b.avi", "c.avi"})
        addOne(Clips::get().path(QString::fromLatin1(n)));
    // b becomes a WAV row, a gets its own name and bit rate, c has converted
    w->selectRow(1);
    w->selectCategory(2);
    w->selectFormat(2);
    w->selectRow(0);
    w->selectPreset(catalogue::PresetKind::VideoBitrate, 5);
    rec.nextFile.clear();
    w->lvFilesDblClick();
    w->testUi().edt->setText(QStringLiteral("holiday"));
    w->edtExit();
    w->fileList().setFinished(2);
    const QStringList before = keptRows(w->fileList());
    ASSERT_EQ(col(0, S::OutputFile), QStringLiteral("holiday.flv"));
    ASSERT_EQ(col(1, S::OutputFile), QStringLiteral("b.wav"));
    ASSERT_TRUE(QFileInfo::exists(listFile()));

    crashAndRestart(true);
    EXPECT_EQ(rec.questions, QStringList{kQuestion});
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(keptRows(w->fileList()), before);
    EXPECT_EQ(col(2, S::Progress), QStringLiteral("100%"));
    EXPECT_EQ(col(0, S::Progress), QString());
    EXPECT_EQ(col(1, S::FormatKey), QStringLiteral("302"));
    EXPECT_EQ(col(0, S::VideoBitrate), QStringLiteral("1600000"));
    EXPECT_EQ(col(0, S::Duration), QStringLiteral("00:00:01")); // probed again
    EXPECT_EQ(w->selectedRowIndex(), 0);
    EXPECT_TRUE(w->testUi().tbStart->isEnabled());

    // Start converts the two rows that had not converted; the finished one is passed by
    w->testUi().tbStart->click();
    ASSERT_TRUE(waitFinished());
    EXPECT_TRUE(QFileInfo::exists(out.filePath(QStringLiteral("out/holiday.flv"))));
    EXPECT_EQ(testmedia::probe(out.filePath(QStringLiteral("out/b.wav")), "stream=codec_type"),
              QStringLiteral("audio"));
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("out/c.flv"))));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(col(i, S::Progress), QStringLiteral("100%")) << i;

    // an orderly end leaves nothing to offer
    w->close();
    EXPECT_FALSE(QFileInfo::exists(listFile()));
    makeWindow();
    w->offerRecovery();
    EXPECT_TRUE(rec.questions.size() == 1);
    EXPECT_EQ(rows(), 0);
}

// A file named on the command line relative to the working folder is kept by its full path,
// so a restart from elsewhere still finds it.
TEST_F(RecoveryFlow, AFileNamedRelativelyIsKeptByItsFullPath) {
    const QString clip = Clips::get().path(QStringLiteral("a.avi"));
    const QString before = QDir::currentPath();
    QDir::setCurrent(QFileInfo(clip).absolutePath());
    w->addPaths({QStringLiteral("a.avi")});
    QDir::setCurrent(before);
    ASSERT_TRUE(settle());
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(caption(0), QFileInfo(clip).absoluteFilePath());
    crashAndRestart(true);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(caption(0), QFileInfo(clip).absoluteFilePath());
}

TEST_F(RecoveryFlow, NoStartsWithAnEmptyListAndForgetsTheOldOne) {
    addOne(Clips::get().path(QStringLiteral("a.avi")));
    crashAndRestart(false);
    EXPECT_EQ(rec.questions, QStringList{kQuestion});
    EXPECT_EQ(rows(), 0);
    // The old list is removed off the window's thread: give a loaded machine time for it.
    for (int waited = 0; QFileInfo::exists(listFile()) && waited < 10000; waited += 20)
        QTest::qWait(20);
    EXPECT_FALSE(QFileInfo::exists(listFile()));
    crashAndRestart(true);
    EXPECT_TRUE(rec.questions.isEmpty()); // asked once only
}

TEST_F(RecoveryFlow, InputsThatVanishedAreLeftOutAndNamedInOneNotice) {
    const QString doomed = copyOfClip(QStringLiteral("a.avi"), QStringLiteral("gone.avi"));
    addOne(doomed);
    addOne(Clips::get().path(QStringLiteral("b.avi")));
    QFile::remove(doomed);
    crashAndRestart(true);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(caption(0), Clips::get().path(QStringLiteral("b.avi")));
    const QString notice = w->testUi().lvFiles->notice();
    EXPECT_TRUE(notice.startsWith(QStringLiteral("有 1 个文件已不在原处，没有恢复")))
        << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("gone.avi")));
    EXPECT_TRUE(w->testUi().lvFiles->noticeToolTip().contains(QDir::toNativeSeparators(doomed)));
    // the list's file follows at once: the row that is gone stays gone
    w->close();
    EXPECT_FALSE(QFileInfo::exists(listFile()));
}

// A list file edited by hand so that a row's output would leave the output folder: that row
// stays out, the others come back, and the notice names it.
TEST_F(RecoveryFlow, ARowWhoseNameLeavesTheFolderIsLeftOutAndNamed) {
    for (const char* n : {"a.avi", "b.avi", "c.avi"})
        addOne(Clips::get().path(QString::fromLatin1(n)));
    QTest::qWait(50);
    opts.reset();
    w.reset(); // as a crash: the list's file stays
    QFile file(listFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonArray list = root.value("rows").toArray();
    ASSERT_EQ(list.size(), 3);
    QJsonObject row = list[1].toObject();
    QJsonObject settings = row.value("settings").toObject();
    settings.insert("outputName", "../../escaped.flv");
    row.insert("settings", settings);
    list[1] = row;
    root.insert("rows", list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(root).toJson());
    file.close();

    makeWindow();
    rec.answer = true;
    w->offerRecovery();
    ASSERT_TRUE(settle());
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(caption(0), Clips::get().path(QStringLiteral("a.avi")));
    EXPECT_EQ(caption(1), Clips::get().path(QStringLiteral("c.avi")));
    const QString notice = w->testUi().lvFiles->notice();
    EXPECT_TRUE(notice.contains(QStringLiteral("输出目录以外，没有恢复：第2行")))
        << notice.toStdString();
    EXPECT_TRUE(w->testUi().lvFiles->noticeToolTip().contains(QStringLiteral("../../escaped.flv")));
}

TEST_F(RecoveryFlow, ABrokenListFileIsPassedOverWithALogLine) {
    opts.reset();
    w.reset();
    QFile broken(listFile());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\x00\x01 not a list", 14);
    broken.close();
    makeWindow();
    w->offerRecovery();
    EXPECT_TRUE(rec.questions.isEmpty());
    EXPECT_EQ(rows(), 0);
    const QStringList lines = w->logLines().filter(QStringLiteral("***File list not restored: "));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(listFile())) << lines.first().toStdString();
    // the window works as ever, and its list takes the file's place
    addOne(Clips::get().path(QStringLiteral("a.avi")));
    EXPECT_EQ(rows(), 1);
    QTest::qWait(50);
    crashAndRestart(true);
    EXPECT_EQ(rows(), 1);
}

TEST_F(WindowFlow, TheCaptionShowsTheRunsProgressAndReturnsToTheTitle) {
    const QString title = QStringLiteral("晨帆FLV视频转换器");
    addOne(Clips::get().path(QStringLiteral("longer.avi")));
    addOne(Clips::get().path(QStringLiteral("a.avi")));
    // a Stop puts the title back
    w->testUi().tbStart->click();
    EXPECT_EQ(w->windowTitle(), title + QStringLiteral(" - 总进度 0% - 剩余 N/A"));
    w->testUi().tbStop->click();
    EXPECT_EQ(w->windowTitle(), title);

    QStringList captions;
    QObject::connect(w->FFVCL, &engine::TFFmpegVCL::OnProgress, w.get(),
                     [&] { captions << w->windowTitle(); });
    w->testUi().tbStart->click();
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(w->windowTitle(), title);
    ASSERT_FALSE(captions.isEmpty());
    const QRegularExpression form(
        QStringLiteral("^晨帆FLV视频转换器 - 总进度 (\\d+)% - 剩余 (N/A|\\d\\d:\\d\\d:\\d\\d)$"));
    int last = 0;
    for (const QString& c : captions) {
        const auto m = form.match(c);
        ASSERT_TRUE(m.hasMatch()) << c.toStdString();
        // the whole run's figure never goes back
        EXPECT_GE(m.captured(1).toInt(), last) << captions.join('\n').toStdString();
        last = m.captured(1).toInt();
    }
    EXPECT_GT(last, 0);
}

TEST_F(WindowFlow, TheEndOfARunIsNotifiedOnlyWhenTheWindowIsNotInFront) {
    const QString doomed = copyOfClip(QStringLiteral("a.avi"), QStringLiteral("gone.avi"));
    addOne(doomed);
    addOne(Clips::get().path(QStringLiteral("b.avi")));
    QFile::remove(doomed);
    ASSERT_FALSE(w->isActiveWindow());
    w->testUi().tbStart->click();
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(
        rec.notifications,
        QStringList{QStringLiteral("晨帆FLV视频转换器|转换结束：1 个文件转换成功，1 个文件失败")});

    // in front: the window itself shows the end
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->testUi().tbClear->click();
    addOne(Clips::get().path(QStringLiteral("a.avi")));
    w->testUi().tbStart->click();
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(rec.notifications.size(), 1);
}

TEST_F(WindowFlow, OneFormatForAllRowsWithNamesMadeAnew) {
    QFile taken(out.filePath(QStringLiteral("out/a.mp3")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    addOne(Clips::get().path(QStringLiteral("a.avi")));
    addOne(Clips::get().path(QStringLiteral("clip.mp4")));
    w->selectCategory(2); // clip.mp4 becomes a WAV row; a.avi stays FLV
    w->selectFormat(2);
    ASSERT_EQ(col(1, S::OutputFile), QStringLiteral("clip.wav"));
    ASSERT_EQ(col(0, S::OutputFile), QStringLiteral("a.flv"));
    // the lists show MP3 with a bit rate of the user's, for the selected row
    w->selectFormat(0);
    w->selectPreset(catalogue::PresetKind::AudioBitrate, 2);
    const QString shownRate = w->testUi().bsSkinComboBox3->currentText();

    ASSERT_TRUE(w->testUi().actApplyToAll->isEnabled());
    w->testUi().actApplyToAll->trigger();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(col(i, S::FormatKey), col(1, S::FormatKey)) << i;
        EXPECT_EQ(col(i, S::PresetPositions), col(1, S::PresetPositions)) << i;
        EXPECT_EQ(col(i, S::AudioBitrate), col(1, S::AudioBitrate)) << i;
        EXPECT_EQ(col(i, S::DisableVideo), QStringLiteral("True")) << i;
    }
    EXPECT_EQ(col(0, S::FormatKey), QStringLiteral("300"));
    // a.mp3 is there already: a.avi's row takes the next free name
    EXPECT_EQ(col(0, S::OutputFile), QStringLiteral("a_1.mp3"));
    EXPECT_EQ(col(1, S::OutputFile), QStringLiteral("clip.mp3"));
    EXPECT_EQ(caption(0), Clips::get().path(QStringLiteral("a.avi")));
    // selecting a row shows the same choice again
    w->selectRow(0);
    EXPECT_EQ(w->testUi().bsSkinComboBox3->currentText(), shownRate);

    w->testUi().tbStart->click();
    EXPECT_FALSE(w->testUi().actApplyToAll->isEnabled());
    ASSERT_TRUE(waitFinished());
    EXPECT_TRUE(w->testUi().actApplyToAll->isEnabled());
    EXPECT_EQ(testmedia::probe(out.filePath(QStringLiteral("out/a_1.mp3")), "stream=codec_name"),
              QStringLiteral("mp3"));
}

TEST_F(WindowFlow, ASavedSnapshotShowsItsNameAndOpensTheFolderWhenClicked) {
    const QString shots = dir.filePath(QStringLiteral("shots"));
    settings::SettingsFile(dir.filePath(QStringLiteral("option.ini")))
        .WriteValue(QStringLiteral("SnapShot"), QStringLiteral("Dir"),
                    QDir::toNativeSeparators(shots));
    addOne(Clips::get().path(QStringLiteral("clip.mp4")));
    SnapshotNotice* notice = w->testUi().snapshotNotice;
    EXPECT_FALSE(notice->isVisibleTo(w.get()));
    w->testUi().bsSkinButton22->click();
    ASSERT_TRUE(notice->isVisibleTo(w.get()));
    EXPECT_TRUE(notice->text().contains(QStringLiteral("clip_1.bmp")))
        << notice->text().toStdString();
    QTest::mouseClick(notice, Qt::LeftButton);
    EXPECT_FALSE(notice->isVisibleTo(w.get()));
    ASSERT_EQ(rec.opened.size(), 1);
    EXPECT_EQ(QUrl(rec.opened.first()).toLocalFile(), QDir::toNativeSeparators(shots));

    // it goes by itself after a few seconds
    w->testUi().bsSkinButton22->click();
    EXPECT_TRUE(notice->text().contains(QStringLiteral("clip_2.bmp")));
    QTest::qWait(SnapshotNotice::kShownMs - 500);
    EXPECT_TRUE(notice->isVisibleTo(w.get()));
    // its timer may run late on a loaded machine (under the sanitizers): gone soon after
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notice->isVisibleTo(w.get()); }, 3000));

    // no picture, no file, no notice
    w->testUi().tbClear->click();
    w->testUi().bsSkinButton22->click();
    EXPECT_FALSE(notice->isVisibleTo(w.get()));
}

// The list follows the run's row, until the user scrolls it; the next run follows again.
TEST(FileListFollowing, KeepsTheRowInSightUntilTheUserScrolls) {
    QStandardItemModel model(60, 3);
    for (int r = 0; r < 60; ++r)
        model.setItem(r, 0, new QStandardItem(QStringLiteral("row %1").arg(r)));
    FileListView view;
    view.setModel(&model);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto inSight = [&](int row) {
        return view.viewport()->rect().contains(view.visualRect(model.index(row, 0)));
    };
    view.startFollowing();
    view.followRow(30);
    EXPECT_TRUE(inSight(30));
    view.followRow(45);
    EXPECT_TRUE(inSight(45));
    EXPECT_FALSE(view.userScrolled());

    // the user's wheel, then the scroll bar
    QWheelEvent wheel(QPointF(50, 50), view.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_TRUE(view.userScrolled());
    view.verticalScrollBar()->setValue(0);
    view.followRow(50);
    EXPECT_FALSE(inSight(50));
    EXPECT_TRUE(inSight(0));

    view.startFollowing();
    view.followRow(50);
    EXPECT_TRUE(inSight(50));
}
