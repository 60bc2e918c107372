// The row editor in the real window with the real engine and player: opened from the menu
// without holding the window, a span set from its player's position, black bars found on a
// worker, a subtitle beside the input offered and shown at the position, values that do not fit
// refused; what it decides is the row's, shown in the list and converted. And the window's own
// preview shows a phone's portrait clip upright.

#include "WindowTestSupport.h"

#include "EditorCanvas.h"
#include "FFPlayer.h"
#include "FileListModel.h"
#include "RowEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace windowtest;

namespace {

// 4 s of a 320x180 picture inside black bars above and below (320x240), with sound.
QString letterboxClip(const QString& dir) {
    const QString path = dir + QStringLiteral("/letterbox.mp4");
    if (!QFile::exists(path))
        testmedia::makeClip(
            path,
            {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=4,pad=320:240:0:30:black",
             "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=4"},
            {"-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-c:a", "aac", "-shortest"});
    return path;
}

bool waitFor(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace

class RowEditorFlow : public WindowFlow {
protected:
    // Opens the selected row's editor from the 编辑 menu and waits until its player has the
    // file open.
    RowEditor* openEditor() {
        w->testUi().actEditRow->trigger();
        RowEditor* editor = w->rowEditor();
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return nullptr;
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(waitFor([editor] {
            return editor->player()->IsOpen() && editor->player()->Duration() > 0 &&
                   !editor->testUi().canvas->picture().isNull();
        })) << "the editor's player opens the row's file";
        return editor;
    }
    void seek(RowEditor* editor, qint64 us) {
        editor->player()->Seek(us, engine::sfAny, true);
        QTest::qWait(20);
    }
    QString tip(int row) const {
        return w->testUi().lvFiles->model()->index(row, 0).data(Qt::ToolTipRole).toString();
    }
    bool marked(int row) const {
        return !w->testUi()
                    .lvFiles->model()
                    ->index(row, 0)
                    .data(Qt::DecorationRole)
                    .value<QPixmap>()
                    .isNull();
    }
};

TEST_F(RowEditorFlow, StartAndEndComeFromThePlayersPositionAndTheRowConvertsThatSpan) {
    addOne(copyOfClip(QStringLiteral("longer.avi"), QStringLiteral("span.avi"))); // 2.6 s
    ASSERT_EQ(rows(), 1);
    EXPECT_FALSE(marked(0));
    RowEditor* editor = openEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isModal());

    // after a pause "设为开始" takes the time the player shows, not its clock's
    editor->testUi().playPause->click();
    QTest::qWait(400);
    editor->testUi().playPause->click();
    ASSERT_TRUE(waitFor([editor] { return editor->player()->IsPaused(); }));
    QTest::qWait(100);
    editor->testUi().setStart->click();
    EXPECT_EQ(editor->testUi().start->text(),
              editor->testUi().positionText->text().section(QStringLiteral(" / "), 0, 0));

    seek(editor, 1'000'000);
    editor->testUi().setStart->click();
    seek(editor, 2'200'000);
    editor->testUi().setEnd->click();
    EXPECT_EQ(editor->testUi().start->text(), QStringLiteral("00:00:01.000"));
    EXPECT_EQ(editor->testUi().end->text(), QStringLiteral("00:00:02.200"));
    editor->testUi().ok->click();
    ASSERT_TRUE(waitFor([this] { return w->rowEditor() == nullptr; }));

    const conversion::EditSettings& edit = w->fileList().at(0).settings.edit;
    EXPECT_EQ(edit.startUs, 1'000'000);
    EXPECT_EQ(edit.endUs, 2'200'000);
    EXPECT_EQ(col(0, S::Duration), QStringLiteral("00:00:01"));
    EXPECT_TRUE(marked(0));
    EXPECT_TRUE(tip(0).contains(QStringLiteral("已编辑：剪切 00:00:01.000–00:00:02.200")))
        << tip(0).toStdString();

    w->btnStartClick();
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(col(0, S::Progress), QStringLiteral("100%"));
    const QString output = out.filePath(QStringLiteral("out/") + col(0, S::OutputFile));
    const QJsonObject probed = testmedia::probeJson(output);
    EXPECT_NEAR(probed["format"].toObject()["duration"].toString().toDouble(), 1.2, 0.08);
}

TEST_F(RowEditorFlow, BarsAndSubtitlesAreFoundOnWorkersAndShownOverThePicture) {
    const QString input = letterboxClip(copies.path());
    QFile srt(copies.filePath(QStringLiteral("letterbox.srt")));
    ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
    srt.write("1\n00:00:01,000 --> 00:00:02,500\n你好，字幕\n\n");
    srt.close();
    addOne(input);
    RowEditor* editor = openEditor();
    ASSERT_TRUE(editor);
    RowEditor::Ui& ui = editor->testUi();

    ui.autoCrop->click();
    EXPECT_TRUE(editor->busy()) << "the bars are looked for on a worker";
    ASSERT_TRUE(waitFor([editor] { return !editor->busy(); }));
    EXPECT_EQ(ui.canvas->crop(), QRect(0, 30, 320, 180));
    EXPECT_TRUE(ui.cropOn->isChecked());
    EXPECT_EQ(ui.cropStatus->text(), QStringLiteral("已去除黑边，保留 320×180"));

    // The subtitle beside the input is offered; chosen, it shows while its cue lasts.
    const int beside = ui.subtitles->findText(QStringLiteral("同名字幕文件：letterbox.srt"));
    ASSERT_GE(beside, 0);
    ui.subtitles->setCurrentIndex(beside);
    editor->subtitleChosen(beside);
    ASSERT_TRUE(waitFor([editor] { return !editor->busy(); }));
    EXPECT_TRUE(ui.subtitleStatus->text().startsWith(QStringLiteral("共 1 条字幕")))
        << ui.subtitleStatus->text().toStdString();
    // the status line moves nothing over the picture
    QTest::qWait(20);
    EXPECT_FALSE(ui.position->geometry().intersects(ui.canvas->geometry()));
    EXPECT_GE(ui.canvas->height(), ui.canvas->minimumHeight());
    EXPECT_GE(ui.subtitleStatus->height(),
              ui.subtitleStatus->heightForWidth(ui.subtitleStatus->width()));
    seek(editor, 1'500'000);
    EXPECT_EQ(ui.canvas->subtitle(), QStringLiteral("你好，字幕"));
    QTest::qWait(100); // the canvas takes the player's new picture
    keepShot(editor, QStringLiteral("editor-subtitles"));
    seek(editor, 3'000'000);
    EXPECT_EQ(ui.canvas->subtitle(), QString());

    ui.turnRight->click();
    EXPECT_EQ(ui.turnText->text(), QStringLiteral("顺时针旋转 90°"));
    ui.ok->click();
    ASSERT_TRUE(waitFor([this] { return w->rowEditor() == nullptr; }));
    keepShot(w.get(), QStringLiteral("window-edited-row"));
    const conversion::EditSettings& edit = w->fileList().at(0).settings.edit;
    EXPECT_EQ(edit.crop, QRect(0, 30, 320, 180));
    EXPECT_EQ(edit.subtitleFile, srt.fileName());
    EXPECT_EQ(edit.rotate, 90);
}

TEST_F(RowEditorFlow, ValuesThatDoNotFitAreRefusedAndCancelChangesNothing) {
    addOne(copyOfClip(QStringLiteral("longer.avi"), QStringLiteral("refuse.avi")));
    RowEditor* editor = openEditor();
    ASSERT_TRUE(editor);
    RowEditor::Ui& ui = editor->testUi();
    struct Case {
        const char* start;
        const char* end;
        const char* message;
    } cases[] = {
        {"2", "1", "必须早于结束时间"},
        {"5", "", "超出了文件的长度"},
        {"1:75", "", "时间应写作"},
    };
    for (const Case& c : cases) {
        rec.messages.clear();
        ui.start->setText(QString::fromLatin1(c.start));
        ui.end->setText(QString::fromLatin1(c.end));
        ui.ok->click();
        ASSERT_EQ(rec.messages.size(), 1) << c.start;
        EXPECT_TRUE(rec.messages[0].contains(QString::fromUtf8(c.message)))
            << rec.messages[0].toStdString();
        EXPECT_EQ(w->rowEditor(), editor) << "the editor stays open";
    }
    ui.cancel->click();
    ASSERT_TRUE(waitFor([this] { return w->rowEditor() == nullptr; }));
    EXPECT_EQ(w->fileList().at(0).settings.edit, conversion::EditSettings{});
    EXPECT_FALSE(marked(0));
}

TEST_F(RowEditorFlow, ThePreviewShowsAPhonesPortraitClipUpright) {
    // 320x180 stored, shown turned a quarter clockwise: 180x320, the stored bottom left corner
    // (blue) at the top left.
    const QString stored = copies.filePath(QStringLiteral("stored.mp4"));
    ASSERT_TRUE(testmedia::makeClip(
        stored,
        {"-f", "lavfi", "-i",
         "color=c=black:s=320x180:r=25:d=2,drawbox=x=0:y=90:w=160:h=90:c=blue:t=fill"},
        {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}));
    const QString phone = copies.filePath(QStringLiteral("phone.mp4"));
    ASSERT_TRUE(testmedia::copyWithDisplayMatrix(stored, phone, 0, 1, -1, 0));
    addOne(phone);
    ASSERT_TRUE(waitFor([this] { return !w->FFPlayer->CurrentFrame().isNull(); }));
    const QImage shown = w->FFPlayer->CurrentFrame();
    EXPECT_EQ(shown.size(), QSize(180, 320));
    const QColor corner = shown.pixelColor(10, 10);
    EXPECT_GT(corner.blue(), 150);
    EXPECT_LT(corner.red(), 80);
    EXPECT_EQ(w->fileList().at(0).probe.facts.picture, QSize(180, 320));
    EXPECT_EQ(w->fileList().at(0).probe.facts.rotation, 90);
}

// An HLG clip made from an SDR picture: the window's preview shows it as that picture (tone
// mapped), the editor says it is HDR and offers "转换为SDR" for the formats that keep HDR, and
// the choice becomes the row's. CHENFAN_SCREENSHOTS=DIR keeps pictures of the window with each
// clip and of the editor.
TEST_F(RowEditorFlow, AnHdrClipIsShownAsItsPictureAndTheEditorOffersSdr) {
    const QString sdr = copies.filePath(QStringLiteral("picture.mp4"));
    ASSERT_TRUE(
        testmedia::makeClip(sdr,
                            {"-f", "lavfi", "-i",
                             "color=c=gray:s=1280x720:r=25:d=2,"
                             "drawbox=x=0:y=0:w=320:h=360:c=0xC02020:t=fill,"
                             "drawbox=x=320:y=0:w=320:h=360:c=0x20A020:t=fill,"
                             "drawbox=x=640:y=0:w=320:h=360:c=0x2030C0:t=fill,"
                             "drawbox=x=960:y=0:w=320:h=360:c=0xE0C030:t=fill,"
                             "drawbox=x=0:y=360:w=640:h=360:c=0xE0A080:t=fill,"
                             "drawbox=x=640:y=360:w=640:h=360:c=0xD0D0D0:t=fill,format=yuv420p"},
                            {"-c:v", "libx264", "-preset", "ultrafast", "-color_primaries", "bt709",
                             "-color_trc", "bt709", "-colorspace", "bt709"}));
    const QString hlg = copies.filePath(QStringLiteral("phone-hlg.mp4"));
    ASSERT_TRUE(testmedia::makeClip(
        hlg, {"-i", sdr},
        {"-vf",
         "zscale=tin=709:min=709:pin=709:t=arib-std-b67:m=2020_ncl:p=2020:npl=203,"
         "format=yuv420p10le",
         "-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
         "log-level=error:colorprim=bt2020:colormatrix=bt2020nc:transfer=arib-std-b67"}));
    const QString shots = qEnvironmentVariable("CHENFAN_SCREENSHOTS");

    QImage pictures[2];
    const QString files[2] = {sdr, hlg};
    for (int i = 0; i < 2; ++i) {
        addOne(files[i]);
        ASSERT_TRUE(waitFor([this] { return !w->FFPlayer->CurrentFrame().isNull(); }));
        QTest::qWait(300);
        pictures[i] = w->FFPlayer->CurrentFrame();
        if (!shots.isEmpty())
            w->grab().save(shots + (i == 0 ? "/window-sdr-picture.png" : "/window-hlg-clip.png"));
    }
    // The same patches, the HDR one as bright and as coloured as its picture.
    for (const QPoint at :
         {QPoint(1, 1), QPoint(3, 1), QPoint(5, 1), QPoint(7, 1), QPoint(1, 3), QPoint(5, 3)}) {
        const QColor a = pictures[0].pixelColor(at.x() * pictures[0].width() / 8,
                                                at.y() * pictures[0].height() / 4);
        const QColor b = pictures[1].pixelColor(at.x() * pictures[1].width() / 8,
                                                at.y() * pictures[1].height() / 4);
        EXPECT_NEAR(b.red(), a.red(), 16) << at.x() << "," << at.y();
        EXPECT_NEAR(b.green(), a.green(), 16) << at.x() << "," << at.y();
        EXPECT_NEAR(b.blue(), a.blue(), 16) << at.x() << "," << at.y();
    }
    EXPECT_TRUE(w->fileList().at(0).probe.facts.hdr.isEmpty());
    EXPECT_EQ(w->fileList().at(1).probe.facts.hdr, QStringLiteral("HDR (HLG)"));

    RowEditor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    RowEditor::Ui& ui = editor->testUi();
    EXPECT_TRUE(ui.hdrText->isVisible());
    EXPECT_EQ(ui.hdrText->text(), QStringLiteral("HDR (HLG)"));
    EXPECT_TRUE(ui.toSdr->isVisible());
    EXPECT_FALSE(ui.toSdr->isChecked()); // off by default
    EXPECT_FALSE(ui.toSdr->isEnabled()) << "the row's format makes SDR anyway";
    editor->offerSdrFor(3000);
    ASSERT_TRUE(ui.toSdr->isEnabled());
    QTest::qWait(300);
    if (!shots.isEmpty())
        editor->grab().save(shots + "/editor-hlg-clip.png");
    ui.toSdr->click();
    ui.ok->click();
    ASSERT_TRUE(waitFor([this] { return w->rowEditor() == nullptr; }));
    EXPECT_TRUE(w->fileList().at(1).settings.edit.toSdr);
    EXPECT_FALSE(w->fileList().at(0).settings.edit.toSdr);
}
