// The preview while the player opens a selected row's file on a thread of its own: what the
// pane shows meanwhile, what a newer selection, a cleared list or the pane's own buttons do to
// an opening under way, and how a file that fails ends it. Real clips and the real player.
#include "WindowTestSupport.h"

#include "FFPlayer.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>

using namespace windowtest;

namespace {

// A home of the tests' own: nothing a window reads or makes under the user's home lands in the
// real one.
class TemporaryHome : public ::testing::Environment {
public:
    void SetUp() override {
        home_ = std::make_unique<QTemporaryDir>();
        qputenv("HOME", QFile::encodeName(home_->path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_->filePath(QStringLiteral(".config"))));
    }
    void TearDown() override { home_.reset(); }

private:
    std::unique_ptr<QTemporaryDir> home_;
};
::testing::Environment* const temporaryHome =
    ::testing::AddGlobalTestEnvironment(new TemporaryHome);

class PreviewOpening : public WindowFlow {
protected:
    // The row whose caption ends with `name`.
    int rowOf(const QString& name) const {
        for (int i = 0; i < rows(); ++i)
            if (caption(i).endsWith(name))
                return i;
        return -1;
    }
    bool textShown() const { return !w->testUi().previewOpeningText->isHidden(); }
    // The log from line `from` on.
    QString logSince(int from) const { return w->logLines().mid(from).join('\n'); }
    // The lines that OnFileOpen writes for each file that opened.
    static int openedFiles(const QString& log) { return log.count(QStringLiteral("duration: ")); }
};

TEST_F(PreviewOpening, ANewerSelectionCancelsTheOlderOpening) {
    addMany({Clips::get().path(QStringLiteral("longer.avi")),
             Clips::get().path(QStringLiteral("a.avi"))});
    ASSERT_EQ(rows(), 2);
    const int longer = rowOf(QStringLiteral("longer.avi"));
    const int shorter = rowOf(QStringLiteral("a.avi"));
    ASSERT_EQ(w->selectedRowIndex(), rows() - 1);
    const int from = w->logLines().size();

    // Two selections before the window's thread gets back to its events: the first opening is
    // still under way when the second replaces it.
    w->selectRow(longer);
    EXPECT_TRUE(w->previewOpening());
    EXPECT_TRUE(textShown());
    w->selectRow(shorter);
    EXPECT_TRUE(w->previewOpening());
    ASSERT_TRUE(settle());
    QTest::qWait(500); // time for anything late of the first opening to arrive

    EXPECT_FALSE(textShown());
    EXPECT_TRUE(w->FFPlayer->IsOpen());
    EXPECT_EQ(w->previewFileName(), Clips::get().path(QStringLiteral("a.avi")));
    EXPECT_NEAR(w->previewDuration(), 1000000, 100000); // a.avi's, not longer.avi's 2.6 s
    const QString log = logSince(from);
    EXPECT_EQ(openedFiles(log), 1) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("longer.avi"))) << log.toStdString();
    EXPECT_TRUE(w->FFPlayer->IsPaused());
    EXPECT_FALSE(w->FFPlayer->CurrentFrame().isNull());
}

