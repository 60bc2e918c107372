/*
 * Tests for how the command line is read and turned into a plan of conversions. The fixture builds
 * a temporary tree (two inputs that share the name clip.avi in separate folders, and an existing
 * out/clip.mp4) and parses with out as the current folder. The TEST_F cases check the
 * ConvertRequest fields, the outputs and engine records that planConversions derives, and the
 * wording of each refusal. The CliProgram cases start the built program through testcli::run and
 * check only its exit code, its two streams and the files left on disk.
 */
#include "CliArguments.h"
#include "CliRunner.h"
#include "QtPrinters.h"
#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace cli;
using catalogue::PresetKind;

namespace {

// The file out/clip.mp4 made in SetUp is what forces the numbered names (_1, _2) that later tests
// expect for MP4 outputs; formats writing other extensions meet no clash.
class CliArguments : public ::testing::Test {
protected:
    // A failed ASSERT here stops the test before its body runs, so no test parses against a
    // half-built tree.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("in/a"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("in/b"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("out"));
        for (const char* f : {"in/a/clip.avi", "in/b/clip.avi", "out/clip.mp4"})
            touch(f);
    }
    // Creates an empty file. An ASSERT inside a void helper returns only from the helper, so the
    // calling test goes on after a failed open.
    void touch(const QString& name) const {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Joins with '/' on every platform for the paths handed to the parser; out() converts to
    // native separators because the plan's outputs are compared in native form.
    QString file(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QString out(const QString& name) const { return QDir::toNativeSeparators(file("out/" + name)); }
    // The out folder is passed as the current folder, so without -o the outputs land there: the
    // first test expects outputFolder to equal out in native form.
    ParseResult parse(QStringList args) const { return parseArguments(args, file("out")); }

    // Removed with its contents when the fixture is destroyed, since QTemporaryDir removes itself
    // by default.
    QTemporaryDir dir;
};

struct CliRun {
    int exitCode;
    QString out;
    QString err;
};
// Copies the runner's exit code and captured standard output and error into the local struct the
// CliProgram tests read.
CliRun runCli(const QStringList& args) {
    const testcli::Run r = testcli::run(args);
    return {r.exitCode, r.out, r.err};
}

} // namespace

// Preset values must match a listed entry's text exactly, "1200 kbps" with its space; the expected
// positions are the format's defaults with only the two named kinds moved, to entry 4 for the
// video bitrate and entry 2 for the aspect.
TEST_F(CliArguments, PresetFlagsTakeEntriesExactlyAsShown) {
    const auto r = parse({"-f", "1100", "--video-bitrate", "1200 kbps", "--aspect=宽屏视频16:9模式",
                          "-j", "3", "--overwrite", file("in/a/clip.avi")});
    ASSERT_TRUE(r.arguments) << r.error.toStdString();
    const ConvertRequest& c = r.arguments->convert;
    EXPECT_EQ(r.arguments->command, Command::Convert);
    EXPECT_EQ(c.code, 1100);
    EXPECT_EQ(c.jobs, 3);
    EXPECT_TRUE(c.overwrite);
    EXPECT_EQ(c.outputFolder, QDir::toNativeSeparators(file("out")));
    auto expected = *catalogue::defaultPresetPositions(1100);
    expected[catalogue::index(PresetKind::VideoBitrate)] = 4;
    expected[catalogue::index(PresetKind::Aspect)] = 2;
    EXPECT_EQ(c.presets, expected);
}

// With no library flags, each switch is off, metadata is kept and the shard is 1 of 1.
TEST_F(CliArguments, LibraryFlagsAreOffUnlessGiven) {
    const auto plain = parse({"-f", "1100", file("in/a/clip.avi")});
    ASSERT_TRUE(plain.arguments) << plain.error.toStdString();
    const ConvertRequest& p = plain.arguments->convert;
    EXPECT_FALSE(p.recursive || p.skipExisting || p.jsonProgress || p.dryRun || p.verbose);
    EXPECT_TRUE(p.keepMetadata);
    EXPECT_EQ(p.shardIndex, 1);
    EXPECT_EQ(p.shardCount, 1);

    // A missing input is no reason to refuse the command line: it fails alone when its turn
    // comes. A folder is an input.
    const auto r =
        parse({"-r", "--skip-existing", "--shard", "2/3", "--progress=json", "--dry-run", "-v",
               "--no-metadata", "-f", "1100", file("in/a"), file("in/missing.avi")});
    ASSERT_TRUE(r.arguments) << r.error.toStdString();
    const ConvertRequest& c = r.arguments->convert;
    EXPECT_TRUE(c.recursive && c.skipExisting && c.jsonProgress && c.dryRun && c.verbose);
    EXPECT_FALSE(c.keepMetadata);
    EXPECT_EQ(c.shardIndex, 2);
    EXPECT_EQ(c.shardCount, 3);
    // Inputs are kept as given, in order, without checking that they exist or expanding the
    // folder.
    EXPECT_EQ(c.files, (QStringList{file("in/a"), file("in/missing.avi")}));
}

// Each case pairs a command line with text its error must contain: the offending value, the flag,
// or a fixed phrase when neither is enough.
TEST_F(CliArguments, EachWrongInputIsOneClearError) {
    struct Case {
        QStringList args;
        const char* mentions;
    } cases[] = {
        {{"-f", "999", file("in/a/clip.avi")}, "999"},
        {{"-f", "abc", file("in/a/clip.avi")}, "abc"},
        {{"-f", "1100", "--video-bitrate", "1200kbps", file("in/a/clip.avi")}, "1200kbps"},
        {{"-f", "500", "--frame-size", "保持原分辨率", file("in/a/clip.avi")}, "保持原分辨率"},
        {{"-f", "2409", "--frame-rate", "25.00", file("in/a/clip.avi")}, "25.00"},
        {{"-f", "1100", "-o", file("out/clip.mp4"), file("in/a/clip.avi")}, "不是文件夹"},
        {{"-f", "1100", "-o", file("out/clip.mp4/below"), file("in/a/clip.avi")}, "clip.mp4"},
        {{"-f", "1100", "-o", "", file("in/a/clip.avi")}, "-o"},
        {{"-f", "1100", "--shard", "0/3", file("in/a/clip.avi")}, "0/3"},
        {{"-f", "1100", "--shard", "4/3", file("in/a/clip.avi")}, "4/3"},
        {{"-f", "1100", "--shard=2", file("in/a/clip.avi")}, "--shard"},
        {{"-f", "1100", "--shard"}, "--shard"},
        {{"-f", "1100", "--progress", "xml", file("in/a/clip.avi")}, "xml"},
        {{"-f", "1100", "--skip-existing", "--overwrite", file("in/a/clip.avi")}, "--overwrite"},
        {{"-f", "1100", "-j", "0", file("in/a/clip.avi")}, "-j"},
        {{"-f", "1100", "-j", "two", file("in/a/clip.avi")}, "two"},
        {{"-f", "1100", "--speed", "9", file("in/a/clip.avi")}, "--speed"},
        {{"-f", "1100", "--aspect"}, "--aspect"},
        {{"-f", "1100"}, "文件"},
        {{file("in/a/clip.avi")}, "-f"},
        {{"--list-presets", "15"}, "15"},
        {{"--list-formats", "x"}, "--list-formats"},
    };
    for (const auto& c : cases) {
        const auto r = parse(c.args);
        EXPECT_FALSE(r.arguments) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.mentions)))
            << r.error.toStdString() << " / " << c.args.join(' ').toStdString();
        // The error holds no line break, so main prints every refusal as a single "chenfan-cli: "
        // line.
        EXPECT_FALSE(r.error.contains('\n'));
    }
}

