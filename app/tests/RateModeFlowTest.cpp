// The rate mode in the window: its button and panel beside the presets, applied to the selected
// row like a preset (and to the files added after), refused when a size cannot work, given to
// every row by "将当前格式应用到所有文件", and a size-targeted row through a run: its passes in
// "转换进度", its estimate in "转换大小" until the real size replaces it.

#include "WindowTestSupport.h"

#include "FileListModel.h"
#include "PresetChoice.h"
#include "RateModePanel.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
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
    EXPECT_EQ(rateOf(0).targetBytes, 12'500'000);
    EXPECT_EQ(w->testUi().rateModeButton->text(), QStringLiteral("目标 12.5MB ▾"));
    EXPECT_EQ(presetTexts(), presets) << "the six lists are as they were";

    // a file added now takes the shown mode, as it takes the shown entries
    addOne(clips.path("b.avi"));
    EXPECT_EQ(rateOf(1), rateOf(0));
    chooseInPanel(RateMode::Quality, {}, 30);
    EXPECT_EQ(rateOf(1).mode, RateMode::Quality);
    EXPECT_EQ(rateOf(1).quality, 30);
    EXPECT_EQ(rateOf(1).targetBytes, 12'500'000) << "the size waits for the mode to come back";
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
