// chenfan-cli's progress display: the line of one file, the updating block on a terminal
// (read back through a small screen model), the plain lines elsewhere, and the program's
// version, help, terminal mode and Ctrl+C.
#include "CliArguments.h"
#include "CliRunner.h"
#include "ProgressReport.h"
#include "QtPrinters.h"
#include "TestMedia.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

using namespace cli;
using State = ProgressFacts::State;

namespace {

// Enough of a terminal to read what the progress display leaves on the screen: text, "\r",
// "\n", cursor up (ESC [ n A) and erase to the end of the screen (ESC [ J). Any other escape
// sequence fails the test.
class ScreenModel {
public:
    // Walks the text one UTF-16 unit at a time. "\r" returns to column 0, "\n" moves down a row at
    // column 0, "ESC [ n A" moves up n rows, "ESC [ J" erases from the cursor to the end of the
    // screen, and any other character overwrites the cell under the cursor. Columns count code
    // units, not display width. That holds because the report always returns to column 0 before it
    // redraws.
    void feed(const QString& text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'\r') {
                col_ = 0;
            } else if (c == u'\n') {
                ++row_;
                col_ = 0;
            } else if (c == u'\x1b') {
                // ASSERT_ in a void function fails the test and leaves feed, so a cut-off escape
                // sequence is not read any further.
                ASSERT_LT(i + 1, text.size());
                ASSERT_EQ(text[i + 1], u'[');
                qsizetype j = i + 2;
                while (j < text.size() && text[j].isDigit())
                    ++j;
                ASSERT_LT(j, text.size());
                // The digits between '[' and the final letter form the count: "\x1b[3A" gives n =
                // 3.
                const int n = text.mid(i + 2, j - i - 2).toInt();
                if (text[j] == u'A') {
                    // Moving up past the first row stops at row 0 instead of going negative.
                    row_ = std::max(0, row_ - n);
                } else {
                    ASSERT_EQ(text[j], u'J') << "unexpected escape sequence";
                    // Erasing keeps what lies left of the cursor on its row and drops every row
                    // below. When the cursor sits below the last written row, there is nothing to
                    // erase.
                    if (row_ < rows_.size()) {
                        rows_[row_].truncate(col_);
                        rows_.resize(row_ + 1);
                    }
                }
                // Points i at the final letter, so the loop's ++i resumes after the whole
                // sequence.
                i = j;
            } else {
                // Rows are only created when something is written, so a write below the last row
                // first adds empty rows.
                while (rows_.size() <= row_)
                    rows_.append(QString());
                QString& r = rows_[row_];
                // Overwrites in place and pads a short row with spaces up to the cursor: row "abc"
                // with col_ 5 and 'x' becomes "abc  x".
                r = r.left(col_).leftJustified(col_) + c + r.mid(col_ + 1);
                ++col_;
            }
        }
    }
    // Trailing empty rows are dropped, such as the row that ESC [ J truncates to column 0, so
    // tests compare only visible text.
    QStringList lines() const {
        QStringList out = rows_;
        while (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }

private:
    // Screen contents, one string per row.
    QStringList rows_;
    // Cursor position. col_ is counted in UTF-16 units.
    int row_ = 0;
    int col_ = 0;
};

// One row of the table: the name becomes the generated test name, and the expected text is UTF-8
// because it holds Chinese.
struct LineCase {
    const char* name;
    ProgressFacts facts;
    const char* expected;
};

class ProgressLineText : public ::testing::TestWithParam<LineCase> {};

TEST_P(ProgressLineText, ReadsAsExpected) {
    // 79 columns leaves every table row room to print in full.
    EXPECT_EQ(progressLine(GetParam().facts, 79), QString::fromUtf8(GetParam().expected));
}