TEST_F(CliArguments, OutputsAreNumberedAgainstDiskAndEachOther) {
    const auto r = parse({"-f", "2502", file("in/a/clip.avi"), file("in/b/clip.avi")});
    ASSERT_TRUE(r.arguments) << r.error.toStdString();
    const auto plan = planConversions(r.arguments->convert);
    ASSERT_EQ(plan.size(), 2u);
    // out/clip.mp4 exists: the first gets _1, the second must not take the first's name.
    EXPECT_EQ(plan[0].output, out("clip_1.mp4"));
    EXPECT_EQ(plan[1].output, out("clip_2.mp4"));
    // Different names can convert at the same time, so both stay in round 0.
    EXPECT_EQ(plan[0].round, 0);
    EXPECT_EQ(plan[1].round, 0);
    // Code 2502 brings a 16:9 frame aspect and the .mp4 extension from its default presets.
    EXPECT_EQ(plan[0].options.FrameAspectRatio, "16:9");
    EXPECT_EQ(plan[0].options.FileExt, ".mp4");
}

// With --overwrite both inputs target out/clip.mp4, and the second is put in round 1 so the two
// never write that file at once.
TEST_F(CliArguments, OverwriteSharesNamesButNeverAtOnceAndNeverOverAnInput) {
    auto r = parse({"--overwrite", "-f", "2502", file("in/a/clip.avi"), file("in/b/clip.avi")});
    ASSERT_TRUE(r.arguments) << r.error.toStdString();
    auto plan = planConversions(r.arguments->convert);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].output, out("clip.mp4"));
    EXPECT_EQ(plan[1].output, out("clip.mp4"));
    EXPECT_EQ(plan[0].round, 0);
    EXPECT_EQ(plan[1].round, 1);

    // An input lying where an output would go is kept, overwrite or not.
    touch("out/talk.mp3");
    // Format 100 writes MP3 into out, where the input itself lies; the output is numbered
    // talk_1.mp3 so the input is never overwritten.
    r = parse({"--overwrite", "-f", "100", "-o", file("out"), file("out/talk.mp3")});
    ASSERT_TRUE(r.arguments) << r.error.toStdString();
    plan = planConversions(r.arguments->convert);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].output, out("talk_1.mp3"));
}

