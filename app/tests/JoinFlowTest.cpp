// Joined rows in the real window with the real engine: rows joined from the 编辑 menu into one
// marked row whose length is the sum, its editor reordering parts and adding a span of a file,
// the joined row converted into one file, and 取消合并 giving the rows back with their settings.

#include "WindowTestSupport.h"

#include "FFPlayer.h"
#include "JoinedRowEditor.h"
#include "RowEditor.h"
#include "RowJoining.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace windowtest;

class JoinFlow : public WindowFlow {
protected:
    RowJoining* joining() { return w->testUi().rowJoining; }
    bool marked(int row) const {
        return !w->testUi()
                    .lvFiles->model()
                    ->index(row, 0)
                    .data(Qt::DecorationRole)
                    .value<QPixmap>()
                    .isNull();
    }
    QString tip(int row) const {
        return w->testUi().lvFiles->model()->index(row, 0).data(Qt::ToolTipRole).toString();
    }
};

TEST_F(JoinFlow, RowsJoinConvertAsOneFileAndComeBackWithTheirSettings) {
    const QString first = copyOfClip(QStringLiteral("longer.avi"), QStringLiteral("first.avi"));
    const QString second = copyOfClip(QStringLiteral("a.avi"), QStringLiteral("second.avi"));
    addMany({first, second, copyOfClip(QStringLiteral("b.avi"), QStringLiteral("third.avi"))});
    ASSERT_EQ(rows(), 3);
    const auto rowOf = [this](const QString& input) {
        for (int i = 0; i < w->fileList().size(); ++i)
            if (w->fileList().at(i).inputPath == input)
                return i;
        return -1;
    };
    conversion::RowSettings cut = w->fileList().at(rowOf(second)).settings;
    cut.edit.endUs = 500'000;
    w->fileList().setSettings(rowOf(second), cut);
    const std::vector<medialist::MediaRow> before = w->fileList().rows();
    const auto settingsBefore = [&before](const QString& input) {
        for (const medialist::MediaRow& r : before)
            if (r.inputPath == input)
                return r.settings;
        return conversion::RowSettings{};
    };

    // The chooser offers the list's inputs; two are ticked, in any order.
    QStringList offered;
    const std::vector<int> chosen{rowOf(second), rowOf(first)};
    joining()->setRowChooser([&offered, chosen](QWidget*, const QStringList& inputs, int) {
        offered = inputs;
        return std::optional<std::vector<int>>(chosen);
    });
    w->testUi().actJoinRows->trigger();
    ASSERT_EQ(offered.size(), 3);
    ASSERT_EQ(rows(), 2);
    const int at = std::min(chosen[0], chosen[1]);
    ASSERT_TRUE(w->fileList().at(at).joined());
    EXPECT_TRUE(marked(at));
    EXPECT_FALSE(marked(1 - at));
    EXPECT_TRUE(tip(at).contains(QStringLiteral("合并为一个文件（2 段）")))
        << tip(at).toStdString();
    EXPECT_EQ(col(at, S::Duration), QStringLiteral("00:00:03")); // 2.6 s + 0.5 s
    EXPECT_EQ(col(at, S::OutputFile), before[static_cast<size_t>(at)].settings.outputName);
    keepShot(w.get(), QStringLiteral("window-joined-row"));

    // Its editor: the parts change places; a part plays in its own editor; a span of the cut
    // file from where its part ends is added after that part.
    w->testUi().lvFiles->setCurrentIndex(w->testUi().lvFiles->model()->index(at, 0));
    w->testUi().actEditRow->trigger();
    JoinedRowEditor* editor = joining()->partsEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    const QString lastInput = editor->parts()[1].inputPath;
    editor->setCurrentPart(1);
    editor->moveUp();
    EXPECT_EQ(editor->parts()[0].inputPath, lastInput);
    editor->editPart();
    RowEditor* part = editor->partEditor();
    ASSERT_NE(part, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([part] { return part->player()->IsOpen(); }, 30000))
        << "the part's editor plays that part";
    EXPECT_EQ(part->inputPath(), lastInput);
    part->testUi().cancel->click();
    ASSERT_TRUE(QTest::qWaitFor([editor] { return editor->partEditor() == nullptr; }, 30000));
    const int cutPart = editor->parts()[0].inputPath == second ? 0 : 1;
    editor->setCurrentPart(cutPart);
    editor->addSpan();
    part = editor->partEditor();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->testUi().start->text(), QStringLiteral("00:00:00.500"));
    part->testUi().ok->click();
    ASSERT_TRUE(QTest::qWaitFor([editor] { return editor->partEditor() == nullptr; }, 30000));
    ASSERT_EQ(editor->parts().size(), 3u);
    keepShot(editor, QStringLiteral("joined-row-editor"));
    editor->accept();
    ASSERT_TRUE(QTest::qWaitFor([this] { return joining()->partsEditor() == nullptr; }, 30000));
    const medialist::MediaRow& joined = w->fileList().at(at);
    ASSERT_EQ(joined.parts.size(), 3u);
    EXPECT_EQ(joined.parts[0].inputPath, lastInput);
    EXPECT_EQ(joined.parts[static_cast<size_t>(cutPart) + 1].inputPath, second);
    EXPECT_EQ(joined.parts[static_cast<size_t>(cutPart) + 1].settings.edit.startUs, 500'000);
    EXPECT_EQ(col(at, S::Duration), QStringLiteral("00:00:03")); // 2.6 + 0.5 + 0.5 s

    // 取消合并: the rows are back, each with its own settings; the span added is a row too.
    w->testUi().lvFiles->setCurrentIndex(w->testUi().lvFiles->model()->index(at, 0));
    w->testUi().actUnjoinRow->trigger();
    ASSERT_EQ(rows(), 4);
    EXPECT_EQ(w->fileList().at(rowOf(first)).settings, settingsBefore(first));
    EXPECT_EQ(w->fileList().at(rowOf(second)).settings, settingsBefore(second));
    std::vector<int> again;
    for (int i = 0; i < rows(); ++i) {
        EXPECT_FALSE(w->fileList().at(i).joined());
        if (w->fileList().at(i).inputPath != before[2].inputPath &&
            w->fileList().at(i).inputPath != before[1].inputPath &&
            w->fileList().at(i).inputPath != before[0].inputPath)
            ADD_FAILURE() << "a row that was not in the list";
        if (w->fileList().at(i).inputPath == first || w->fileList().at(i).inputPath == second)
            again.push_back(i);
    }

    // Joined again, the three parts convert as one task into one file.
    ASSERT_EQ(again.size(), 3u);
    joining()->setRowChooser([again](QWidget*, const QStringList&, int) {
        return std::optional<std::vector<int>>(again);
    });
    w->testUi().actJoinRows->trigger();
    ASSERT_EQ(rows(), 2);
    const int joinedAt = again.front();
    ASSERT_EQ(w->fileList().at(joinedAt).parts.size(), 3u);
    w->btnStartClick();
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(col(joinedAt, S::Progress), QStringLiteral("100%"));
    const QString output = out.filePath(QStringLiteral("out/") + col(joinedAt, S::OutputFile));
    const QJsonObject probed = testmedia::probeJson(output);
    EXPECT_NEAR(probed["format"].toObject()["duration"].toString().toDouble(), 3.6, 0.2);
}