// secondsLeft and secondsTaken default to -1 (unknown). convertedUs is used only when the duration
// is unknown.
ProgressFacts facts(int number, int total, const char* name, State state, int percent, double speed,
                    int64_t left = -1, int64_t taken = -1, int64_t convertedUs = 0) {
    ProgressFacts f;
    f.number = number;
    f.total = total;
    f.name = QString::fromUtf8(name);
    f.state = state;
    f.percent = percent;
    f.speed = speed;
    f.secondsLeft = left;
    f.secondsTaken = taken;
    f.convertedUs = convertedUs;
    return f;
}

// The bar has 20 cells: 40% gives 8 '#'. A Done file shows a full bar and 100% even when the last
// percentage was 97. Speed has one decimal (12.46 → "12.5x") until it no longer fits (250.4 →
// "250x"). 3725 s prints as 01:02:05. With no known duration, 75,400,000 µs prints as 00:01:15
// converted. Control characters in names print as '?'.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgressLineText,
    ::testing::Values(LineCase{"Running", facts(2, 5, "clip.mp4", State::Running, 40, 3.24, 12),
                               "[2/5] clip.mp4 [########------------]  40%  3.2x 剩余 00:00:12"},
                      LineCase{"JustStarted", facts(1, 1, "片段.mp4", State::Running, 0, -1),
                               "[1/1] 片段.mp4 [--------------------]   0%    -- 剩余 --:--:--"},
                      LineCase{"UnknownDuration",
                               facts(1, 1, "live.flv", State::Running, -1, 2.0, -1, -1, 75'400'000),
                               "[1/1] live.flv [--------------------]  N/A  2.0x 已转换 00:01:15"},
                      LineCase{"Done", facts(3, 3, "a.wav", State::Done, 97, 12.46, -1, 3725),
                               "[3/3] a.wav [####################] 100% 12.5x 用时 01:02:05"},
                      LineCase{"FastDone", facts(1, 2, "a.wav", State::Done, 100, 250.4, -1, 0),
                               "[1/2] a.wav [####################] 100%  250x 用时 00:00:00"},
                      LineCase{"Failed", facts(1, 2, "a.mp4", State::Failed, 23, 1.5),
                               "[1/2] a.mp4 [####----------------]  23% 失败"},
                      // a file name cannot clear the screen or break the line
                      LineCase{"ControlCharacters",
                               facts(1, 1, "a\x1b[2J\nb.mp4", State::Failed, 0, -1),
                               "[1/1] a?[2J?b.mp4 [--------------------]   0% 失败"}),
    [](const auto& p) { return std::string(p.param.name); });

// Checks every width from 10 to 120 columns in each state. The line never exceeds the width, and
// from 60 columns up the name's last four characters (its extension) survive.
TEST(ProgressLineWidth, NeverWiderThanTheTerminalAndKeepsTheExtension) {
    const char* names[] = {"clip.mp4", "a_very_long_file_name_that_goes_on_and_on_and_on.mkv",
                           "一个很长很长很长很长很长的中文文件名称片段.mp4",
                           "混合mixed名字_文件.flv"};
    for (const char* name : names) {
        for (int columns = 10; columns <= 120; ++columns) {
            for (State state : {State::Running, State::Done, State::Failed}) {
                const QString line =
                    progressLine(facts(12, 345, name, state, 67, 3.3, 4000, 5), columns);
                EXPECT_LE(displayWidth(line), columns) << line.toStdString();
                if (columns >= 60) { // room enough for the name's end
                    EXPECT_TRUE(line.contains(QString::fromUtf8(name).right(4)))
                        << line.toStdString();
                }
            }
        }
    }
    // The bar narrows before the name shrinks below a dozen columns.
    const QString narrow =
        progressLine(facts(1, 1, "a_long_name_here.mp4", State::Running, 50, 1.0, 1), 64);
    // At 64 columns the bar gives up cells (fewer than 20 '#' and '-') while the name keeps at
    // least its first five characters.
    EXPECT_LT(narrow.count(u'#') + narrow.count(u'-'), 20);
    EXPECT_TRUE(narrow.contains(QStringLiteral("a_lon"))) << narrow.toStdString();
}