// The record matches the window's: code 2400 writes AVI (FileExt ".avi") while the name takes
// ".mp4", and the entry "2500 kbps" becomes 2500000 bits per second.
TEST_F(CliArguments, PlanCarriesTheWindowsRecord) {
    const auto r = parse({"-f", "2400", "--video-bitrate", "2500 kbps", file("in/a/clip.avi")});
    ASSERT_TRUE(r.arguments) << r.error.toStdString();
    const auto plan = planConversions(r.arguments->convert);
    ASSERT_EQ(plan.size(), 1u);
    // 2400 writes AVI, named as its title says (out/clip.mp4 exists)
    EXPECT_EQ(plan[0].output, out("clip_1.mp4"));
    EXPECT_EQ(plan[0].options.FileExt, ".avi");
    EXPECT_EQ(plan[0].options.VideoCodec, "libx264");
    EXPECT_EQ(plan[0].options.VideoPreset, "libx264-default");
    EXPECT_EQ(plan[0].options.VideoBitrate, 2500000);
    EXPECT_EQ(plan[0].options.AudioSampleRate, 48000);
    EXPECT_EQ(plan[0].input, file("in/a/clip.avi"));

    // Each new encoder brings its speed preset; HEVC in MP4 its "hvc1" tag.
    struct Case {
        const char* code;
        const char* encoder;
        const char* preset;
        const char* tag;
        const char* output;
    } cases[] = {
        {"3000", "libx265", "libx265-fast", "hvc1", "clip_1.mp4"}, // out/clip.mp4 exists
        {"3001", "libx265", "libx265-fast", "", "clip.mkv"},
        {"3002", "libsvtav1", "libsvtav1-8", "", "clip_1.mp4"},
        {"3003", "libsvtav1", "libsvtav1-8", "", "clip.webm"},
        {"3004", "libvpx-vp9", "libvpx-vp9-good", "", "clip.webm"},
        {"3005", "", "", "", "clip.opus"},
    };
    // Only the MP4 outputs clash with out/clip.mp4 and get _1; mkv, webm and opus keep the plain
    // name. Code 3005 carries no video encoder, preset or tag.
    for (const Case& c : cases) {
        const auto next = parse({"-f", c.code, file("in/a/clip.avi")});
        ASSERT_TRUE(next.arguments) << next.error.toStdString();
        const auto p = planConversions(next.arguments->convert);
        ASSERT_EQ(p.size(), 1u) << c.code;
        EXPECT_EQ(p[0].output, out(c.output)) << c.code;
        EXPECT_EQ(p[0].options.VideoCodec, c.encoder) << c.code;
        EXPECT_EQ(p[0].options.VideoPreset, c.preset) << c.code;
        EXPECT_EQ(p[0].options.VideoTag, c.tag) << c.code;
    }
}

