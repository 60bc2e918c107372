#pragma once
#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

// Fixtures made at test time with the ffmpeg program (tests only; the product never runs it),
// and results judged by ffprobe.
namespace testmedia {

// Runs a program and returns its standard output; exitCode receives its exit status.
QString runProgram(const QString& program, const QStringList& args, int* exitCode = nullptr);

// The same, with the program's standard output as bytes (pictures, samples).
QByteArray runProgramBytes(const QString& program, const QStringList& args,
                           int* exitCode = nullptr);

// The picture the ffmpeg program decodes at `seconds` of a file, as RGB888; a null image when
// there is none. With `autorotate` the file's display rotation is applied as the ffmpeg
// program applies it, else the picture is as stored.
QImage frameAt(const QString& path, double seconds, bool autorotate = false);

// A copy of an MP4 file (one track) whose track header carries the display matrix with the
// linear part a, b, c, d (each -1, 0 or 1), as a phone writes a portrait clip's rotation:
// a=0 b=1 c=-1 d=0 is shown turned 90 degrees clockwise. False when the file has no such header.
bool copyWithDisplayMatrix(const QString& source, const QString& copy, int a, int b, int c, int d);

// The file's first sound as mono float samples at `rate` Hz, decoded by the ffmpeg program.
std::vector<float> monoSamples(const QString& path, int rate);

// Makes a clip with the ffmpeg program from lavfi sources. `extraArgs` go before the output
// path (codecs, sizes). Returns false (and fails the calling test) when ffmpeg fails.
bool makeClip(const QString& path, const QStringList& inputArgs, const QStringList& extraArgs);

// A small audio+video clip: testsrc2 at WxH, 25 fps, sine 440 Hz stereo 44100 Hz.
bool makeAvClip(const QString& path, double seconds = 2.0, int width = 320, int height = 240);

// ffprobe -show_streams -show_format as key=value lines; `entry` like "stream=codec_name".
QString probe(const QString& path, const QString& entry, const QString& streamSelector = {});

// ffprobe's whole report (-show_format -show_streams) as JSON; with countFrames each stream
// also has "nb_read_frames". An empty object when ffprobe cannot read the file.
QJsonObject probeJson(const QString& path, bool countFrames = false);

} // namespace testmedia
