// The rate mode in the window: its button and panel beside the presets, applied to the selected
// row like a preset (and to the files added after), refused when a size cannot work, given to
// every row by "将当前格式应用到所有文件", and a size-targeted row through a run: its passes in
// "转换进度", its estimate in "转换大小" until the real size replaces it.

#include "WindowTestSupport.h"

#include "FileListModel.h"
#include "PresetChoice.h"
#include "RateModePanel.h"
#include "Skins.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>

using namespace windowtest;
using conversion::RateMode;
using conversion::RateSettings;

class RateModeFlow : public WindowFlow {
protected:
    // Chooses through the panel, as the user does: the button, a mode, its value, 确定.
    void chooseInPanel(RateMode mode, const QString& size = {}, int quality = -1) {
        TForm1::Ui& ui = w->testUi();
        ui.rateModeButton->click();
        ASSERT_TRUE(ui.ratePanel->isVisible());
        ui.ratePanel->modeButton(mode)->click();
        if (!size.isEmpty())
            ui.ratePanel->sizeBox()->setEditText(size);
        if (quality >= 0)
            ui.ratePanel->qualityBox()->setValue(quality);
        ASSERT_TRUE(ui.ratePanel->okButton()->isEnabled());
        ui.ratePanel->okButton()->click();
        EXPECT_FALSE(ui.ratePanel->isVisible());
    }
    QStringList presetTexts() const {
        TForm1::Ui& ui = w->testUi();
        QStringList t;
        for (QComboBox* c : {ui.bsSkinComboBox1, ui.bsSkinComboBox2, ui.bsSkinComboBox9,
                             ui.bsSkinComboBox3, ui.bsSkinComboBox10, ui.bsSkinComboBox4})
            t << c->currentText() + QLatin1Char('/') + QString::number(c->count());
        return t;
    }
    const RateSettings& rateOf(int row) const { return w->fileList().at(row).settings.rate; }
    void showFormat(int code) {
        const auto pos = catalogue::positionsOfFormat(code);
        ASSERT_TRUE(pos);
        w->selectCategory(pos->category);
        w->selectFormat(pos->format);
    }
};