TEST(DisplayText, WidthsElisionAndControlCharacters) {
    // Display width counts columns: two per CJK or fullwidth character, none for a combining mark.
    EXPECT_EQ(displayWidth(u"abc"), 3);
    EXPECT_EQ(displayWidth(u"片段一"), 6);
    EXPECT_EQ(displayWidth(u"ｆｕｌｌ"), 8); // fullwidth forms
    EXPECT_EQ(displayWidth(u"e\u0301"), 1);  // a combining accent takes no column
    // U+20000 is one character in two UTF-16 units but takes two columns, so with 'x' the width is
    // 3.
    EXPECT_EQ(displayWidth(QString::fromUcs4(U"\U00020000x")), 3); // beyond the BMP

    EXPECT_EQ(middleElided(QStringLiteral("short.mp4"), 20), QStringLiteral("short.mp4"));
    // Elision keeps the head and the tail around "...": 4 + 3 + 3 = 10 columns.
    EXPECT_EQ(middleElided(QStringLiteral("abcdefghij.mp4"), 10), QStringLiteral("abcd...mp4"));
    const QString cjk = middleElided(QStringLiteral("一二三四五六七八九十.mp4"), 12);
    EXPECT_LE(displayWidth(cjk), 12);
    EXPECT_TRUE(cjk.startsWith(u'一') && cjk.endsWith(QStringLiteral("mp4")) &&
                cjk.contains(QStringLiteral("...")))
        << cjk.toStdString();
    // Three CJK characters need 6 columns, but only 3 are allowed. No room is left for "...", so
    // the result is the prefix that fits: "一" (2 columns).
    EXPECT_EQ(middleElided(QStringLiteral("一二三"), 3), QStringLiteral("一"));

    // Tab, DEL, the C1 control U+009B, "\r" and "\n" each become '?'.
    EXPECT_EQ(printable(QStringLiteral("a\tb\x7f\u009bc\r\n")), QStringLiteral("a?b??c??"));
}

// Standard output and error both feed one screen, as in a shell. Each stream is also recorded on
// its own, so tests can check which one a line went to. now and columns are read through
// callbacks, so a test moves the clock and the width by hand.
struct Recorder {
    ScreenModel screen; // standard output and error on one terminal, as in a shell
    QStringList out;
    QStringList err;
    int64_t now = 0;
    int columns = 80;

    // The report gets the plan, a writer for standard output, a writer for standard error, a
    // millisecond clock and the terminal width.
    std::unique_ptr<ProgressReport> terminal(const std::vector<PlannedInput>& plan) {
        return makeTerminalReport(
            plan,
            [this](const QString& t) {
                out << t;
                screen.feed(t);
            },
            [this](const QString& t) {
                err << t;
                screen.feed(t);
            },
            [this] { return now; }, [this] { return columns; });
    }
};

// Inputs "/in/NAME.EXT", each with the output "/out/NAME.flv".
std::vector<PlannedInput> planOf(const QStringList& inputs) {
    std::vector<PlannedInput> plan;
    for (const QString& in : inputs) {
        PlannedInput t;
        t.input = in;
        t.outputFolder = QStringLiteral("/out");
        // completeBaseName strips only the last suffix, so "片段.mp4" gets the output "/out/片段.flv".
        t.outputName = QFileInfo(in).completeBaseName() + QStringLiteral(".flv");
        plan.push_back(t);
    }
    return plan;
}

// Positions and durations are in microseconds.
engine::TProgressInfo at(int task, int64_t currentUs, int64_t totalUs) {
    engine::TProgressInfo info;
    info.TaskIndex = task;
    info.CurrentDuration = currentUs;
    info.TotalDuration = totalUs;
    return info;
}

