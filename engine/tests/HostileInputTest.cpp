// Damaged and false inputs: the probe and the tasks end with a clear answer, never a crash,
// hang or leftover file (run under the sanitizer builds for leaks and races).

#include "EngineTestSupport.h"
#include "FFmpegVCL.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace enginetest;
using namespace engine;

namespace {

// Reads the whole file. A failed open is recorded as a test failure but does not stop the test, so
// the caller then gets an empty array.
QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

QString mp4Clip() {
    return clip("whole.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f",
                              "lavfi", "-i", "sine=sample_rate=44100:duration=2", "-c:v", "libx264",
                              "-preset", "ultrafast", "-c:a", "aac", "-shortest"});
}

// Same source as mp4Clip, but with MPEG-4 video and MP3 audio in AVI, so each of the three
// containers has an intact original to damage.
QString aviClip() {
    return clip("whole.avi", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f",
                              "lavfi", "-i", "sine=sample_rate=44100:duration=2", "-c:v", "mpeg4",
                              "-c:a", "libmp3lame", "-shortest"});
}

// Replaces only the middle third with seeded random bytes and keeps the head and tail, so the
// container header still reads while its packets are garbage. For 300000 bytes, indices 100000
// through 199999 change. A fixed seed makes the damage the same on every run.
QByteArray corruptMiddle(QByteArray data, quint32 seed) {
    QRandomGenerator rng(seed);
    const int from = data.size() / 3, to = data.size() * 2 / 3;
    for (int i = from; i < to; ++i)
        data[i] = static_cast<char>(rng.bounded(256));
    return data;
}

// One hostile case: the name it is written under, whose extension claims a format, and its bytes.
struct Hostile {
    QString name;
    QByteArray content;
};

TEST(HostileInput, EndsWithAnAnswerAndLeavesNothingBehind) {
    const QString dir = workDir() + "/hostile";
    ASSERT_TRUE(QDir().mkpath(dir + "/out"));
    const QByteArray mkv = readAll(avClip());
    const QByteArray mp4 = readAll(mp4Clip());
    const QByteArray avi = readAll(aviClip());
    // 200000 bytes of seeded random data with no container header at all.
    QByteArray noise(200000, '\0');
    QRandomGenerator rng(7);
    for (char& c : noise)
        c = static_cast<char>(rng.bounded(256));
    // The first three entries are no media. The rest start as real files: truncated.mkv keeps 2/5
    // of its bytes, and header-only.mkv keeps its first 600.
    const Hostile inputs[] = {
        {"empty.mp4", {}},
        {"text.mp4", QByteArray("Dear diary,\ntoday I converted nothing.\n").repeated(200)},
        {"noise.avi", noise},
        {"truncated.mkv", mkv.left(mkv.size() * 2 / 5)},
        {"truncated.mp4", mp4.left(mp4.size() / 2)},
        {"truncated.avi", avi.left(avi.size() / 2)},
        {"header-only.mkv", mkv.left(600)},
        {"corrupt-middle.mkv", corruptMiddle(mkv, 1)},
        {"corrupt-middle.mp4", corruptMiddle(mp4, 2)},
        {"corrupt-middle.avi", corruptMiddle(avi, 3)},
    };
    TOutputOptions flv;
    flv.FileExt = ".flv";
    flv.AudioCodec = "libmp3lame";
    flv.AudioSampleRate = 22050;
    flv.FrameRate = "25";

    // The recorder is attached before any task is added, so it sees every event of the run.
    TFFmpegVCL vcl;
    RunRecorder rec(vcl);
    std::vector<QString> accepted;
    for (const Hostile& h : inputs) {
        const QString path = writeFile(h.name, h.content, dir);
        TAVProbe probe;
        // Probing on its own need not succeed, but a failed probe must leave a message.
        const bool probed = probe.LoadFile(path);
        if (!probed) {
            EXPECT_FALSE(probe.LastErrMsg().isEmpty()) << h.name.toStdString();
        }
        // A negative index means AddTask refused the file, and its message has to name that file.
        const int index = vcl.AddTask(path, {});
        if (index < 0) {
            EXPECT_TRUE(vcl.LastErrMsg().contains(h.name)) << vcl.LastErrMsg().toStdString();
            continue;
        }
        accepted.push_back(h.name);
        ASSERT_TRUE(vcl.SetOutputFile(index, dir + "/out/" + h.name + ".flv", flv));
    }
    // Files that are no media at all never become tasks.
    for (const char* refused : {"empty.mp4", "text.mp4", "noise.avi"})
        EXPECT_EQ(std::count(accepted.begin(), accepted.end(), QString(refused)), 0) << refused;
    // If every damaged file were refused, the run below would check nothing.
    ASSERT_FALSE(accepted.empty());

    vcl.Start(2);
    // The time limit turns a hung task into a failed test instead of a stuck one.
    ASSERT_TRUE(rec.waitForFinal(120000)) << "a damaged input hung its task";
    QStringList expectedOutputs;
    for (size_t i = 0; i < accepted.size(); ++i) {
        // Termination is looked up by position in accepted. This assumes the accepted tasks
        // received indices 0, 1, 2… in that order, because refused inputs never got an index.
        const auto t = rec.termination(static_cast<int>(i));
        ASSERT_TRUE(t.has_value()) << accepted[i].toStdString();
        // Exactly one of Finished and Exception must be set.
        EXPECT_NE(t->Finished, t->Exception) << accepted[i].toStdString();
        const QString out = dir + "/out/" + accepted[i] + ".flv";
        if (t->Finished) {
            // What could be read was converted into a file that plays.
            const Probed p = probe(out);
            EXPECT_TRUE(p.ok && (p.hasVideo || p.hasAudio)) << accepted[i].toStdString();
            expectedOutputs << accepted[i] + ".flv";
        } else {
            // A failed task must name its input and must not leave a partial output behind.
            EXPECT_TRUE(t->ExceptionMsg.contains(accepted[i])) << t->ExceptionMsg.toStdString();
            EXPECT_FALSE(QFileInfo::exists(out));
        }
    }
    // Sorting makes the comparison independent of the order in which tasks finished. Any extra
    // file in out, such as a leftover temporary, makes the lists differ.
    expectedOutputs.sort();
    EXPECT_EQ(filesIn(dir + "/out"), expectedOutputs) << "no temporary file is left";
}

