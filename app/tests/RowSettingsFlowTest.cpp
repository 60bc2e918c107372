// A row's settings as one typed value, from the window to the engine: what the window makes of
// the user's choices survives the list file and a restore field for field, the command-line
// converter makes the same engine records of the same choices, adding files makes no engine
// task, and what a row shows after its run ended badly.

#include "WindowTestSupport.h"

#include "CliArguments.h"
#include "FileListModel.h"
#include "ListRecovery.h"
#include "OptionDifferences.h"
#include "RowTexts.h"
#include "TaskOptions.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>

using namespace windowtest;
using catalogue::PresetKind;
using testsupport::differences;

namespace {

// A format, entries chosen for it, and perhaps a name of the user's own.
struct Choice {
    int code;
    std::vector<std::pair<PresetKind, int>> presets;
    const char* rename = nullptr;
};

// Formats whose profiles differ in what they carry: a tag, a disc target with its norm, a
// container that differs from the name's extension, a decimal rate, sound only.
const Choice kChoices[] = {
    {1100, {{PresetKind::VideoBitrate, 6}, {PresetKind::FrameSize, 11}}, "holiday"},
    {0, {{PresetKind::FrameRate, 3}, {PresetKind::Aspect, 2}}},
    {11, {{PresetKind::AudioBitrate, 1}}},
    {106, {}},
    {2400, {{PresetKind::SampleRate, 0}}, "phone"},
    {3000, {{PresetKind::VideoBitrate, 2}}},
    {112, {{PresetKind::AudioBitrate, 7}}},
    {3005, {{PresetKind::SampleRate, 0}}},
};

std::string nameOf(const Choice& c) {
    return "format " + std::to_string(c.code);
}

} // namespace

class RowSettingsFlow : public WindowFlow {
protected:
    // The lists show `c`'s format and entries; with a row selected, that row takes them.
    void show(const Choice& c) {
        const auto pos = catalogue::positionsOfFormat(c.code);
        ASSERT_TRUE(pos);
        w->selectCategory(pos->category);
        w->selectFormat(pos->format);
        for (const auto& [kind, position] : c.presets)
            w->selectPreset(kind, position);
    }
    void rename(const char* name) {
        w->lvFilesDblClick();
        w->testUi().edt->setText(QString::fromUtf8(name));
        w->edtExit();
    }
    conversion::TaskOptions optionsOf(int row) const {
        const medialist::MediaRow& r = w->fileList().at(row);
        return conversion::taskOptions(r.inputPath, QDir::toNativeSeparators(outFolder()),
                                       r.settings);
    }
    void crashAndRestart() {
        QTest::qWait(50); // the last change reaches the writer
        makeWindow();     // the old window goes without closing
        rec.answer = true;
        w->offerRecovery();
        ASSERT_TRUE(settle());
    }
};

// window -> list file -> restored row -> engine records, every field compared.
TEST_F(RowSettingsFlow, EveryRowsSettingsSurviveTheListFileAndARestore) {
    const QStringList clips{
        Clips::get().path(QStringLiteral("a.avi")), Clips::get().path(QStringLiteral("b.avi")),
        Clips::get().path(QStringLiteral("c.avi")), Clips::get().path(QStringLiteral("clip.mp4"))};
    int n = 0;
    for (const Choice& c : kChoices) {
        addOne(clips[n++ % clips.size()]); // the new row is selected and takes what follows
        show(c);
        if (c.rename)
            rename(c.rename);
    }
    const int count = static_cast<int>(std::size(kChoices));
    ASSERT_EQ(rows(), count);
    std::vector<conversion::RowSettings> settings;
    std::vector<conversion::TaskOptions> before;
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(w->fileList().at(i).settings.choice.formatCode(), kChoices[i].code);
        settings.push_back(w->fileList().at(i).settings);
        before.push_back(optionsOf(i));
    }
    EXPECT_EQ(before[0].outputPath,
              QDir::toNativeSeparators(outFolder()) + QDir::separator() + "holiday.flv");

    crashAndRestart();
    ASSERT_EQ(rows(), count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(nameOf(kChoices[i]));
        EXPECT_EQ(w->fileList().at(i).settings, settings[static_cast<std::size_t>(i)]);
        const conversion::TaskOptions after = optionsOf(i);
        const conversion::TaskOptions& was = before[static_cast<std::size_t>(i)];
        EXPECT_EQ(after.outputPath, was.outputPath);
        EXPECT_EQ(differences(after.input, was.input), "");
        EXPECT_EQ(differences(after.output, was.output), "");
    }
}