// Times become microseconds: "1:30" is 90,000,000 and "100.5" is 100,500,000; the crop reads
// width:height:x:y, so "320:180:0:30" is QRect(0, 30, 320, 180).
TEST_F(CliArguments, EditFlagsAreReadOrRefusedBeforeAnyInputIsOpened) {
    touch("in/a/clip.srt");
    const auto r = parse({"-f", "2502", "--start", "1:30", "--end=100.5", "--crop", "320:180:0:30",
                          "--rotate", "90", "--flip", "h", "--flip", "v", "--audio-track", "2",
                          "--subtitles", "3", file("in/a/clip.avi")});
    ASSERT_TRUE(r.arguments) << r.error.toStdString();
    const ConvertRequest& c = r.arguments->convert;
    EXPECT_EQ(c.edit.startUs, 90'000'000);
    EXPECT_EQ(c.edit.endUs, 100'500'000);
    EXPECT_EQ(c.edit.crop, QRect(0, 30, 320, 180));
    EXPECT_EQ(c.edit.rotate, 90);
    EXPECT_TRUE(c.edit.flipHorizontal && c.edit.flipVertical);
    EXPECT_EQ(c.edit.audioTrack, 2);
    EXPECT_EQ(c.edit.subtitleStream, 3);
    EXPECT_FALSE(c.cropAuto);
    // What the plan hands the engine: the same records the window's rows give.
    const auto plan = planConversions(c);
    ASSERT_EQ(plan.size(), 1u);
    // The plan starts input at the start time and gives a length of end minus start, 100.5 - 90 =
    // 10.5 s; the 1-based track 2 and stream 3 become 1 and 2.
    EXPECT_EQ(plan[0].inputOptions.TimeStart, 90'000'000);
    EXPECT_EQ(plan[0].inputOptions.AudioTrack, 1);
    EXPECT_EQ(plan[0].options.TimeLength, 10'500'000);
    EXPECT_EQ(plan[0].options.CropHeight, 180);
    EXPECT_EQ(plan[0].options.SubtitleStream, 2);

    // --subtitles takes a file path as well as a stream number, and --crop auto sets only the
    // cropAuto switch.
    const auto file2 = parse({"-f", "2502", "--crop", "auto", "--subtitles", file("in/a/clip.srt"),
                              file("in/a/clip.avi")});
    ASSERT_TRUE(file2.arguments) << file2.error.toStdString();
    EXPECT_TRUE(file2.arguments->convert.cropAuto);
    EXPECT_EQ(file2.arguments->convert.edit.subtitleFile, file("in/a/clip.srt"));
    // With no edit flag the request reports itself unedited.
    EXPECT_FALSE(parse({"-f", "2502", file("in/a/clip.avi")}).arguments->convert.edited());

    struct Case {
        QStringList flags;
        const char* mentions;
    } cases[] = {
        {{"--start", "abc"}, "abc"},
        {{"--start", "1:75"}, "1:75"},
        {{"--end", "0"}, "--end"},
        {{"--start", "10", "--end", "5"}, "必须早于结束时间"},
        {{"--start", "5", "--end", "5"}, "必须早于结束时间"},
        {{"--crop", "10:10:1"}, "10:10:1"},
        {{"--crop", "0:10:0:0"}, "0:10:0:0"},
        {{"--crop", "-2:10:0:0"}, "-2:10:0:0"},
        {{"--rotate", "45"}, "45"},
        {{"--flip", "x"}, "“x”"},
        {{"--audio-track", "0"}, "--audio-track"},
        {{"--audio-track", "two"}, "two"},
        {{"--subtitles", "0"}, "--subtitles"},
        {{"--subtitles", file("in/a/missing.srt")}, "missing.srt"},
        {{"--subtitles", file("in/a")}, "字幕文件"},
    };
    // Each bad edit sits between the format and the input, so it is refused at parse time, before
    // any input is opened.
    for (const auto& k : cases) {
        const auto bad =
            parse(QStringList{"-f", "2502"} + k.flags + QStringList{file("in/a/clip.avi")});
        EXPECT_FALSE(bad.arguments) << k.flags.join(' ').toStdString();
        EXPECT_TRUE(bad.error.contains(QString::fromUtf8(k.mentions)))
            << bad.error.toStdString() << " / " << k.flags.join(' ').toStdString();
    }
}