TEST_F(PreviewOpening, ThePaneSaysSoUntilTheFirstPictureAndSavesNoPictureOfTheFileBefore) {
    const QString shots = dir.filePath(QStringLiteral("shots"));
    const settings::SettingsFile ini(dir.filePath(QStringLiteral("option.ini")));
    ini.WriteValue(QStringLiteral("SnapShot"), QStringLiteral("Dir"),
                   QDir::toNativeSeparators(shots));
    addMany({Clips::get().path(QStringLiteral("a.avi")),
             Clips::get().path(QStringLiteral("clip.mp4"))});
    ASSERT_FALSE(textShown());
    ASSERT_FALSE(w->FFPlayer->CurrentFrame().isNull()); // the last row's file is on show

    w->selectRow(rowOf(QStringLiteral("a.avi")));
    EXPECT_TRUE(textShown());
    EXPECT_EQ(w->testUi().previewOpeningText->text(), QStringLiteral("正在打开…"));
    // Over the screen, and the screen's own picture is gone.
    EXPECT_EQ(w->testUi().previewOpeningText->geometry(), w->testUi().Panel6->geometry());
    EXPECT_TRUE(w->FFPlayer->CurrentFrame().isNull());
    // A snapshot now has nothing to save: the picture on show before was another file's.
    w->testUi().bsSkinButton22->click();
    EXPECT_TRUE(QDir(shots).entryList(QDir::Files).isEmpty());

    ASSERT_TRUE(settle());
    EXPECT_FALSE(textShown());
    EXPECT_FALSE(w->FFPlayer->CurrentFrame().isNull());
    w->testUi().bsSkinButton22->click();
    EXPECT_EQ(QDir(shots).entryList(QDir::Files), QStringList{QStringLiteral("a_1.bmp")});
}

TEST_F(PreviewOpening, AFileThatFailsIsLoggedAndTheTextGoes) {
    const QString gone = copyOfClip(QStringLiteral("b.avi"), QStringLiteral("gone.avi"));
    addMany({Clips::get().path(QStringLiteral("a.avi")), gone});
    ASSERT_EQ(rows(), 2);
    // The file vanishes after it was added: its row stays, and selecting it fails to open.
    ASSERT_TRUE(QFile::remove(gone));
    w->selectRow(rowOf(QStringLiteral("a.avi")));
    ASSERT_TRUE(settle());
    const int from = w->logLines().size();
    w->selectRow(rowOf(QStringLiteral("gone.avi")));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(textShown());
    EXPECT_FALSE(w->FFPlayer->IsOpen());
    EXPECT_EQ(w->FFPlayer->ScreenHandle(), WId(0));
    const QString log = logSince(from);
    EXPECT_TRUE(log.contains(gone)) << log.toStdString(); // the player's message names the file
    EXPECT_EQ(openedFiles(log), 0);
    EXPECT_FALSE(w->FFPlayer->LastErrMsg().isEmpty());
    EXPECT_TRUE(rec.messages.isEmpty()) << "failures of the preview are only logged";
}

TEST_F(PreviewOpening, ClearingTheListOrStoppingDuringAnOpeningEndsIt) {
    addMany({Clips::get().path(QStringLiteral("a.avi")),
             Clips::get().path(QStringLiteral("longer.avi"))});
    ASSERT_EQ(rows(), 2);

    // "停止" during an opening: the file opens anew, paused at the start.
    w->selectRow(rowOf(QStringLiteral("longer.avi")));
    w->testUi().bsSkinButton15->click();
    EXPECT_TRUE(w->previewOpening());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(w->FFPlayer->IsOpen());
    EXPECT_TRUE(w->FFPlayer->IsPaused());
    EXPECT_EQ(w->testUi().bsSkinSlider1->value(), 0);
    EXPECT_NEAR(w->previewDuration(), 2600000, 100000);

    // "清空" during an opening: nothing opens, and nothing of it arrives later.
    w->selectRow(rowOf(QStringLiteral("a.avi")));
    const int from = w->logLines().size();
    ASSERT_TRUE(w->previewOpening());
    w->testUi().tbClear->click();
    EXPECT_FALSE(w->previewOpening());
    EXPECT_FALSE(textShown());
    QTest::qWait(500);
    EXPECT_FALSE(w->FFPlayer->IsOpen());
    EXPECT_FALSE(w->FFPlayer->IsOpening());
    EXPECT_EQ(openedFiles(logSince(from)), 0);
    EXPECT_NEAR(w->previewDuration(), 2600000, 100000);
    EXPECT_EQ(w->testUi().bsSkinSlider1->value(), 0);
}

} // namespace