// The command-line converter and the window hand the engine the same records for the same
// format and entries.
TEST_F(RowSettingsFlow, TheCommandLineAndTheWindowMakeTheSameEngineRecords) {
    const QString clip = Clips::get().path(QStringLiteral("clip.mp4"));
    for (const Choice& c : kChoices) {
        SCOPED_TRACE(nameOf(c));
        makeWindow();
        show(c);
        addOne(clip);
        ASSERT_EQ(rows(), 1);
        const conversion::TaskOptions window = optionsOf(0);

        cli::ConvertRequest request;
        request.code = c.code;
        request.outputFolder = QDir::toNativeSeparators(outFolder());
        request.presets = *catalogue::defaultPresetPositions(c.code);
        for (const auto& [kind, position] : c.presets)
            request.presets[static_cast<std::size_t>(catalogue::index(kind))] = position;
        request.files = {clip};
        const auto plan = cli::planConversions(request);
        ASSERT_EQ(plan.size(), 1u);
        EXPECT_EQ(plan[0].input, window.input.FileName);
        // 2400 too, whose title names another extension (".mp4") than its container's: both
        // name the file after the title.
        EXPECT_EQ(plan[0].output, window.outputPath);
        EXPECT_EQ(differences(plan[0].options, window.output), "");
    }
}

// Adding makes the checks a task's making would, but no task: Start makes the tasks, once.
TEST_F(RowSettingsFlow, AddingFiveHundredFilesMakesNoEngineTask) {
    rec.probe = [](const QString& path) {
        medialist::ProbeResult r;
        r.outcome = medialist::ProbeResult::Outcome::Opened;
        r.durationUs = 2'000'000;
        r.sizeBytes = 1000;
        r.hasVideo = r.hasAudio = true;
        r.canonicalPath = path;
        return r;
    };
    makeWindow();
    QStringList files;
    for (int i = 0; i < 500; ++i) {
        files << copies.filePath(QStringLiteral("film %1.avi").arg(i));
        QFile f(files.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    w->addPaths(files);
    ASSERT_TRUE(settle(120000));
    EXPECT_EQ(rows(), 500);
    EXPECT_EQ(w->FFVCL->TaskCount(), 0);
    // every row has the number its task will have, in the order the rows were added
    EXPECT_EQ(col(0, S::TaskNumber), QStringLiteral("1"));
    EXPECT_EQ(col(499, S::TaskNumber), QStringLiteral("500"));
    w->testUi().tbStart->click(); // fake inputs: every task fails at once, which is fine here
    EXPECT_EQ(w->FFVCL->TaskCount(), 500);
    w->testUi().tbStop->click();
}

// A row whose task failed says so, with the reason at hand; the caption keeps the count.
TEST_F(RowSettingsFlow, AFailedRowShowsItUntilTheNextRunAndTheCaptionCountsIt) {
    const QString gone = copyOfClip(QStringLiteral("a.avi"), QStringLiteral("gone.avi"));
    addOne(gone);
    addOne(Clips::get().path(QStringLiteral("b.avi")));
    ASSERT_TRUE(QFile::remove(gone));
    w->testUi().tbStart->click();
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(col(0, S::Progress), QStringLiteral("失败"));
    EXPECT_EQ(col(1, S::Progress), QStringLiteral("100%"));
    windowtest::keepShot(w.get(), QStringLiteral("failed-row"));
    const QAbstractItemModel* model = w->testUi().lvFiles->model();
    const QString tip =
        model->index(0, medialist::columnOf(S::Progress)).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains(QStringLiteral("gone.avi"))) << tip.toStdString();
    EXPECT_FALSE(model->index(0, medialist::columnOf(S::Progress)).data(kProgressRole).isValid());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("晨帆FLV视频转换器 - 总进度 100% - 失败 1 个"));
    // the warning box of the failure still comes, once
    EXPECT_EQ(rec.messages.filter(QStringLiteral("gone.avi")).size(), 1);

    w->testUi().tbClear->click();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("晨帆FLV视频转换器"));
}

// The open dialogs show each filter's description as written and read its patterns blank by
// blank, so that a filter of several patterns matches files.
TEST(OpenDialog, ShowsTheDescriptionsAsWrittenAndReadsEveryPattern) {
    std::unique_ptr<QFileDialog> dialog = makeOpenDialog(nullptr, QStringLiteral("打开文件"), false,
                                                         medialist::openDialogNameFilters());
    const auto entries = medialist::openDialogFilters();
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    auto* files = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(types, nullptr);
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(types->count(), static_cast<int>(entries.size()));
    EXPECT_EQ(types->currentIndex(), 0);
    for (int i = 0; i < types->count(); ++i) {
        const auto& e = entries[static_cast<std::size_t>(i)];
        EXPECT_EQ(types->itemText(i), QString::fromUtf8(e.description)) << i + 1;
        // what the dialog lists files by once the user chooses the entry
        types->setCurrentIndex(i);
        emit types->activated(i);
        QStringList patterns = QString::fromUtf8(e.patterns).split(QLatin1Char(';'));
        for (QString& p : patterns)
            p = p.trimmed();
        EXPECT_EQ(files->nameFilters(), patterns) << i + 1;
        EXPECT_EQ(types->itemText(i), QString::fromUtf8(e.description)) << i + 1;
    }
    // the ideographic space of entry 38 stays what it is
    EXPECT_TRUE(types->itemText(37).contains(QChar(0x3000)));
}
