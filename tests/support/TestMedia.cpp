/*
 * Wraps the ffmpeg and ffprobe programs for tests: runProgram and runProgramBytes start a program
 * and collect its standard output and exit status, and the other helpers build on them to make
 * clips, decode a frame or the sound, and read ffprobe's report. copyWithDisplayMatrix alone works
 * on a file's bytes, patching an MP4 track header's matrix without re-encoding.
 */
#include "TestMedia.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <cstring>
#include <gtest/gtest.h>

namespace testmedia {

QString runProgram(const QString& program, const QStringList& args, int* exitCode) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    // A program that does not start within 10 s gives exit code -1 and empty output; a crash also
    // gives -1.
    if (!p.waitForStarted(10000)) {
        if (exitCode)
            *exitCode = -1;
        return {};
    }
    p.waitForFinished(300000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

QByteArray runProgramBytes(const QString& program, const QStringList& args, int* exitCode) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        if (exitCode)
            *exitCode = -1;
        return {};
    }
    QByteArray out;
    // Output is drained every 100 ms until the program ends, with no overall time limit.
    while (!p.waitForFinished(100))
        out += p.readAllStandardOutput();
    out += p.readAllStandardOutput();
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return out;
}

QImage frameAt(const QString& path, double seconds, bool autorotate) {
    QStringList args{"-v", "error"};
    if (!autorotate)
        args << "-noautorotate";
    // -ss before -i seeks in the input; the one frame is written as PPM to standard output, which
    // QImage then reads.
    args << "-ss" << QString::number(seconds, 'f', 3) << "-i" << path << "-frames:v"
         << "1"
         << "-f"
         << "image2pipe"
         << "-c:v"
         << "ppm"
         << "-";
    int code = 0;
    const QByteArray ppm = runProgramBytes("ffmpeg", args, &code);
    if (code != 0)
        return {};
    return QImage::fromData(ppm, "PPM").convertToFormat(QImage::Format_RGB888);
}

bool copyWithDisplayMatrix(const QString& source, const QString& copy, int a, int b, int c, int d) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = in.readAll();
    // A version 0 track header: 4 bytes of version and flags, then 40 bytes before the matrix.
    const qsizetype at = bytes.indexOf("tkhd");
    if (at < 0 || bytes.size() < at + 4 + 40 + 36 || bytes[at + 4] != 0)
        return false;
    // Values are fixed point: a to d use 16.16, where one is 1 << 16, and the last entry 2.30,
    // where 1 << 30 is one. Each is written big-endian from at + 44; for a=0 b=1 c=-1 d=0 the
    // fourth entry, -65536, becomes the bytes FF FF 00 00.
    const int32_t one = 1 << 16;
    const int32_t values[9] = {a * one, b * one, 0, c * one, d * one, 0, 0, 0, 1 << 30};
    for (int i = 0; i < 9; ++i)
        for (int k = 0; k < 4; ++k)
            bytes[at + 44 + 4 * i + k] =
                static_cast<char>((static_cast<uint32_t>(values[i]) >> (24 - 8 * k)) & 0xFF);
    QFile out(copy);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

std::vector<float> monoSamples(const QString& path, int rate) {
    int code = 0;
    const QByteArray raw = runProgramBytes("ffmpeg",
                                           {"-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1",
                                            "-ar", QString::number(rate), "-f", "f32le", "-"},
                                           &code);
    // A byte count that is not a multiple of 4 drops its last bytes.
    std::vector<float> samples(static_cast<size_t>(raw.size()) / sizeof(float));
    memcpy(samples.data(), raw.constData(), samples.size() * sizeof(float));
    return samples;
}

bool makeClip(const QString& path, const QStringList& inputArgs, const QStringList& extraArgs) {
    QStringList args{"-y", "-hide_banner", "-loglevel", "error"};
    args << inputArgs << extraArgs << path;
    int code = 0;
    runProgram("ffmpeg", args, &code);
    EXPECT_EQ(code, 0) << "ffmpeg could not make " << path.toStdString();
    return code == 0;
}

bool makeAvClip(const QString& path, double seconds, int width, int height) {
    // With the defaults the sources are testsrc2=size=320x240:rate=25:duration=2 and a 2-second
    // sine; -shortest ends the file with the shorter stream.
    const QString d = QString::number(seconds);
    return makeClip(
        path,
        {"-f", "lavfi", "-i",
         QString("testsrc2=size=%1x%2:rate=25:duration=%3").arg(width).arg(height).arg(d), "-f",
         "lavfi", "-i", QString("sine=frequency=440:sample_rate=44100:duration=%1").arg(d)},
        {"-ac", "2", "-shortest"});
}

QString probe(const QString& path, const QString& entry, const QString& streamSelector) {
    QStringList args{"-v", "error"};
    if (!streamSelector.isEmpty())
        args << "-select_streams" << streamSelector;
    args << "-show_entries" << entry << "-of"
         << "default=noprint_wrappers=1:nokey=1" << path;
    return runProgram("ffprobe", args).trimmed();
}

QJsonObject probeJson(const QString& path, bool countFrames) {
    QStringList args{"-v", "error", "-of", "json", "-show_format", "-show_streams"};
    if (countFrames)
        args << "-count_frames";
    args << path;
    int code = 0;
    const QString out = runProgram("ffprobe", args, &code);
    // A failed run gives an empty object, as does output that is not a JSON object.
    if (code != 0)
        return {};
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

} // namespace testmedia
