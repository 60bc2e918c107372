// chenfan-cli's --target-size and --quality: what they take, a target that cannot work refused
// before anything is written, a file under its target, and a quality that reaches the encoder.
#include "CliArguments.h"
#include "CliRunner.h"
#include "QtPrinters.h"
#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// printed is standard output with its trailing newline trimmed: the path of the one converted
// file.
struct CliResult {
    int exitCode = -1;
    QString printed;
    QString errors;
};

CliResult runCli(const QStringList& args) {
    const testcli::Run r = testcli::run(args);
    return {r.exitCode, r.out.trimmed(), r.err};
}

class CliRate : public ::testing::Test {
protected:
    // One 2-second 320×240 clip is made once for the whole suite. The static pointer lets
    // TearDownTestSuite remove the folder.
    static void SetUpTestSuite() {
        dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(testmedia::makeAvClip(dir->path() + "/clip.avi", 2.0, 320, 240));
    }
    static void TearDownTestSuite() { dir.reset(); }
    static QString clip() { return dir->path() + "/clip.avi"; }
    static std::unique_ptr<QTemporaryDir> dir;
};
std::unique_ptr<QTemporaryDir> CliRate::dir;

TEST_F(CliRate, TakesASizeOrAQualityAndRefusesWhatIsNeither) {
    const QString folder = dir->path();
    // The default target comes from RateSettings itself, so the test follows it if it changes.
    const int64_t kDefaultTarget = conversion::RateSettings{}.targetBytes;
    struct Case {
        QStringList flags;
        bool accepted;
        conversion::RateMode mode;
        int64_t bytes;
        int quality;
    };
    // "M" and "MB" are decimal: 8M is 8,000,000 bytes. "MiB" is binary: 100 × 1024 × 1024 =
    // 104,857,600. Quality stays 23 unless given. No flag keeps bitrate mode. Quality 52, quality
    // -1, an unreadable size, a missing size, and both flags together are each refused.
    const Case cases[] = {
        {{"--target-size", "8M"}, true, conversion::RateMode::TargetSize, 8'000'000, 23},
        {{"--target-size=25MB"}, true, conversion::RateMode::TargetSize, 25'000'000, 23},
        {{"--target-size", "100MiB"}, true, conversion::RateMode::TargetSize, 104'857'600, 23},
        // without a size the target keeps the window's default
        {{"--quality", "18"}, true, conversion::RateMode::Quality, kDefaultTarget, 18},
        {{}, true, conversion::RateMode::Bitrate, kDefaultTarget, 23},
        {{"--target-size", "abc"}, false, {}, 0, 0},
        {{"--target-size"}, false, {}, 0, 0},
        {{"--quality", "52"}, false, {}, 0, 0},
        {{"--quality", "-1"}, false, {}, 0, 0},
        {{"--quality", "20", "--target-size", "8M"}, false, {}, 0, 0},
    };
    for (const Case& c : cases) {
        const cli::ParseResult r =
            cli::parseArguments(QStringList{"-f", "1004"} + c.flags + QStringList{clip()}, folder);
        ASSERT_EQ(r.arguments.has_value(), c.accepted) << c.flags.join(' ').toStdString();
        if (!c.accepted) {
            // Every refusal comes with a message.
            EXPECT_FALSE(r.error.isEmpty());
            continue;
        }
        const conversion::RateSettings& rate = r.arguments->convert.rate;
        EXPECT_EQ(rate.mode, c.mode) << c.flags.join(' ').toStdString();
        EXPECT_EQ(rate.targetBytes, c.bytes);
        EXPECT_EQ(rate.quality, c.quality);
        // the plan's rows carry it, as the window's would
        const auto plan = cli::planConversions(r.arguments->convert);
        ASSERT_EQ(plan.size(), 1u);
        // The rate on the planned row must equal the parsed one.
        EXPECT_EQ(plan[0].settings.rate, rate);
    }
    // a wrong flag ends the program with status 2 before it looks at any file
    EXPECT_EQ(runCli({"-f", "1004", "--quality", "fine", clip()}).exitCode, 2);
}