TEST_F(RateModeFlow, TheModeAppliesToTheSelectedRowLikeAPresetAndTheListsStayAsTheyAre) {
    const Clips& clips = Clips::get();
    addOne(clips.path("a.avi"));
    const QStringList presets = presetTexts();
    EXPECT_EQ(w->testUi().rateModeButton->text(), QStringLiteral("比特率 ▾"));

    chooseInPanel(RateMode::TargetSize, QStringLiteral("12.5"));
    EXPECT_EQ(rateOf(0).mode, RateMode::TargetSize);
    EXPECT_EQ(rateOf(0).targetBytes, 13'107'200) << "12.5 MB as the list counts: 12.5 × 2^20";
    EXPECT_EQ(w->testUi().rateModeButton->text(), QStringLiteral("目标 12.5MB ▾"));
    EXPECT_EQ(presetTexts(), presets) << "the six lists are as they were";

    // a file added now takes the shown mode, as it takes the shown entries
    addOne(clips.path("b.avi"));
    EXPECT_EQ(rateOf(1), rateOf(0));
    chooseInPanel(RateMode::Quality, {}, 30);
    EXPECT_EQ(rateOf(1).mode, RateMode::Quality);
    EXPECT_EQ(rateOf(1).quality, 30);
    EXPECT_EQ(rateOf(1).targetBytes, 13'107'200) << "the size waits for the mode to come back";
    EXPECT_EQ(rateOf(0).mode, RateMode::TargetSize) << "another row keeps its own";

    // selecting a row shows its own mode
    w->selectRow(0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(w->testUi().rateModeButton->text(), QStringLiteral("目标 12.5MB ▾"));
    w->selectRow(1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(w->testUi().rateModeButton->text(), QStringLiteral("画质 30 ▾"));
    chooseInPanel(RateMode::Bitrate);
    EXPECT_EQ(rateOf(1).mode, RateMode::Bitrate);
    EXPECT_EQ(presetTexts(), presets);
}

TEST_F(RateModeFlow, ATargetTooSmallIsRefusedNamingTheSmallestSizeThatWorks) {
    addOne(Clips::get().path("longer.avi"));
    rec.messages.clear();
    RateSettings tiny;
    tiny.mode = RateMode::TargetSize;
    tiny.targetBytes = 12'000;
    w->chooseRate(tiny);
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.messages[0].startsWith(QStringLiteral("提示|目标大小 0.01MB 太小")))
        << rec.messages[0].toStdString();
    EXPECT_TRUE(rec.messages[0].contains(QStringLiteral("至少需要")));
    EXPECT_EQ(rateOf(0), RateSettings{}) << "the row keeps what it had";
    EXPECT_EQ(w->currentRate(), RateSettings{});

    // the panel will not take what is no size
    w->testUi().rateModeButton->click();
    RateModePanel* panel = w->testUi().ratePanel;
    panel->modeButton(RateMode::TargetSize)->click();
    panel->sizeBox()->setEditText(QStringLiteral("abc"));
    EXPECT_FALSE(panel->okButton()->isEnabled());
    panel->close();
}

TEST_F(RateModeFlow, OneFormatForAllGivesEveryRowTheShownMode) {
    const Clips& clips = Clips::get();
    addMany({clips.path("a.avi"), clips.path("b.avi"), clips.path("c.avi")});
    w->selectRow(1);
    ASSERT_TRUE(settle());
    RateSettings quality;
    quality.mode = RateMode::Quality;
    quality.quality = 28;
    w->chooseRate(quality);
    w->testUi().actApplyToAll->trigger();
    for (int r = 0; r < rows(); ++r)
        EXPECT_EQ(rateOf(r), quality) << r;
}

TEST_F(RateModeFlow, ASizeTargetedRowShowsItsPassesAndEndsUnderItsTarget) {
    addOne(Clips::get().path("longer.avi"));
    showFormat(1100); // FLV, whose encoder takes two passes
    RateSettings size;
    size.mode = RateMode::TargetSize;
    size.targetBytes = 150'000;
    w->chooseRate(size);
    ASSERT_TRUE(rec.messages.isEmpty()) << rec.messages.join('\n').toStdString();
    const QString estimate = col(0, S::ConvertedSize);
    EXPECT_TRUE(estimate.startsWith(QStringLiteral("≈"))) << estimate.toStdString();
    const QModelIndex sizeCell =
        w->testUi().lvFilesModel->index(0, medialist::columnOf(S::ConvertedSize));
    EXPECT_TRUE(sizeCell.data(Qt::ForegroundRole).isValid()) << "an estimate reads lighter";

    QStringList shown;
    QObject::connect(w->testUi().lvFilesModel, &QAbstractItemModel::dataChanged, w.get(),
                     [&] { shown << col(0, S::Progress); });
    w->btnStartClick();
    ASSERT_TRUE(waitFinished(120000));
    ASSERT_EQ(col(0, S::Progress), QStringLiteral("100%")) << rec.messages.join('\n').toStdString();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString& t) {
        return t.startsWith(QStringLiteral("第1遍"));
    })) << shown.join(' ').toStdString();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString& t) {
        return t.startsWith(QStringLiteral("第2遍"));
    })) << shown.join(' ').toStdString();

    const QString output = QDir(outFolder()).filePath(w->fileList().at(0).settings.outputName);
    EXPECT_LE(QFileInfo(output).size(), 150'000);
    EXPECT_FALSE(col(0, S::ConvertedSize).startsWith(QStringLiteral("≈")));
    EXPECT_FALSE(sizeCell.data(Qt::ForegroundRole).isValid());
}

TEST_F(RateModeFlow, AQualityRowGetsItsEstimateFromASampleEncode) {
    addOne(Clips::get().path("longer.avi"));
    showFormat(1004); // MP4 H.264
    RateSettings quality;
    quality.mode = RateMode::Quality;
    w->chooseRate(quality);
    QElapsedTimer t;
    t.start();
    while (w->sampling() && t.elapsed() < 60000)
        QTest::qWait(20);
    EXPECT_TRUE(col(0, S::ConvertedSize).startsWith(QStringLiteral("≈")))
        << col(0, S::ConvertedSize).toStdString();
}