TEST(TerminalProgress, OneUpdatingLinePerRunningFileAndFinalLinesAboveThem) {
    const auto plan = planOf({"/in/a.mp4", "/in/片段.mp4"});
    Recorder r;
    auto report = r.terminal(plan);

    // The first progress of each file draws its line at once, in plan order.
    report->progress(0, at(0, 0, 10'000'000));
    report->progress(1, at(1, 0, 20'000'000));
    EXPECT_EQ(r.screen.lines(),
              (QStringList{"[1/2] a.mp4 [--------------------]   0%    -- 剩余 --:--:--",
                           "[2/2] 片段.mp4 [--------------------]   0%    -- 剩余 --:--:--"}));

    // 50 ms after the last draw, the 40% update is held back, so the line still reads 0%.
    r.now = 50; // too soon to draw again
    report->progress(0, at(0, 4'000'000, 10'000'000));
    EXPECT_TRUE(r.screen.lines()[0].contains(QStringLiteral("  0%")));

    // 5,000,000 µs converted over 1000 ms is 5.0x. The 5 s of media still left take 1 s at that
    // speed.
    r.now = 1000; // 5 s of media in 1 s: five times real time, one second to go
    report->progress(0, at(0, 5'000'000, 10'000'000));
    EXPECT_EQ(r.screen.lines()[0],
              QStringLiteral("[1/2] a.mp4 [##########----------]  50%  5.0x 剩余 00:00:01"));
    EXPECT_EQ(r.screen.lines().size(), 2);

    // The message prints above the live block with its escape character turned into '?'. The live
    // lines are drawn again below it.
    report->message(QStringLiteral("ffmpeg: bad\x1b[2Jdata"));
    r.now = 2000;
    report->progress(0, at(0, 10'000'000, 10'000'000));
    report->ended(0, ProgressReport::Outcome::Converted);
    r.now = 2600;
    // File 1 started at 0 ms: 3 s of media in 2.6 s is about 1.15x, which prints "1.2x". 3 of 20 s
    // is 15%, and 17 s left at 1.15x rounds to 15 s. File 0's final line reads 10 s in 2 s: 5.0x,
    // taken 00:00:02.
    report->progress(1, at(1, 3'000'000, 20'000'000));
    EXPECT_EQ(
        r.screen.lines(),
        (QStringList{"ffmpeg: bad?[2Jdata",
                     "[1/2] a.mp4 [####################] 100%  5.0x 用时 00:00:02", "/out/a.flv",
                     "[2/2] 片段.mp4 [###-----------------]  15%  1.2x 剩余 00:00:15"}));
    // The finished line goes to standard error. Only the output path reaches standard output, so a
    // pipe receives paths alone.
    EXPECT_EQ(r.out, QStringList{"/out/a.flv\n"}); // only the path reaches standard output

    // A failed file keeps its final line at the reached percentage, followed by the reason.
    report->ended(1, ProgressReport::Outcome::Failed, QStringLiteral("坏数据"));
    EXPECT_EQ(r.screen.lines().mid(3),
              (QStringList{"[2/2] 片段.mp4 [###-----------------]  15% 失败",
                           "chenfan-cli: 转换失败 /in/片段.mp4：坏数据"}));

    // The summary counts every input and lists each failure again with its reason.
    report->finish(false);
    EXPECT_EQ(r.screen.lines().mid(5),
              (QStringList{"chenfan-cli: 共 2 个输入：转换 1 个，跳过 0 个，失败 1 个",
                           "chenfan-cli:   失败 /in/片段.mp4：坏数据"}));
    // Strictly narrower than the terminal, so no line fills the last column and wraps.
    for (const QString& line : r.screen.lines())
        EXPECT_LT(displayWidth(line), r.columns) << line.toStdString();
}