TEST_F(CliRate, ATargetThatCannotWorkIsRefusedBeforeAnythingIsWritten) {
    QTemporaryDir out;
    struct Case {
        const char* code;
        const char* size;
        const char* says;
    };
    // 20 kB cannot hold two seconds of picture and sound, and FLAC's lossless output has no rate
    // that decides its size. Both are refused with status 2 and a message.
    const Case cases[] = {
        {"1004", "20k", "至少需要"}, // two seconds of picture and sound in 20 kB
        {"110", "50M", "无损"},      // FLAC: no rate decides its size
    };
    for (const Case& c : cases) {
        const CliResult r =
            runCli({"-f", c.code, "-o", out.path(), "--target-size", c.size, clip()});
        EXPECT_EQ(r.exitCode, 2) << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(QString::fromUtf8(c.says))) << r.errors.toStdString();
        // Hidden files count too, so no unfinished output may be left behind.
        EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(CliRate, ASizeTargetGivesAFileUnderIt) {
    QTemporaryDir out;
    // 300k is 300,000 bytes.
    const CliResult r = runCli({"-f", "1004", "-o", out.path(), "--target-size", "300k", clip()});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    const qint64 bytes = QFileInfo(r.printed).size();
    EXPECT_LE(bytes, 300'000);
    // Over 200,000 bytes shows the rate was aimed at the target rather than far under it.
    EXPECT_GT(bytes, 200'000);
    EXPECT_EQ(testmedia::probe(r.printed, "stream=codec_name", "v:0").trimmed(),
              QStringLiteral("h264"));
}

// x264 writes its settings into the stream: a constant rate factor of 23, not a bit rate.
TEST_F(CliRate, Quality23GivesX264ARateFactorOf23) {
    // The output is read back as raw bytes to find the encoder's settings text.
    QTemporaryDir out;
    const CliResult r = runCli({"-f", "1004", "-o", out.path(), "--quality", "23", clip()});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    QFile f(r.printed);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // x264 writes its options as text that starts with "x264 - core" and ends with a NUL byte.
    // settings holds everything up to that NUL.
    const qsizetype at = bytes.indexOf("x264 - core");
    ASSERT_GE(at, 0);
    const QByteArray settings = bytes.mid(at, bytes.indexOf('\0', at) - at);
    EXPECT_TRUE(settings.contains(" rc=crf ")) << settings.toStdString();
    EXPECT_TRUE(settings.contains(" crf=23.0 ")) << settings.toStdString();
    EXPECT_FALSE(settings.contains(" bitrate=")) << settings.toStdString();
}

// The dry run's sizes in the quality mode come from samples of what converts: the cropped
// picture, the kept span. The megabytes as the line shows them ("…（≈0.46MB）").
double dryRunMegabytes(const QStringList& args) {
    // A dry run with one input prints three lines: the second ends with the file's estimate, the
    // third is the total.
    const CliResult r = runCli(QStringList{"--dry-run"} + args);
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    const QStringList lines = r.printed.split('\n');
    EXPECT_EQ(lines.size(), 3) << r.printed.toStdString();
    static const QRegularExpression size(QStringLiteral("（≈([0-9.]+)MB）$"));
    const auto m = size.match(lines.value(1));
    EXPECT_TRUE(m.hasMatch()) << r.printed.toStdString();
    // With one file, the total must repeat the file's estimate.
    EXPECT_TRUE(lines.value(2).startsWith(QStringLiteral("合计：1 个文件 ≈") + m.captured(1)))
        << r.printed.toStdString();
    return m.captured(1).toDouble();
}

TEST_F(CliRate, TheDryRunEstimatesTheCroppedPictureAndTheKeptSpan) {
    // 20 s at 1280×720 with near-lossless picture and FLAC sound, large enough for the estimate to
    // pass 1 MB.
    const QString big = dir->path() + "/big.mkv";
    ASSERT_TRUE(testmedia::makeClip(
        big,
        {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=20", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=44100:duration=20"},
        {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "16", "-c:a", "flac", "-shortest"}));
    QTemporaryDir out;
    const QStringList common{"-f", "1004", "--quality", "23", "-o", out.path()};
    const double whole = dryRunMegabytes(common + QStringList{big});
    // A 320×180 crop keeps 1/16 of the picture area, so its estimate must fall to at most 35% of
    // the whole.
    const QStringList crop{"--crop", "320:180:0:0"};
    const double cropped = dryRunMegabytes(common + crop + QStringList{big});
    // Seconds 5 to 7 are 2 of 20, so the estimate must fall to at most 20%.
    const double span = dryRunMegabytes(common + QStringList{"--start", "5", "--end", "7", big});
    EXPECT_GT(whole, 1.0);
    EXPECT_LE(cropped, 0.35 * whole) << cropped << " of " << whole;
    EXPECT_LE(span, 0.2 * whole) << span << " of " << whole;
    // Dry runs write nothing, hidden files included.
    EXPECT_TRUE(QDir(out.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    const CliResult r = runCli(common + crop + QStringList{big});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    const double bytes = static_cast<double>(QFileInfo(r.printed).size());
    // The estimate in MB × 1024 × 1024, divided by the real size in bytes, must land within 25% of
    // 1.
    EXPECT_NEAR(cropped * 1024 * 1024 / bytes, 1.0, 0.25) << cropped << " MB, file " << bytes;
}

} // namespace