// The listing holds 77 formats, each a line of code, group and title split by two tabs; 3000 is
// the 72nd line.
TEST(CliProgram, ListsFormatsOnePerLine) {
    const CliRun run = runCli({"--list-formats"});
    EXPECT_EQ(run.exitCode, 0);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 77);
    EXPECT_EQ(lines.first(), "1100\tFlash视频\tFLV在线网络视频(*.flv)");
    EXPECT_TRUE(lines.contains("103\t常用音频\tAAC - 高级音频格式(*.aac)"));
    EXPECT_TRUE(lines.contains("2512\t平板电脑\t平板电脑MP3音频(*.mp3)"));
    EXPECT_EQ(lines[71], "3000\t新一代格式\tHEVC - H.265高效视频(*.mp4)");
    EXPECT_EQ(lines.last(), "3005\t新一代格式\tOpus - 高品质网络音频(*.opus)");
    for (const QString& l : lines)
        EXPECT_EQ(l.count('\t'), 2) << l.toStdString();
}

// Presets are listed as "* " for the default entry and two spaces for the others; format 2409
// shows six defaults, one per preset kind it lists.
TEST(CliProgram, ListsPresetsWithTheDefaultMarked) {
    const CliRun run = runCli({"--list-presets", "2409"});
    EXPECT_EQ(run.exitCode, 0);
    const QStringList lines = run.out.split('\n');
    EXPECT_TRUE(lines.contains("* 12"));
    EXPECT_TRUE(lines.contains("  15"));
    EXPECT_FALSE(run.out.contains("保持原帧速率"));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QString& l) { return l.startsWith("* "); }),
              6);
    // An audio format shows its default bitrate marked, and the text 不可更改 appears for a setting
    // that cannot be changed.
    const CliRun audio = runCli({"--list-presets", "112"});
    EXPECT_TRUE(audio.out.split('\n').contains("* 7.4 kbps"));
    EXPECT_TRUE(audio.out.contains("不可更改"));

    // Opus offers only the rates libopus takes, 96 kbps at 48000 Hz first.
    const CliRun opus = runCli({"--list-presets", "3005"});
    EXPECT_EQ(opus.exitCode, 0);
    const QStringList opusLines = opus.out.split('\n');
    EXPECT_EQ(opusLines.first(), "3005\t新一代格式\tOpus - 高品质网络音频(*.opus)");
    EXPECT_TRUE(opusLines.contains("* 96 kbps"));
    EXPECT_TRUE(opusLines.contains("* 48000"));
    EXPECT_TRUE(opusLines.contains("  16000"));
    EXPECT_FALSE(opusLines.contains("  44100"));
    EXPECT_TRUE(opus.out.contains("不可更改"));
}

// An unknown code, a bitrate missing from the list and -o naming the input are each refused before
// any conversion: nonzero exit, empty standard output, and the folder still holds only clip.avi.
TEST(CliProgram, RefusesBeforeConvertingAnything) {
    QTemporaryDir dir;
    ASSERT_TRUE(testmedia::makeAvClip(dir.path() + "/clip.avi", 0.5, 64, 48));
    for (const QStringList& args :
         {QStringList{"-f", "999", "-o", dir.path(), dir.path() + "/clip.avi"},
          QStringList{"-f", "1100", "--video-bitrate", "999 kbps", "-o", dir.path(),
                      dir.path() + "/clip.avi"},
          QStringList{"-f", "1100", "-o", dir.path() + "/clip.avi", dir.path() + "/clip.avi"}}) {
        const CliRun run = runCli(args);
        EXPECT_NE(run.exitCode, 0) << args.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        // After trimming, no line break remains, so the error stream holds exactly one line.
        EXPECT_EQ(run.err.trimmed().count('\n'), 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith("chenfan-cli: "));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"clip.avi"});
    }
}