// A file that fails before any progress gets no bar, only its reason. A skipped file prints
// nothing until the summary.
TEST(TerminalProgress, AFileThatNeverStartedLeavesOnlyItsReason) {
    const auto plan = planOf({"/in/a.mp4", "/in/notes.txt", "/in/b.mp4"});
    Recorder r;
    auto report = r.terminal(plan);
    report->progress(0, at(0, 0, 10'000'000));
    report->ended(1, ProgressReport::Outcome::Failed, QStringLiteral("不是媒体文件"));
    report->ended(2, ProgressReport::Outcome::Skipped, QStringLiteral("输出文件已存在"));
    EXPECT_EQ(r.screen.lines(),
              (QStringList{"chenfan-cli: 转换失败 /in/notes.txt：不是媒体文件",
                           "[1/3] a.mp4 [--------------------]   0%    -- 剩余 --:--:--"}));
    report->ended(0, ProgressReport::Outcome::Converted);
    // finish(true) reports the interruption. Because the clock never moved, the finished line
    // shows "--" speed and 00:00:00. The summary names why files were skipped.
    report->finish(true);
    EXPECT_EQ(r.screen.lines().mid(1),
              (QStringList{"[1/3] a.mp4 [####################] 100%    -- 用时 00:00:00",
                           "/out/a.flv", "chenfan-cli: 已中断，未完成的输出文件已删除",
                           "chenfan-cli: 共 3 个输入：转换 1 个，跳过 1 个，失败 1 个"
                           "（跳过的输出文件已存在）",
                           "chenfan-cli:   失败 /in/notes.txt：不是媒体文件"}));
}

// 30 columns, with a redraw every 200 ms: every draw must stay one row of at most 29 columns.
TEST(TerminalProgress, ANarrowTerminalCutsLiveLinesSoTheyNeverWrap) {
    const auto plan = planOf({"/in/a_rather_long_name_for_a_small_terminal.mp4"});
    Recorder r;
    r.columns = 30;
    auto report = r.terminal(plan);
    for (int i = 0; i <= 10; ++i) {
        r.now = i * 200;
        report->progress(0, at(0, i * 1'000'000, 10'000'000));
    }
    ASSERT_EQ(r.screen.lines().size(), 1);
    EXPECT_LE(displayWidth(r.screen.lines()[0]), 29);
    EXPECT_TRUE(r.screen.lines()[0].startsWith(QStringLiteral("[1/1] a_")))
        << r.screen.lines()[0].toStdString();
}