// What is typed is what is taken ("1" is not completed to "10 MB"), in the list's megabytes, and
// the sizes the window names count the same way.
TEST_F(RateModeFlow, ATypedSizeIsTakenAsTypedInTheListsMegabytes) {
    addOne(Clips::get().path("longer.avi"));
    showFormat(100); // MP3: a sound fits in little
    TForm1::Ui& ui = w->testUi();
    ui.rateModeButton->click();
    RateModePanel* panel = ui.ratePanel;
    ASSERT_TRUE(panel->isVisible());
    panel->modeButton(RateMode::TargetSize)->click();
    QLineEdit* typed = panel->sizeBox()->lineEdit();
    typed->selectAll();
    QTest::keyClicks(typed, QStringLiteral("1"));
    EXPECT_EQ(panel->sizeBox()->currentText(), QStringLiteral("1"));
    ASSERT_TRUE(panel->okButton()->isEnabled());
    panel->okButton()->click();
    ASSERT_TRUE(rec.messages.isEmpty()) << rec.messages.join('\n').toStdString();
    EXPECT_EQ(rateOf(0).targetBytes, 1'048'576);
    EXPECT_EQ(ui.rateModeButton->text(), QStringLiteral("目标 1MB ▾"));
    // the estimate that the target leaves is in the same unit, and under it
    const QString estimate = col(0, S::ConvertedSize);
    ASSERT_TRUE(estimate.startsWith(QStringLiteral("≈"))) << estimate.toStdString();
    EXPECT_LE(estimate.mid(1).chopped(2).toDouble(), 1.0) << estimate.toStdString();

    // a refusal names the smallest size that works in the same unit, rounded up
    RateSettings tiny;
    tiny.mode = RateMode::TargetSize;
    tiny.targetBytes = 12'000;
    showFormat(1004);
    rec.messages.clear();
    w->chooseRate(tiny);
    ASSERT_EQ(rec.messages.size(), 1);
    const QRegularExpression smallest(QStringLiteral("至少需要 ([0-9.]+)MB"));
    const auto m = smallest.match(rec.messages[0]);
    ASSERT_TRUE(m.hasMatch()) << rec.messages[0].toStdString();
    RateSettings named = tiny;
    named.targetBytes = static_cast<int64_t>(m.captured(1).toDouble() * 1'048'576);
    rec.messages.clear();
    w->chooseRate(named);
    EXPECT_TRUE(rec.messages.isEmpty()) << "the size named works: " << m.captured(1).toStdString()
                                        << rec.messages.join('\n').toStdString();
}

// A target that fitted is checked again when the row changes: a format that needs more room is
// refused at once, naming the smallest size, and the row and the lists stay as they were.
TEST_F(RateModeFlow, ATargetIsCheckedAgainWhenTheFormatChanges) {
    addOne(Clips::get().path("longer.avi"));
    showFormat(100); // MP3
    // the smallest target the sound takes, as the refusal of a tinier one names it
    RateSettings small;
    small.mode = RateMode::TargetSize;
    small.targetBytes = 1'000;
    w->chooseRate(small);
    ASSERT_EQ(rec.messages.size(), 1);
    const auto m =
        QRegularExpression(QStringLiteral("至少需要 ([0-9.]+)MB")).match(rec.messages[0]);
    ASSERT_TRUE(m.hasMatch()) << rec.messages[0].toStdString();
    small.targetBytes = static_cast<int64_t>(m.captured(1).toDouble() * 1'048'576);
    rec.messages.clear();
    w->chooseRate(small);
    ASSERT_TRUE(rec.messages.isEmpty()) << rec.messages.join('\n').toStdString();
    ASSERT_EQ(rateOf(0), small);
    const QString mp3 = col(0, S::FormatKey);
    const QString name = col(0, S::OutputFile);

    // 常用视频 selects its first format, AVI: a picture does not fit where the sound only just does
    w->selectCategory(1);
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(
        rec.messages[0].startsWith(QStringLiteral("提示|目标大小 %1MB 太小").arg(m.captured(1))))
        << rec.messages[0].toStdString();
    EXPECT_TRUE(rec.messages[0].contains(QStringLiteral("至少需要")));
    EXPECT_EQ(col(0, S::FormatKey), mp3) << "the row keeps its format";
    EXPECT_EQ(col(0, S::OutputFile), name);
    EXPECT_EQ(rateOf(0), small);
    const auto pos = catalogue::positionsOfFormat(100);
    EXPECT_EQ(w->testUi().bsSkinOfficeComboBox2->currentIndex(), pos->category);
    EXPECT_EQ(w->testUi().bsSkinOfficeComboBox1->currentIndex(), pos->format);

    // with the bit-rate mode nothing is in the way
    rec.messages.clear();
    chooseInPanel(RateMode::Bitrate);
    w->selectCategory(1);
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join('\n').toStdString();
    EXPECT_EQ(col(0, S::FormatKey), QStringLiteral("200"));
}