// A header may state any sample rate. A sound far above any real recording's rate is no usable
// sound (each second of it would cost the resampler and the gap filling gigabytes), while high
// rates that recordings do use stay sound.
TEST(HostileInput, ASoundAtAnAbsurdSampleRateIsNoUsableSound) {
    // A one-second, 48000 Hz, 16-bit PCM WAV whose header gets rewritten for each case.
    const QByteArray wav =
        readAll(clip("tone.wav", {"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=1", "-c:a",
                                  "pcm_s16le"}));
    // The rate sits 12 bytes after the "fmt " chunk id: 4 bytes of id, 4 of chunk size, 2 of
    // format tag and 2 of channel count.
    const int fmt = wav.indexOf("fmt ");
    ASSERT_GE(fmt, 0);
    const QString dir = workDir() + "/rates";
    ASSERT_TRUE(QDir().mkpath(dir));
    struct Case {
        quint32 statedRate;
        bool usable;
    };
    for (const Case& c : {Case{192000, true}, Case{768000, true}, Case{973100578, false}}) {
        SCOPED_TRACE(c.statedRate);
        QByteArray patched = wav;
        // Writes the rate low byte first. 192000 is 0x0002EE00, so the bytes written are 00, EE,
        // 02, 00.
        for (int i = 0; i < 4; ++i) // the fmt chunk's rate, little-endian
            patched[fmt + 12 + i] = static_cast<char>((c.statedRate >> (8 * i)) & 0xff);
        const QString path =
            writeFile(QStringLiteral("stated-%1.wav").arg(c.statedRate), patched, dir);
        TAVProbe probe;
        const bool probed = probe.LoadFile(path);
        // A rate is usable only if the file both loads and reports audio. For the absurd rate
        // either part may fail, but then a message is required.
        EXPECT_EQ(probed && probe.HasAudio(), c.usable) << probe.LastErrMsg().toStdString();
        if (!c.usable) {
            EXPECT_FALSE(probe.LastErrMsg().isEmpty());
        }
    }
}

} // namespace