// Plain output has no escape sequences: one standard-error line each time a file's whole
// percentage changes.
TEST(PlainProgress, OneLineEachTimeAFilesPercentageChanges) {
    const auto plan = planOf({"/in/a.mp4", "/in/b.mp4"});
    QStringList out;
    QStringList err;
    auto report = makePlainReport(
        plan, [&](const QString& t) { out << t; }, [&](const QString& t) { err << t; });
    report->progress(0, at(0, 0, 10'000'000));
    // 40,000 of 10,000,000 µs is 0.4%, which rounds down to 0%.
    report->progress(0, at(0, 40'000, 10'000'000)); // still 0%
    report->progress(1, at(1, 5'000'000, 0));       // duration unknown: nothing
    report->progress(0, at(0, 5'000'000, 10'000'000));
    report->ended(0, ProgressReport::Outcome::Converted);
    report->ended(1, ProgressReport::Outcome::Failed, QStringLiteral("x"));
    const QString a = QDir::toNativeSeparators(QStringLiteral("/in/a.mp4"));
    // The progress lines name the input with native separators.
    EXPECT_EQ(err, (QStringList{"[1/2] 0% " + a + "\n", "[1/2] 50% " + a + "\n",
                                "chenfan-cli: 转换失败 /in/b.mp4：x\n"}));
    EXPECT_EQ(out, QStringList{"/out/a.flv\n"});
    for (const QString& t : err)
        EXPECT_FALSE(t.contains(u'\x1b'));
}

// Each standard-error line must parse alone as one JSON object. A newline in a name has to be
// escaped, or it would split an event in two.
TEST(JsonProgress, EveryLineIsOneObjectWhateverTheNamesHold) {
    // Quotes, backslashes, control characters and Chinese in a name, a file of unknown duration.
    const auto plan = planOf({"/in/say \"hi\"\\ 片段\x01\n.mp4", "/in/live.flv", "/in/x.avi"});
    QStringList out;
    QStringList err;
    int64_t now = 0;
    auto report = makeJsonReport(
        plan, [&](const QString& t) { out << t; }, [&](const QString& t) { err << t; },
        [&] { return now; });
    report->progress(0, at(0, 0, 10'000'000));
    now = 1000;
    report->progress(0, at(0, 4'000'000, 10'000'000));
    // 4,010,000 of 10,000,000 µs is still 40%, so no event is written.
    report->progress(0, at(0, 4'010'000, 10'000'000)); // still 40%: nothing
    // A total of 0 means the duration is unknown. File 1 still gets its start event, and its
    // progress events carry a null percent.
    report->progress(1, at(1, 0, 0));
    now = 2000;
    report->progress(1, at(1, 3'000'000, 0));
    report->ended(0, ProgressReport::Outcome::Converted);
    report->ended(1, ProgressReport::Outcome::Failed, QStringLiteral("写入\"失败\""));
    report->ended(2, ProgressReport::Outcome::Skipped, QStringLiteral("输出文件已存在"));
    report->message(QStringLiteral("一条\n消息"));
    report->finish(false);

    // All writes are joined and then split on '\n'. The last chunk must end in a newline, or the
    // final event would be cut off.
    const QString all = err.join(QString());
    ASSERT_TRUE(all.endsWith('\n'));
    QList<QJsonObject> events;
    for (const QString& line : all.chopped(1).split('\n')) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        ASSERT_TRUE(doc.isObject()) << line.toStdString();
        events << doc.object();
    }
    QStringList kinds;
    for (const QJsonObject& e : events)
        kinds << e.value("event").toString();
    EXPECT_EQ(kinds, (QStringList{"start", "progress", "progress", "start", "progress", "progress",
                                  "done", "failed", "skipped", "message", "summary"}));
    EXPECT_EQ(events[0].value("input").toString(), plan[0].input);
    EXPECT_EQ(events[0].value("output").toString(),
              QStringLiteral("/out/say \"hi\"\\ 片段\x01\n.flv"));
    EXPECT_EQ(events[0].value("total").toInt(), 3);
    EXPECT_EQ(events[2].value("percent").toInt(), 40);
    // 4 s of media in the 1000 ms since the start is 4.0x.
    EXPECT_DOUBLE_EQ(events[2].value("speed").toDouble(), 4.0);
    EXPECT_TRUE(events[1].value("speed").isNull());   // not known at the start
    EXPECT_TRUE(events[4].value("percent").isNull()); // unknown duration
    EXPECT_EQ(events[6].value("percent").toInt(), 100);
    EXPECT_EQ(events[7].value("message").toString(), QStringLiteral("写入\"失败\""));
    // A skipped event still names the output it would have written.
    EXPECT_EQ(events[8].value("output").toString(), QStringLiteral("/out/x.flv"));
    const QJsonObject summary = events.last();
    EXPECT_EQ(summary.value("converted").toInt(), 1);
    EXPECT_EQ(summary.value("failed").toInt(), 1);
    EXPECT_EQ(summary.value("skipped").toInt(), 1);
    EXPECT_FALSE(summary.value("interrupted").toBool());
    EXPECT_EQ(out, QStringList{plan[0].output() + "\n"}); // the finished path, as without JSON
}

// ---------------------------------------------------------------------------------------------
// The program itself.

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// testcli::run runs the built program with these arguments and collects its exit code and both
// streams.
ProgramRun runCli(const QStringList& args) {
    const testcli::Run r = testcli::run(args);
    return {r.exitCode, r.out, r.err};
}

TEST(CliProgram, VersionAndHelpWithItsExitCodes) {
    const ProgramRun version = runCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QStringLiteral("chenfan-cli " CHENFAN_VERSION "\n"));

    const ProgramRun help = runCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--version")));
    // Only the text after the exit-code heading is searched. Each code must start an indented line
    // there.
    const QString codes = help.out.mid(help.out.indexOf(QStringLiteral("退出码")));
    for (int code : {ExitConverted, ExitSomeFailed, ExitCannotStart, ExitInterrupted})
        EXPECT_TRUE(codes.contains(QStringLiteral("\n  %1 ").arg(code))) << code;

    // An extra argument after --version, --version mixed with a conversion, and an unknown flag
    // each fail to start, and nothing is printed on standard output.
    for (const QStringList& wrong :
         {QStringList{"--version", "x"}, QStringList{"-f", "1100", "--version", "a.avi"},
          QStringList{"--no-such-flag"}}) {
        const ProgramRun run = runCli(wrong);
        EXPECT_EQ(run.exitCode, ExitCannotStart) << wrong.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

#ifdef CHENFAN_CLI_CONVERTS
// Every file the folder holds, hidden ones (unfinished outputs) included.
QStringList everyFile(const QString& folder) {
    // Hidden is needed because an unfinished output is a hidden file. An empty list therefore
    // means no partial output is left.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

TEST(CliProgram, OnATerminalEachFileLeavesOneFinalLine) {
    QTemporaryDir dir;
    ASSERT_TRUE(testmedia::makeAvClip(dir.filePath("片段.avi"), 2.0, 160, 120));
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    // script(1) gives the program a terminal and copies what it writes there.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // TERM=xterm lets the program treat script's pseudo terminal as one that understands cursor
    // movement.
    env.insert("TERM", "xterm");
    p.setProcessEnvironment(env);
    const QString command =
        QStringLiteral("'%1' -f 1100 -o '%2' '%3'")
            .arg(testcli::program(), dir.filePath("out"), dir.filePath("片段.avi"));
    // script -q runs quietly, -e returns the command's exit code and -c gives the command. The
    // typescript goes to /dev/null, and script's standard output carries what the terminal showed.
    p.start("script", {"-qec", command, "/dev/null"});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString written = QString::fromUtf8(p.readAllStandardOutput());
    // "\x1b[J" shows that the updating block was used rather than plain lines.
    EXPECT_TRUE(written.contains(QStringLiteral("\x1b[J")));

    ScreenModel screen;
    screen.feed(written);
    const QStringList lines = screen.lines();
    // After the redraws, the screen holds only the final line, the output path and the summary.
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("[1/1] 片段.avi [####################] 100% "));
    EXPECT_TRUE(lines[0].contains("用时 00:00:0"));
    EXPECT_EQ(lines[1], QDir::toNativeSeparators(dir.filePath("out/片段.flv")));
    EXPECT_EQ(lines[2], "chenfan-cli: 共 1 个输入：转换 1 个，跳过 0 个，失败 0 个");
}

TEST(CliProgram, InterruptStopsTheBatchAndLeavesNoPartialFile) {
    QTemporaryDir dir;
    // 60 s of 320×240 keeps format 2403 busy long enough for the signal to arrive mid-conversion.
    ASSERT_TRUE(testmedia::makeAvClip(dir.filePath("long.avi"), 60.0, 320, 240));
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    for (int signalNumber : {SIGINT, SIGTERM}) {
        QProcess p;
        ASSERT_TRUE(
            testcli::start(p, {"-f", "2403", "-o", dir.filePath("out"), dir.filePath("long.avi")}));
        // Interrupted once the conversion is under way and its file exists.
        QElapsedTimer waited;
        waited.start();
        // Waits up to 30 s, 50 ms at a time, until the output folder holds a file or the program
        // ends.
        while (everyFile(dir.filePath("out")).isEmpty() && p.state() == QProcess::Running &&
               waited.elapsed() < 30000)
            p.waitForReadyRead(50);
        ASSERT_EQ(p.state(), QProcess::Running);
        ASSERT_FALSE(everyFile(dir.filePath("out")).isEmpty());
        ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), signalNumber), 0);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        // A handled signal ends the program normally, with 128 plus the signal number as the exit
        // code.
        EXPECT_EQ(p.exitCode(), 128 + signalNumber);
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("已中断")));
        // The partial output, hidden or not, is gone, and no path reached standard output.
        EXPECT_EQ(everyFile(dir.filePath("out")), QStringList());
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
}
#endif

} // namespace