// The panel in every mode, for a format with a picture and one of sound only: its texts never
// lie over each other or outside it, they speak of video only where there is one, and every mode
// says what it does. CHENFAN_SCREENSHOTS keeps a picture of each.
TEST_F(RateModeFlow, ThePanelsTextsNeverOverlapInAnyMode) {
    addOne(Clips::get().path("longer.avi"));
    TForm1::Ui& ui = w->testUi();
    RateModePanel* panel = ui.ratePanel;
    const QString shots = qEnvironmentVariable("CHENFAN_SCREENSHOTS");
    // the skin the window opens with, 金属光泽 and 深蓝色彩
    for (const int skin : {w->skinEngine()->activeIndex(), 1, 8}) {
        w->skinEngine()->SelectSkin(skin);
        for (const bool video : {true, false}) {
            for (const RateMode mode :
                 {RateMode::Bitrate, RateMode::TargetSize, RateMode::Quality}) {
                if (!video && mode == RateMode::Quality)
                    continue;
                RateSettings s;
                s.mode = mode;
                panel->popUp(s, video, ui.rateModeButton);
                // the mode chosen after the panel opened, as a user switches
                panel->modeButton(RateMode::Bitrate)->click();
                panel->modeButton(mode)->click();
                QTest::qWait(20);
                const std::string what = skins::SkinName(skin).toStdString() +
                                         (video ? " video " : " sound ") +
                                         conversion::rateModeName(mode).toStdString();
                std::vector<QWidget*> parts;
                for (QWidget* c : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    if (c->isVisible())
                        parts.push_back(c);
                ASSERT_GE(parts.size(), 8u) << what;
                for (std::size_t i = 0; i < parts.size(); ++i) {
                    EXPECT_TRUE(panel->rect().contains(parts[i]->geometry()))
                        << what << ": " << parts[i]->metaObject()->className()
                        << " leaves the panel";
                    for (std::size_t j = i + 1; j < parts.size(); ++j)
                        EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry()))
                            << what << ": " << parts[i]->metaObject()->className() << " "
                            << parts[j]->metaObject()->className();
                }
                const auto* hint = panel->findChild<QLabel*>(QStringLiteral("rateHint"));
                ASSERT_TRUE(hint);
                EXPECT_GE(hint->height(), hint->heightForWidth(hint->width())) << what;
                // and no room is left over from a longer text before
                EXPECT_LE(panel->okButton()->y() - (hint->y() + hint->height()), 20) << what;
                EXPECT_FALSE(hint->text().contains(QStringLiteral("以前"))) << what;
                if (!video) {
                    EXPECT_FALSE(hint->text().contains(QStringLiteral("视频"))) << what;
                }
                if (mode == RateMode::TargetSize) {
                    EXPECT_TRUE(hint->text().contains(QStringLiteral("1MB = 1,048,576 字节")))
                        << what;
                }
                if (!shots.isEmpty())
                    panel->grab().save(
                        QStringLiteral("%1/panel-skin%2-%3-%4.png")
                            .arg(shots)
                            .arg(skin)
                            .arg(video ? QStringLiteral("video") : QStringLiteral("sound"))
                            .arg(static_cast<int>(mode)));
                panel->close();
            }
        }
    }
}
