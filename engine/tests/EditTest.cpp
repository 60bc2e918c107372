// Shaping a conversion: pictures upright by the source's display rotation, trimmed spans, black
// bars found, the user's turn and mirrors, the chosen sound track and burned-in subtitles. The
// sources are made by the ffmpeg program (a display rotation is written into an MP4's track
// header), the results judged by ffprobe and by pictures and samples the ffmpeg program decodes.

#include "EngineTestSupport.h"

#include "CropDetect.h"
#include "EditFilters.h"
#include "EngineError.h"
#include "FFmpegVCL.h"
#include "SubtitleSource.h"
#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace enginetest;
using engine::TInputOptions;
using engine::TOutputOptions;

namespace {

// ---- sources

// 320x180: red top left, green top right, blue bottom left, white bottom right.
QString quadrantClip() {
    // The four filled boxes are 160x90 each, so together they cover the whole 320x180 frame with
    // no black left; a sample taken 8 pixels in from a corner therefore lands well inside exactly
    // one box. The clip is one second at 25 frames per second, so every frame is the same picture
    // and any decode time within that second gives the same corners.
    return clip("quadrants.mp4",
                {"-f", "lavfi", "-i",
                 "color=c=black:s=320x180:r=25:d=1,"
                 "drawbox=x=0:y=0:w=160:h=90:c=red:t=fill,"
                 "drawbox=x=160:y=0:w=160:h=90:c=lime:t=fill,"
                 "drawbox=x=0:y=90:w=160:h=90:c=blue:t=fill,"
                 "drawbox=x=160:y=90:w=160:h=90:c=white:t=fill",
                 "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

// A copy of an MP4 with a display matrix (see testmedia::copyWithDisplayMatrix), made once.
QString withDisplayMatrix(const QString& source, const QString& name, int a, int b, int c, int d) {
    // The path depends only on `name`, so each distinct matrix needs its own name; a second call
    // with the same name and a different matrix gets back the file made by the first call.
    const QString path = workDir() + '/' + name;
    // Made only when absent, so later tests that ask for the same name reuse the copy instead of
    // writing it again.
    if (!QFile::exists(path)) {
        // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
        // returning void; on failure the path is still returned and the caller's later checks fail
        // on it.
        EXPECT_TRUE(testmedia::copyWithDisplayMatrix(source, path, a, b, c, d))
            << name.toStdString();
    }
    return path;
}

// Other covers any pixel that is not clearly one of the four box colours, such as black, a blended
// edge pixel or a wrong hue.
enum class Colour { Red, Green, Blue, White, Other };

const char* nameOf(Colour c) {
    switch (c) {
    case Colour::Red:
        return "red";
    case Colour::Green:
        return "green";
    case Colour::Blue:
        return "blue";
    case Colour::White:
        return "white";
    case Colour::Other:
        break;
    }
    return "other";
}

// A channel counts as high above 160 and as low below 90; the band between is left to Other, which
// absorbs compression and chroma-subsampling error. For example (200, 40, 30) reads as Red, while
// (200, 120, 30) matches no rule and reads as Other.
Colour colourAt(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    auto high = [](int v) { return v > 160; };
    auto low = [](int v) { return v < 90; };
    // White is tested first because it is the only class with all three channels high, so the
    // order of the remaining single-colour tests does not matter.
    if (high(c.red()) && high(c.green()) && high(c.blue()))
        return Colour::White;
    if (high(c.red()) && low(c.green()) && low(c.blue()))
        return Colour::Red;
    if (low(c.red()) && high(c.green()) && low(c.blue()))
        return Colour::Green;
    if (low(c.red()) && low(c.green()) && high(c.blue()))
        return Colour::Blue;
    return Colour::Other;
}

// The colours at the picture's corners: top left, top right, bottom left, bottom right.
std::string cornersOf(const QImage& image) {
    // The points are 8 pixels in from each edge: w - 9 is 8 pixels left of the last column w - 1.
    // For a 320x180 picture they are (8,8), (311,8), (8,171) and (311,171), clear of the 160/90
    // box edges and of any blur along the border.
    const int w = image.width(), h = image.height();
    std::string s;
    // The result is four names joined by single spaces, for example "red green blue white" for the
    // unturned quadrant clip, which the cases compare as a whole string.
    for (const QPoint& p : {QPoint(8, 8), QPoint(w - 9, 8), QPoint(8, h - 9), QPoint(w - 9, h - 9)})
        s += std::string(s.empty() ? "" : " ") + nameOf(colourAt(image, p.x(), p.y()));
    return s;
}

// A fixed 2 Mbit/s keeps the small test pictures sharp enough for the colour thresholds; an empty
// codec is passed through unchanged.
TOutputOptions videoTo(const QString& ext, const QString& codec) {
    TOutputOptions o;
    o.FileExt = ext;
    o.VideoCodec = codec;
    o.VideoBitrate = 2'000'000;
    return o;
}

// ---- upright pictures, the user's turn and mirrors, crops

struct ShapeCase {
    const char* name;
    // The four numbers are handed to testmedia::copyWithDisplayMatrix as they stand; 1, 0, 0, 1 is
    // the identity and means the plain quadrant clip is used without a copy.
    int a, b, c, d; // the source's display matrix (identity: none)
    // The user's turn in degrees, stored in TOutputOptions::Rotate; 0 means none.
    int rotate;
    bool flipH, flipV;
    QRect crop; // of the upright picture
    const char* ext;
    const char* codec;
    QSize size;          // of the result
    const char* corners; // of the result
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

class Shape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shape, ResultIsUprightWithItsCornersInPlace) {
    const ShapeCase& k = GetParam();
    // Any matrix other than 1, 0, 0, 1 needs a copy with that matrix written into it, named after
    // the case so each matrix gets its own file.
    const bool rotatedSource = !(k.a == 1 && k.b == 0 && k.c == 0 && k.d == 1);
    const QString source =
        rotatedSource ? withDisplayMatrix(quadrantClip(), QStringLiteral("src-%1.mp4").arg(k.name),
                                          k.a, k.b, k.c, k.d)
                      : quadrantClip();
    // Only for cases where the source's own matrix is the sole change does the expected result
    // equal how the ffmpeg program shows the source; comparing against it checks the case's
    // expectation itself, independent of the engine.
    if (rotatedSource && k.rotate == 0 && !k.flipH && !k.flipV && k.crop.isNull()) {
        // The ffmpeg program shows the source this way too.
        const QImage shown = testmedia::frameAt(source, 0.2, true);
        EXPECT_EQ(shown.size(), k.size);
        EXPECT_EQ(cornersOf(shown), k.corners) << "as the ffmpeg program shows the source";
    }

    // QString::fromLatin1 of an empty codec gives an empty string, which leaves the choice of
    // codec to the container.
    TOutputOptions o = videoTo(QString::fromLatin1(k.ext), QString::fromLatin1(k.codec));
    o.Rotate = k.rotate;
    o.FlipHorizontal = k.flipH;
    o.FlipVertical = k.flipV;
    // QRect::isNull is true only for a zero-width, zero-height rectangle such as the default
    // kWhole, so every real crop sets all four fields.
    if (!k.crop.isNull()) {
        o.CropX = k.crop.x();
        o.CropY = k.crop.y();
        o.CropWidth = k.crop.width();
        o.CropHeight = k.crop.height();
    }
    const QString out = workDir() + QStringLiteral("/shape-%1%2").arg(k.name, k.ext);
    // convert yields an optional termination report; an empty one means the task never reported,
    // which the next assertion prints as "no report".
    const auto end = convert(source, out, o);
    ASSERT_TRUE(end && end->Finished) << (end ? end->ExceptionMsg.toStdString() : "no report");
    const Probed p = probe(out);
    // The stored size must already be the upright, cropped size; for a quarter turn of 320x180
    // that is 180x320.
    EXPECT_EQ(QSize(p.width, p.height), k.size);
    // The result carries no rotation of its own: a player shows it as it is stored.
    const QImage stored = testmedia::frameAt(out, 0.2, false);
    // The second picture is brought to the first one's format before the comparison.
    EXPECT_EQ(stored, testmedia::frameAt(out, 0.2, true).convertToFormat(stored.format()));
    EXPECT_EQ(cornersOf(stored), k.corners);
}

// A default-constructed QRect, which is null; used in the cases below as "no crop".
const QRect kWhole;
// Worked case rot90: a quarter turn clockwise sends the old left column (red above blue) to the
// new top row read left to right, giving blue then red, and the old right column (green above
// white) to the bottom row, giving white then green; hence "blue red white green" at 180x320.
INSTANTIATE_TEST_SUITE_P(Edit, Shape,
                         ::testing::Values(
                             // The source's own display rotation, in several containers.
                             ShapeCase{"rot90",
                                       0,
                                       1,
                                       -1,
                                       0,
                                       0,
                                       false,
                                       false,
                                       kWhole,
                                       ".mp4",
                                       "libx264",
                                       {180, 320},
                                       "blue red white green"},
                             ShapeCase{"rot90avi",
                                       0,
                                       1,
                                       -1,
                                       0,
                                       0,
                                       false,
                                       false,
                                       kWhole,
                                       ".avi",
                                       "mpeg4",
                                       {180, 320},
                                       "blue red white green"},
                             ShapeCase{"rot90flv",
                                       0,
                                       1,
                                       -1,
                                       0,
                                       0,
                                       false,
                                       false,
                                       kWhole,
                                       ".flv",
                                       "flv",
                                       {180, 320},
                                       "blue red white green"},
                             ShapeCase{"rot180",
                                       -1,
                                       0,
                                       0,
                                       -1,
                                       0,
                                       false,
                                       false,
                                       kWhole,
                                       ".mp4",
                                       "libx264",
                                       {320, 180},
                                       "white blue green red"},
                             ShapeCase{"rot270",
                                       0,
                                       -1,
                                       1,
                                       0,
                                       0,
                                       false,
                                       false,
                                       kWhole,
                                       ".mp4",
                                       "libx264",
                                       {180, 320},
                                       "green white red blue"},
                             ShapeCase{"mirror",
                                       -1,
                                       0,
                                       0,
                                       1,
                                       0,
                                       false,
                                       false,
                                       kWhole,
                                       ".mp4",
                                       "libx264",
                                       {320, 180},
                                       "green red white blue"},
                             ShapeCase{"mirror90",
                                       0,
                                       1,
                                       1,
                                       0,
                                       0,
                                       false,
                                       false,
                                       kWhole,
                                       ".mp4",
                                       "libx264",
                                       {180, 320},
                                       "red blue green white"},
                             // The user's turn and mirrors, alone and on top of the source's.
                             ShapeCase{"turn90",
                                       1,
                                       0,
                                       0,
                                       1,
                                       90,
                                       false,
                                       false,
                                       kWhole,
                                       ".mp4",
                                       "libx264",
                                       {180, 320},
                                       "blue red white green"},
                             ShapeCase{"flipBoth",
                                       1,
                                       0,
                                       0,
                                       1,
                                       0,
                                       true,
                                       true,
                                       kWhole,
                                       ".mp4",
                                       "libx264",
                                       {320, 180},
                                       "white blue green red"},
                             ShapeCase{"rot90turn270",
                                       0,
                                       1,
                                       -1,
                                       0,
                                       270,
                                       false,
                                       false,
                                       kWhole,
                                       ".mp4",
                                       "libx264",
                                       {320, 180},
                                       "red green blue white"},
                             ShapeCase{"rot90flipH",
                                       0,
                                       1,
                                       -1,
                                       0,
                                       0,
                                       true,
                                       false,
                                       kWhole,
                                       ".mp4",
                                       "libx264",
                                       {180, 320},
                                       "red blue green white"},
                             // A crop of the upright picture: its top half.
                             ShapeCase{"rot90crop",
                                       0,
                                       1,
                                       -1,
                                       0,
                                       0,
                                       false,
                                       false,
                                       QRect(0, 0, 180, 160),
                                       ".mp4",
                                       "libx264",
                                       {180, 160},
                                       "blue red blue red"},
                             ShapeCase{"crop",
                                       1,
                                       0,
                                       0,
                                       1,
                                       0,
                                       false,
                                       false,
                                       QRect(160, 0, 160, 180),
                                       ".mp4",
                                       "libx264",
                                       {160, 180},
                                       "green green white white"}),
                         [](const ::testing::TestParamInfo<ShapeCase>& i) {
                             // gtest appends this to the test name, so each case's name must be
                             // unique and made only of letters, digits and underscores, as all of
                             // these are.
                             return std::string(i.param.name);
                         });

TEST(Edit, OrientationsMapRectanglesBackAndForth) {
    // Every orientation of the eight, and its inverse, on a rectangle of a wide picture.
    const QSize size(320, 180);
    // A rectangle that is off-centre and not square, so a wrong turn, a swapped axis or a mirror
    // about the wrong edge changes its position or its shape.
    const QRect r(10, 20, 100, 50);
    // Four turns, each with and without a horizontal mirror, give the eight orientations a picture
    // can take.
    for (int degrees : {0, 90, 180, 270}) {
        for (bool mirror : {false, true}) {
            const engine::Orientation o =
                engine::Orientation::turn(degrees).then(engine::Orientation::mirror(mirror, false));
            EXPECT_EQ(o.degreesClockwise(), degrees);
            EXPECT_EQ(o.mirrored(), mirror);
            const QRect there = o.map(r, size);
            // The mapped rectangle has to fit inside the mapped picture size, which differs from
            // 320x180 whenever the turn swaps width and height.
            EXPECT_TRUE(QRect(QPoint(0, 0), o.map(size)).contains(there)) << degrees;
            // The round trip through the inverse must give back r exactly, so an off-by-one in
            // either direction shows as a failure.
            EXPECT_EQ(o.inverse().map(there, o.map(size)), r) << degrees << mirror;
            // Composing an orientation with its inverse must give the identity, checked for all
            // eight.
            EXPECT_TRUE(o.then(o.inverse()).isIdentity());
        }
    }
}

TEST(Edit, ProbeDescribesTheUprightPicture) {
    // The same file name as the rot90 Shape case, so whichever test runs first makes the copy and
    // the other reuses it.
    const QString source = withDisplayMatrix(quadrantClip(), "src-rot90.mp4", 0, 1, -1, 0);
    engine::TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(source)) << probe.LastErrMsg().toStdString();
    // The stored picture is 320x180; the upright size swaps the two sides because of the quarter
    // turn.
    EXPECT_EQ(probe.Streams().uprightSize, QSize(180, 320));
    EXPECT_EQ(probe.Streams().orientation.degreesClockwise(), 90);
    EXPECT_TRUE(probe.FileInfoText().contains("180x320")) << probe.FileInfoText().toStdString();
    EXPECT_TRUE(probe.FileInfoText().contains("rotated 90")) << probe.FileInfoText().toStdString();
}

TEST(Edit, TheFrameSizeAppliesToTheUprightAndCroppedPicture) {
    // Reuses the rot90 copy of the quadrant clip.
    const QString source = withDisplayMatrix(quadrantClip(), "src-rot90.mp4", 0, 1, -1, 0);
    TOutputOptions o = videoTo(".mp4", "libx264");
    // The crop is the top half of the 180x320 upright picture, which holds only the blue and red
    // quadrants.
    o.CropX = 0;
    o.CropY = 0;
    o.CropWidth = 180;
    o.CropHeight = 160;
    // FrameSize is written as width*height and is applied after the turn and the crop, so 360*320
    // is exactly twice 180x160.
    o.FrameSize = "360*320"; // twice the crop
    const QString out = workDir() + "/sized.mp4";
    const auto end = convert(source, out, o);
    ASSERT_TRUE(end && end->Finished) << (end ? end->ExceptionMsg.toStdString() : "no report");
    const Probed p = probe(out);
    EXPECT_EQ(QSize(p.width, p.height), QSize(360, 320));
    // 180:160 reduces by 20 to 9:8, so the display aspect keeps the crop's shape even though the
    // frame was scaled.
    EXPECT_EQ(p.displayAspect, "9:8"); // the crop's own shape, 180:160
    // Both rows of the crop come from the upright top half, so the bottom corners repeat the top
    // ones.
    EXPECT_EQ(cornersOf(testmedia::frameAt(out, 0.2)), "blue red blue red");
}

TEST(Edit, ACropOutsideThePictureEndsTheTaskBeforeWriting) {
    TOutputOptions o = videoTo(".mp4", "libx264");
    // 200 + 160 = 360 exceeds the 320-pixel width, so the rectangle leaves the picture on the
    // right.
    o.CropX = 200;
    o.CropY = 0;
    o.CropWidth = 160;
    o.CropHeight = 100;
    const QString out = workDir() + "/outside.mp4";
    const auto end = convert(quadrantClip(), out, o);
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->Exception);
    EXPECT_TRUE(end->ExceptionMsg.contains(QStringLiteral("裁剪区域")))
        << end->ExceptionMsg.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

// ---- keeping the source's display aspect in a frame of another shape

struct AspectCase {
    const char* name;
    // The source is built at this size with square pixels and is white throughout, so everything
    // white in the result is picture and everything dark is a bar.
    QSize source; // square pixels, all white
    const char* ext;
    const char* codec;     // empty: the container's default
    const char* frameSize; // of the output
    // An empty aspect leaves FrameAspectRatio empty, which keeps the source's display shape; a
    // value such as 16:9 sets the aspect instead.
    const char* aspect;    // the record's aspect; empty: the source's kept
    const char* shown;     // ffprobe's display aspect; empty: none to check
    // When it equals the frame size, the picture fills the frame and no bar is expected.
    QSize picture;         // the white picture inside the frame; the frame's size: no bars
};

void PrintTo(const AspectCase& c, std::ostream* os) {
    *os << c.name;
}

class KeptAspect : public ::testing::TestWithParam<AspectCase> {};

// The white part of a frame's middle row and column.
QSize whiteExtent(const QImage& image) {
    // Measures only the middle row and middle column, which is enough for bars that are centred
    // left-right or top-bottom.
    QSize white;
    for (int x = 0; x < image.width(); ++x)
        white.rwidth() += qGray(image.pixel(x, image.height() / 2)) > 160;
    for (int y = 0; y < image.height(); ++y)
        white.rheight() += qGray(image.pixel(image.width() / 2, y)) > 160;
    return white;
}

// The first picture, decoded from the start (the ffmpeg program cannot seek in SWF).
QImage firstPicture(const QString& path) {
    // Stays -1 unless the program's exit code is written back through the pointer.
    int code = -1;
    const QByteArray png = testmedia::runProgramBytes(
        "ffmpeg",
        {"-v", "error", "-i", path, "-frames:v", "1", "-f", "image2pipe", "-c:v", "png", "-"},
        &code);
    return code == 0 ? QImage::fromData(png, "PNG") : QImage();
}

TEST_P(KeptAspect, ShowsTheSourcesShapeThroughTheSampleAspectOrBars) {
    const AspectCase& k = GetParam();
    // The clip's name carries the size, so sources of different sizes are kept apart.
    const QString source =
        clip(QStringLiteral("white-%1x%2.mp4").arg(k.source.width()).arg(k.source.height()),
             {"-f", "lavfi", "-i",
              QStringLiteral("color=c=white:s=%1x%2:r=25:d=1")
                  .arg(k.source.width())
                  .arg(k.source.height()),
              "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    TOutputOptions o = videoTo(QString::fromLatin1(k.ext), QString::fromLatin1(k.codec));
    o.FrameSize = QString::fromLatin1(k.frameSize);
    o.FrameAspectRatio = QString::fromLatin1(k.aspect);
    const QString out = workDir() + QStringLiteral("/aspect-%1%2").arg(k.name, k.ext);
    const auto end = convert(source, out, o);
    ASSERT_TRUE(end && end->Finished) << (end ? end->ExceptionMsg.toStdString() : "no report");
    const Probed p = probe(out);
    const QImage frame = firstPicture(out);
    // The decoded picture is in stored pixels, so the white extents measured below are in stored
    // pixels and not in display pixels.
    ASSERT_EQ(frame.size(), QSize(p.width, p.height));
    if (*k.shown) {
        EXPECT_EQ(p.displayAspect, QString::fromLatin1(k.shown));
    }
    const QSize white = whiteExtent(frame);
    EXPECT_NEAR(white.width(), k.picture.width(), 2);
    EXPECT_NEAR(white.height(), k.picture.height(), 2);
}

// Worked cases: for flv, 320x180 scaled into 160 wide keeps 160*180/320 = 90 rows, so 160x90
// between bars; for flvPortrait, 120 rows high keeps 120*180/320 = 67.5 columns, expected as 68
// within the tolerance of 2; mpeg2Square shows a square as 120x120 inside a frame shown 4:3.
INSTANTIATE_TEST_SUITE_P(
    Edit, KeptAspect,
    ::testing::Values(
        // Streams and containers that carry a sample aspect: the whole frame, shown 16:9.
        AspectCase{"mp4H264", {320, 180}, ".mp4", "libx264", "160*120", "", "16:9", {160, 120}},
        AspectCase{"aviMpeg4", {320, 180}, ".avi", "mpeg4", "160*120", "", "16:9", {160, 120}},
        AspectCase{"mpeg2", {320, 180}, ".mpg", "mpeg2video", "160*120", "", "16:9", {160, 120}},
        AspectCase{"wmv", {320, 180}, ".wmv", "wmv2", "160*120", "", "16:9", {160, 120}},
        // FLV, SWF and RealMedia carry none: the picture keeps its shape between black bars.
        AspectCase{"flv", {320, 180}, ".flv", "", "160*120", "", "", {160, 90}},
        AspectCase{"swf", {320, 180}, ".swf", "", "160*120", "", "", {160, 90}},
        AspectCase{"rm", {320, 180}, ".rm", "rv20", "160*120", "", "", {160, 90}},
        AspectCase{"flvPortrait", {180, 320}, ".flv", "", "160*120", "", "", {68, 120}},
        // MPEG-2's table shows no square on a 4:3 frame: 4:3, with bars at the sides.
        AspectCase{
            "mpeg2Square", {240, 240}, ".mpg", "mpeg2video", "160*120", "", "4:3", {120, 120}},
        // A frame of the source's shape, and the fixed modes, stay as they were.
        AspectCase{"flvSameShape", {320, 180}, ".flv", "", "160*90", "", "", {160, 90}},
        AspectCase{"flvFixedMode", {320, 180}, ".flv", "", "160*120", "16:9", "", {160, 120}}),
    [](const ::testing::TestParamInfo<AspectCase>& i) { return std::string(i.param.name); });

// ---- trimming

// 10 s of testsrc2 with a key frame every 2 s; the sound is silent but for a beep at 6.0 s.
QString beepClip() {
    // A key frame every 50 frames at 25 frames per second is every 2 s, so starts at 4.0 s lie on
    // a key frame and 5.2 s does not; the beep sounds only between 6.0 and 6.1 s.
    return clip("beep.mkv",
                {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=10", "-f", "lavfi",
                 "-i", "aevalsrc='if(between(t,6,6.1),0.8*sin(2*PI*1000*t),0)':s=44100:d=10",
                 "-c:v", "libx264", "-preset", "ultrafast", "-g", "50", "-c:a", "flac",
                 "-shortest"});
}

// Where the first loud sample lies, in seconds; -1 when none.
double firstLoudAt(const QString& path) {
    // Every sample rate in these tests is 44100, which also turns sample indices into seconds
    // below.
    const int rate = 44100;
    const std::vector<float> samples = testmedia::monoSamples(path, rate);
    for (size_t i = 0; i < samples.size(); ++i) {
        // The beep has amplitude 0.8 and the rest is silent, so 0.2 separates them; the first
        // index above it divided by the rate is the time, for example sample 88200 is 2.0 s.
        if (std::fabs(samples[i]) > 0.2f)
            return static_cast<double>(i) / rate;
    }
    return -1;
}

// ffmpeg's SSIM of two pictures of one size.
double ssim(const QImage& a, const QImage& b) {
    // Both pictures go through fixed file names in the work directory, so each call overwrites the
    // previous call's files.
    const QString pa = workDir() + "/ssim-a.png", pb = workDir() + "/ssim-b.png";
    a.save(pa);
    b.save(pb);
    const QString out =
        testmedia::runProgram("ffmpeg", {"-v", "error", "-i", pa, "-i", pb, "-lavfi",
                                         "ssim=stats_file=-", "-f", "null", "-"});
    // The overall SSIM follows "All:" in the filter's statistics; without a match the result is
    // -1, which fails any later check against 0.9.
    const auto m = QRegularExpression(R"(All:([0-9.]+))").match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

struct TrimCase {
    const char* name;
    // A start of 0 leaves TimeStart unset and an end of 0 leaves TimeLength unset, so "head" trims
    // only the end and "tail" only the start.
    double start, end; // seconds; 0: none
    const char* ext;
    // An empty video codec sets DisableVideo, so the result holds sound only.
    const char* videoCodec; // empty: sound only
    const char* audioCodec;
    double length; // expected
    // The beep's expected time in the result is 6.0 minus the start; -1 means the span excludes
    // 6.0 to 6.1 s and no loud sample may appear.
    double beep;   // where the beep lies in the result; -1: outside the span
};

void PrintTo(const TrimCase& c, std::ostream* os) {
    *os << c.name;
}

class Trim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(Trim, TheSpanConvertsInStepWithItsSound) {
    const TrimCase& k = GetParam();
    TInputOptions in;
    TOutputOptions o;
    o.FileExt = k.ext;
    o.AudioCodec = k.audioCodec;
    // The first character decides whether a video codec was given.
    if (*k.videoCodec) {
        o.VideoCodec = k.videoCodec;
        o.VideoBitrate = 2'000'000;
    } else {
        o.DisableVideo = true;
    }
    // Seconds become microseconds, truncated toward zero: 5.2 gives 5'200'000.
    if (k.start > 0)
        in.TimeStart = static_cast<int64_t>(k.start * 1e6);
    if (k.end > 0)
        o.TimeLength = static_cast<int64_t>((k.end - k.start) * 1e6);

    engine::TFFmpegVCL vcl;
    RunRecorder rec(vcl);
    const QString out = workDir() + QStringLiteral("/trim-%1%2").arg(k.name, k.ext);
    ASSERT_EQ(vcl.AddTask(beepClip(), in), 0);
    ASSERT_TRUE(vcl.SetOutputFile(0, out, o)) << vcl.LastErrMsg().toStdString();
    vcl.Start(1);
    ASSERT_TRUE(rec.waitForFinal(60000));
    ASSERT_TRUE(rec.termination(0)->Finished) << rec.termination(0)->ExceptionMsg.toStdString();
    // Progress counts the span.
    const engine::TProgressInfo* last = rec.lastProgress(0);
    ASSERT_NE(last, nullptr);
    // TotalDuration is in microseconds and must equal the span, not the whole 10 s source, so
    // progress runs to completion over the trimmed part.
    EXPECT_NEAR(last->TotalDuration / 1e6, k.length, 0.05);

    const Probed p = probe(out, true);
    EXPECT_NEAR(p.duration, k.length, 0.05);
    if (p.hasVideo) {
        // At 25 frames per second the span's frame count is its length times 25, for example 100
        // frames for middle's 4 s.
        EXPECT_NEAR(p.videoFrames, k.length * 25, 1);
        // The first picture is the source's picture at the start.
        const QImage first = testmedia::frameAt(out, 0);
        // The source picture at the span's start is the reference; for offKey that is 5.2 s, a
        // picture that lies between the key frames at 4 and 6 s.
        const QImage atStart = testmedia::frameAt(beepClip(), k.start);
        const QImage later = testmedia::frameAt(beepClip(), k.start + 0.5);
        const double same = ssim(first, atStart);
        EXPECT_GT(same, 0.9);
        // The reference must also beat the picture half a second later by a margin, otherwise an
        // SSIM above 0.9 could come from testsrc2's pictures being alike rather than from the
        // right start.
        EXPECT_GT(same, ssim(first, later) + 0.02) << "the test tells pictures apart";
    }
    // The sound lasts as long (ffprobe tells no stream duration in every container).
    EXPECT_NEAR(testmedia::monoSamples(out, 44100).size() / 44100.0, k.length, 0.06);
    // Worked example: middle starts at 4.0 s, so the beep at 6.0 s lands at 2.0 s in the result.
    if (k.beep >= 0)
        EXPECT_NEAR(firstLoudAt(out), k.beep, 0.03);
    else
        EXPECT_EQ(firstLoudAt(out), -1);
}

// head (0 to 3 s) and tail (7 to 10 s) both miss the beep; sound converts only audio to MP3 and
// expects the beep at 6.0 - 5.5 = 0.5 s.
INSTANTIATE_TEST_SUITE_P(
    Edit, Trim,
    ::testing::Values(TrimCase{"middle", 4.0, 8.0, ".mp4", "libx264", "aac", 4.0, 2.0},
                      TrimCase{"offKey", 5.2, 7.0, ".mkv", "mpeg4", "libvorbis", 1.8, 0.8},
                      TrimCase{"head", 0, 3.0, ".avi", "mpeg4", "libmp3lame", 3.0, -1},
                      TrimCase{"tail", 7.0, 0, ".mp4", "libx264", "aac", 3.0, -1},
                      TrimCase{"sound", 5.5, 9.0, ".mp3", "", "libmp3lame", 3.5, 0.5}),
    [](const ::testing::TestParamInfo<TrimCase>& i) { return std::string(i.param.name); });

TEST(Edit, AStartPastTheEndEndsTheTaskBeforeWriting) {
    TInputOptions in;
    // 12 s is past the 10 s clip, so nothing lies in the span.
    in.TimeStart = 12'000'000;
    const QString out = workDir() + "/past.mp4";
    const auto end = convert(beepClip(), out, in, videoTo(".mp4", "libx264"));
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->Exception);
    EXPECT_TRUE(end->ExceptionMsg.contains(QStringLiteral("开始时间")))
        << end->ExceptionMsg.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

// ---- black bars

struct BarsCase {
    const char* name;
    // Passed to testsrc2's size and padded into the middle of 320x240, so the bars are split
    // evenly: 320x180 leaves (240 - 180) / 2 = 30 rows above and 30 below.
    const char* pad; // the picture padded into 320x240
    bool rotated;    // stored with a 90 degree display rotation
    // The expected content rectangle in upright coordinates, which is also the crop applied to the
    // conversion.
    QRect content;   // of the upright picture
};

void PrintTo(const BarsCase& c, std::ostream* os) {
    *os << c.name;
}

class Bars : public ::testing::TestWithParam<BarsCase> {};

TEST_P(Bars, AreFoundAndCroppedAway) {
    const BarsCase& k = GetParam();
    QString source =
        clip(QStringLiteral("bars-%1.mp4").arg(k.name),
             {"-f", "lavfi", "-i",
              QStringLiteral("testsrc2=size=%1:rate=25:duration=4,pad=320:240:"
                             "(ow-iw)/2:(oh-ih)/2:black")
                  .arg(k.pad),
              "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25"});
    // The turned copy is named after the case, so it is made once per case.
    if (k.rotated)
        source =
            withDisplayMatrix(source, QStringLiteral("bars-%1-rot.mp4").arg(k.name), 0, 1, -1, 0);
    const engine::BlackBorders found = engine::detectBlackBorders(source);
    // At least eight sampled pictures are required before the result is taken as measured.
    EXPECT_GE(found.samples, 8);
    EXPECT_EQ(found.content, k.content);
    // found() must be false exactly when the content is the whole picture, as in the "none" case.
    EXPECT_EQ(found.found(), k.content != QRect(QPoint(0, 0), found.picture));

    // "Keep the source's size" is the cropped size.
    TOutputOptions o = videoTo(".mp4", "libx264");
    // Cropping to the found content with no frame size given must give a result of the content's
    // size.
    o.CropX = found.content.x();
    o.CropY = found.content.y();
    o.CropWidth = found.content.width();
    o.CropHeight = found.content.height();
    const QString out = workDir() + QStringLiteral("/bars-%1-out.mp4").arg(k.name);
    const auto end = convert(source, out, o);
    ASSERT_TRUE(end && end->Finished) << (end ? end->ExceptionMsg.toStdString() : "no report");
    const Probed p = probe(out);
    EXPECT_EQ(QSize(p.width, p.height), k.content.size());
    // Running the detection again on the result must find no bar left.
    EXPECT_EQ(engine::detectBlackBorders(out).found(), false) << "no bar is left";
}

// turnedPillarbox: the stored 240x240 picture sits at x = 40 in 320x240; after the quarter turn
// the upright picture is 240x320 and the bars lie above and below, so the content starts at y =
// 40.
INSTANTIATE_TEST_SUITE_P(
    Edit, Bars,
    ::testing::Values(BarsCase{"letterbox", "320x180", false, QRect(0, 30, 320, 180)},
                      BarsCase{"pillarbox", "240x240", false, QRect(40, 0, 240, 240)},
                      BarsCase{"both", "280x200", false, QRect(20, 20, 280, 200)},
                      BarsCase{"none", "320x240", false, QRect(0, 0, 320, 240)},
                      // Stored with bars at its sides, shown turned: the bars lie above and below.
                      BarsCase{"turnedPillarbox", "240x240", true, QRect(0, 40, 240, 240)}),
    [](const ::testing::TestParamInfo<BarsCase>& i) { return std::string(i.param.name); });

TEST(Edit, BarDetectionStopsWhenCancelled) {
    // The flag is set before the call, so detection must end with engine::TaskStopped instead of
    // returning a result.
    std::atomic<bool> cancelled{true};
    EXPECT_THROW(engine::detectBlackBorders(beepClip(), &cancelled), engine::TaskStopped);
}

// ---- sound tracks

// Two sound tracks, 440 Hz then 880 Hz, each with a language and a title.
QString twoTrackClip() {
    // The three -map options place the video first and the two tones after it as audio tracks 0
    // and 1; the metadata options set each audio track's language and title by that order.
    return clip("tracks.mkv", {"-f",
                               "lavfi",
                               "-i",
                               "testsrc2=size=320x240:rate=25:duration=2",
                               "-f",
                               "lavfi",
                               "-i",
                               "sine=frequency=440:sample_rate=44100:duration=2",
                               "-f",
                               "lavfi",
                               "-i",
                               "sine=frequency=880:sample_rate=44100:duration=2",
                               "-map",
                               "0",
                               "-map",
                               "1",
                               "-map",
                               "2",
                               "-c:v",
                               "libx264",
                               "-preset",
                               "ultrafast",
                               "-c:a",
                               "flac",
                               "-metadata:s:a:0",
                               "language=chi",
                               "-metadata:s:a:0",
                               "title=国语",
                               "-metadata:s:a:1",
                               "language=eng",
                               "-metadata:s:a:1",
                               "title=English"});
}

// The tone's frequency by its zero crossings.
double toneOf(const QString& path) {
    // Counts sign changes; a pure tone crosses zero twice per cycle.
    const std::vector<float> s = testmedia::monoSamples(path, 44100);
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i)
        crossings += (s[i - 1] < 0) != (s[i] < 0) ? 1 : 0;
    // Worked example: 2 s of 440 Hz gives about 1760 crossings, and 1760 / 2 / 2 s = 440 Hz. An
    // empty decode returns 0 instead of dividing by zero.
    return s.empty() ? 0 : crossings / 2.0 / (static_cast<double>(s.size()) / 44100);
}

TEST(Edit, TheChosenSoundTrackConverts) {
    engine::TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(twoTrackClip()));
    // Only the audio tracks are counted here; the video stream is not among them.
    ASSERT_EQ(probe.Streams().audio.size(), 2u);
    EXPECT_EQ(probe.Streams().audio[1].language, "eng");
    EXPECT_EQ(probe.Streams().audio[1].title, "English");
    EXPECT_EQ(probe.Streams().audio[0].title, QStringLiteral("国语"));

    TOutputOptions o = videoTo(".mp4", "libx264");
    o.AudioCodec = "aac";
    const QString first = workDir() + "/track-default.mp4";
    // With no track chosen, the first sound track, 440 Hz, is converted.
    ASSERT_TRUE(convert(twoTrackClip(), first, o)->Finished);
    EXPECT_NEAR(toneOf(first), 440, 10);

    TInputOptions second;
    // AudioTrack counts from 0, so 1 picks the second track, the 880 Hz tone.
    second.AudioTrack = 1;
    const QString out = workDir() + "/track-2.mp4";
    const auto end = convert(twoTrackClip(), out, second, o);
    ASSERT_TRUE(end && end->Finished) << (end ? end->ExceptionMsg.toStdString() : "no report");
    EXPECT_NEAR(toneOf(out), 880, 10);

    TInputOptions missing;
    // Index 2 is past the two tracks; the task must be refused with a message giving the track
    // count, and no file may be written.
    missing.AudioTrack = 2;
    const QString none = workDir() + "/track-3.mp4";
    const auto refused = convert(twoTrackClip(), none, missing, o);
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->Exception);
    EXPECT_TRUE(refused->ExceptionMsg.contains(QStringLiteral("只有 2 条音轨")))
        << refused->ExceptionMsg.toStdString();
    EXPECT_FALSE(QFile::exists(none));
}

// ---- subtitles

// 3 s of flat grey: whatever the subtitles draw stands out.
QString greyClip() {
    // A flat mid-grey picture, so any drawn text differs strongly from the background in every
    // channel.
    return clip("grey.mkv", {"-f", "lavfi", "-i", "color=c=gray:s=320x240:r=25:d=3", "-c:v",
                             "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

QByteArray srtOf(const QByteArray& text) {
    // One cue shown from 1.0 s to 2.0 s, with CRLF line ends and the blank line that ends an SRT
    // cue.
    return "1\r\n00:00:01,000 --> 00:00:02,000\r\n" + text + "\r\n\r\n";
}

// What the subtitles changed of the picture at `seconds`: the largest difference above and
// below 60 % of its height, against the same conversion without them.
struct Change {
    int above = 0, below = 0;
};
Change changeAt(const QString& with, const QString& without, double seconds) {
    // Both files are decoded at the same time, so only what the subtitles added differs beyond
    // compression noise.
    const QImage a = testmedia::frameAt(with, seconds), b = testmedia::frameAt(without, seconds);
    Change c;
    // Pictures of different sizes or a failed decode record a failure and return zeros.
    if (a.size() != b.size() || a.isNull()) {
        ADD_FAILURE() << "pictures missing";
        return c;
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            // The difference is the largest of the three channel differences at each pixel.
            const int d = std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                    std::abs(p.blue() - q.blue())});
            // Integer arithmetic: for 240 rows, 240 * 6 / 10 = 144, so rows 0 to 143 count as
            // above and 144 onward as below.
            int& side = y < a.height() * 6 / 10 ? c.above : c.below;
            side = std::max(side, d);
        }
    }
    return c;
}

QString burn(const QString& source, const QString& name, const QString& file, int stream,
             const QString& charset = {}) {
    TOutputOptions o = videoTo(".mp4", "libx264");
    o.SubtitleFile = file;
    o.SubtitleStream = stream;
    o.SubtitleCharset = charset;
    const QString out = workDir() + '/' + name;
    const auto end = convert(source, out, o);
    // EXPECT rather than ASSERT because the function returns a value; the path is returned even
    // when the conversion failed, and the caller's picture checks then fail.
    EXPECT_TRUE(end && end->Finished) << (end ? end->ExceptionMsg.toStdString() : "no report");
    return out;
}

struct SubtitleCase {
    const char* name;
    // When set, the SRT cue is muxed into a source of that container as its first subtitle stream
    // and the burn picks stream 0; when empty, the SRT is passed as a separate file with stream
    // -1.
    const char* container; // of the source, with the subtitles inside; empty: a file beside it
    const char* codec;
};

void PrintTo(const SubtitleCase& c, std::ostream* os) {
    *os << c.name;
}

class Subtitles : public ::testing::TestWithParam<SubtitleCase> {};

TEST_P(Subtitles, ChangeOnlyTheirAreaWhileShown) {
    const SubtitleCase& k = GetParam();
    const QString srt = writeFile("cue.srt", srtOf("字幕测试 Subtitle"));
    const QString plain = burn(greyClip(), "plain.mp4", {}, -1);
    QString source = greyClip(), file;
    int stream = -1;
    if (*k.container) {
        // -c:v copy keeps the grey video unchanged, so the plain reference conversion still
        // matches it outside the cue.
        source = clip(QStringLiteral("grey-subs-%1.%2").arg(k.name, k.container),
                      {"-i", greyClip(), "-i", srt, "-map", "0", "-map", "1", "-c:v", "copy",
                       "-c:s", k.codec});
        stream = 0;
    } else {
        file = srt;
    }
    const QString out = burn(source, QStringLiteral("subs-%1.mp4").arg(k.name), file, stream);
    // 0.5 and 2.5 s lie before and after the 1 to 2 s cue, so at most compression noise, 12
    // levels, may differ.
    for (double t : {0.5, 2.5}) {
        const Change off = changeAt(out, plain, t);
        EXPECT_LE(off.above, 12) << "no subtitle at " << t;
        EXPECT_LE(off.below, 12) << "no subtitle at " << t;
    }
    // At 1.5 s the cue is shown: the lower 40 % must change by at least 80 levels while the upper
    // part stays within noise.
    const Change on = changeAt(out, plain, 1.5);
    EXPECT_LE(on.above, 12) << "nothing changes above the subtitle";
    EXPECT_GE(on.below, 80) << "the subtitle is drawn";
}

INSTANTIATE_TEST_SUITE_P(Edit, Subtitles,
                         ::testing::Values(SubtitleCase{"file", "", ""},
                                           SubtitleCase{"srtInMkv", "mkv", "srt"},
                                           SubtitleCase{"assInMkv", "mkv", "ass"},
                                           SubtitleCase{"movText", "mp4", "mov_text"},
                                           SubtitleCase{"webvtt", "mkv", "webvtt"}),
                         [](const ::testing::TestParamInfo<SubtitleCase>& i) {
                             return std::string(i.param.name);
                         });

// Where a subtitle on a black picture drew: its bright pixels' count, bounds and the bands of
// rows they fill (lines of text, apart by rows with none).
struct Drawn {
    int pixels = 0;
    QRect bounds;
    int bands = 0;
};
Drawn drawnOn(const QImage& image) {
    // An empty QRect united with a 1x1 rectangle gives that rectangle, so bounds grows from the
    // first bright pixel onward.
    Drawn d;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
        bool any = false;
        for (int x = 0; x < image.width(); ++x) {
            // Gray above 128 counts as drawn text on the black picture.
            if (qGray(image.pixel(x, y)) > 128) {
                ++d.pixels;
                d.bounds |= QRect(x, y, 1, 1);
                any = true;
            }
        }
        // A band starts at a row with bright pixels after a row without any. Worked example:
        // bright rows 300 to 320 and 330 to 350 with dark rows between count as 2 bands.
        if (any && !inBand)
            ++d.bands;
        inBand = any;
    }
    return d;
}

TEST(Edit, ALongChineseLineWrapsWithinPortraitAndLandscapePictures) {
    // 36 characters with no space between them, as a Chinese subtitle is written.
    const QByteArray line =
        "这是一行很长的中文字幕，用来检查竖屏画面上的字幕会不会自动换行而不被裁掉";
    // QString counts UTF-16 units; these characters are one unit each, so the line is 36
    // characters with no space to wrap at.
    ASSERT_EQ(QString::fromUtf8(line).size(), 36);
    // The cue runs from 0.5 to 1.5 s, so the picture at 1.0 s falls inside it.
    const QString srt =
        writeFile("long.srt", "1\r\n00:00:00,500 --> 00:00:01,500\r\n" + line + "\r\n\r\n");
    struct Case {
        const char* name;
        QSize size;
    };
    std::map<std::string, Drawn> drawn;
    for (const Case& c :
         {Case{"portrait", {360, 640}}, Case{"landscape", {640, 360}}, Case{"wide", {1280, 360}}}) {
        const QString source =
            clip(QStringLiteral("black-%1.mp4").arg(c.name),
                 {"-f", "lavfi", "-i",
                  QStringLiteral("color=c=black:s=%1x%2:r=25:d=2")
                      .arg(c.size.width())
                      .arg(c.size.height()),
                  "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
        const QString out = burn(source, QStringLiteral("long-%1.mp4").arg(c.name), srt, -1);
        const QImage frame = testmedia::frameAt(out, 1.0);
        ASSERT_EQ(frame.size(), c.size) << c.name;
        const Drawn d = drawnOn(frame);
        drawn[c.name] = d;
        // Inside the picture with room at both sides, in its lower part.
        EXPECT_GE(d.bounds.left(), 4) << c.name;
        // QRect::right is the last column, so width - 5 leaves at least 4 empty columns, matching
        // the left bound of 4.
        EXPECT_LE(d.bounds.right(), c.size.width() - 5) << c.name;
        // The text must start in the lower half: at or below row 320 for portrait and row 180 for
        // the other two.
        EXPECT_GE(d.bounds.top(), c.size.height() / 2) << c.name;
        EXPECT_LE(d.bounds.bottom(), c.size.height() - 5) << c.name;
    }
    // The font follows the picture's shorter side: the same size in all three, so the whole
    // line draws about as many pixels wrapped as on one line of the wide picture.
    EXPECT_EQ(drawn["wide"].bands, 1);
    EXPECT_GE(drawn["portrait"].bands, 2);
    EXPECT_GE(drawn["landscape"].bands, 2);
    // Wrapping moves glyphs but draws the same glyphs, so the pixel count stays within 15 % of the
    // one-line count.
    for (const char* wrapped : {"portrait", "landscape"})
        EXPECT_NEAR(drawn[wrapped].pixels, drawn["wide"].pixels, drawn["wide"].pixels * 0.15)
            << wrapped;
    // A readable size: a line of the wide picture is at least a twenty-fifth of its height.
    EXPECT_GE(drawn["wide"].bounds.height(), 360 / 25);
}

TEST(Edit, BreaksGoBetweenChineseCharactersButNotIntoTagsOrBeforeClosingMarks) {
    // An ASS space between \fscx0 and \fscx: scaled to zero width, then the scale reset, so the
    // renderer may wrap there while nothing visible is added.
    const QString gap = QStringLiteral("{\\fscx0} {\\fscx}");
    const struct {
        const char* in;
        QString out;
    } cases[] = {
        {"中文", QStringLiteral("中") + gap + "文"},
        {"好，走", QStringLiteral("好，") + gap + "走"},
        {"（好）", QStringLiteral("（好）")},
        {"hello world", QStringLiteral("hello world")},
        {"用iPhone拍", QStringLiteral("用") + gap + "iPhone" + gap + "拍"},
        {"{\\i1}中{\\i0}文\\N字", QStringLiteral("{\\i1}中{\\i0}") + gap + "文\\N字"},
    };
    // Cases: a gap between two CJK characters; after a full-width comma but not before it; none
    // inside full-width parentheses; Latin text untouched; a gap on each side of a Latin word
    // inside CJK text; none inside an override tag, and none on either side of a \N forced break.
    for (const auto& c : cases)
        EXPECT_EQ(engine::withLineBreaks(QString::fromUtf8(c.in)), c.out) << c.in;
}

TEST(Edit, GbkSubtitlesBurnTheSameCharactersAsUtf8) {
    // "字幕测试" in GBK.
    const QByteArray gbk = srtOf("\xD7\xD6\xC4\xBB\xB2\xE2\xCA\xD4");
    const QString gbkFile = writeFile("gbk.srt", gbk);
    const QString utf8File = writeFile("utf8.srt", srtOf("字幕测试"));
    const QString otherFile = writeFile("other.srt", srtOf("中文显示"));
    // GBK bytes are reported as GB18030, the encoding that contains GBK.
    EXPECT_EQ(engine::detectTextEncoding(gbk), "GB18030");
    EXPECT_EQ(engine::detectTextEncoding(srtOf("字幕测试")), "UTF-8");

    const QString fromGbk = burn(greyClip(), "gbk.mp4", gbkFile, -1);
    const QString fromUtf8 = burn(greyClip(), "utf8.mp4", utf8File, -1);
    const QString other = burn(greyClip(), "other.mp4", otherFile, -1);
    // The GBK and UTF-8 burns must match within noise everywhere, which shows both decode to the
    // same characters.
    const Change same = changeAt(fromGbk, fromUtf8, 1.5);
    EXPECT_LE(std::max(same.above, same.below), 12) << "the same characters";
    // Four other characters draw other pixels: the font has Chinese glyphs (without them every
    // character would be the same box).
    EXPECT_GE(changeAt(other, fromUtf8, 1.5).below, 80);

    // The cues read as the burning reads them.
    engine::SubtitleSource source;
    source.file = gbkFile;
    // The cue reading goes through the same SubtitleSource as a burn, with the charset left empty
    // so the encoding is detected.
    const auto cues = engine::readSubtitleCues(source);
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].text, QStringLiteral("字幕测试"));
    // Cue times are in microseconds: 00:00:01,000 becomes 1'000'000.
    EXPECT_EQ(cues[0].startUs, 1'000'000);
    EXPECT_EQ(engine::cueTextAt(cues, 1'500'000), QStringLiteral("字幕测试"));
    // 2.5 s is past the cue's end at 2.0 s, so no text is returned.
    EXPECT_EQ(engine::cueTextAt(cues, 2'500'000), QString());
}

TEST(Edit, SubtitlesThatCannotBurnAreRefusedWithTheirReason) {
    struct Case {
        engine::SubtitleSource source;
        const char* reason;
    };
    // Blu-ray picture subtitles: two display sets of no picture, alone and in a film.
    QByteArray sup;
    // Each segment is "PG", two 32-bit big-endian values (the given one and then 0), one type
    // byte, a 16-bit big-endian payload length and the payload.
    auto segment = [&sup](uint32_t pts, char type, const QByteArray& payload) {
        sup += "PG";
        for (uint32_t v : {pts, 0u})
            for (int shift : {24, 16, 8, 0})
                sup += static_cast<char>((v >> shift) & 0xFF);
        sup += type;
        sup += static_cast<char>(payload.size() >> 8);
        sup += static_cast<char>(payload.size() & 0xFF);
        sup += payload;
    };
    const QByteArray composition("\x01\x40\x00\xF0\x10\x00\x00\x80\x00\x00\x00", 11);
    segment(90000, '\x16', composition);
    segment(90000, '\x17', QByteArray(1, '\0'));
    segment(90000, '\x80', {});
    const QString supFile = writeFile("pictures.sup", sup);
    // The same segments muxed beside a grey film as its first subtitle stream, copied unchanged.
    const QString pgs = clip("pgs.mkv", {"-f", "lavfi", "-i", "color=c=gray:s=320x240:r=25:d=1",
                                         "-i", supFile, "-map", "0", "-map", "1", "-c:v", "libx264",
                                         "-preset", "ultrafast", "-c:s", "copy"});
    // The cases are an unreadable file, a file that is not subtitles, a picture subtitle file, a
    // picture subtitle stream, a film without subtitle streams and a stream index past the one
    // stream there; an empty reason matches any message, so that case only requires the throw.
    const Case cases[] = {
        {{workDir() + "/missing.srt", -1, {}}, "无法读取字幕文件"},
        {{writeFile("notsubs.srt", "this is no subtitle file\n"), -1, {}}, ""},
        {{supFile, -1, {}}, "字幕文件是图像字幕"},
        {{pgs, 0, {}}, "第 1 个字幕流是图像字幕（hdmv_pgs_subtitle）"},
        {{greyClip(), 0, {}}, "没有字幕流"},
        {{pgs, 3, {}}, "只有 1 个字幕流"},
    };
    // Each source has to throw engine::EngineError; returning normally is itself a failure.
    for (const Case& c : cases) {
        try {
            engine::checkSubtitles(c.source);
            ADD_FAILURE() << "accepted " << c.source.file.toStdString();
        } catch (const engine::EngineError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason)))
                << e.message().toStdString();
        }
    }
}

TEST(Edit, FilterArgumentsKeepAnyFileName) {
    // A subtitle file whose name holds every character the filter parsers treat specially.
    const QString dir = workDir() + "/odd [dir], it's; a:b";
    QDir().mkpath(dir);
    const QString file = writeFile("cue.srt", srtOf("Name"), dir);
    const QString out = burn(greyClip(), "odd-name.mp4", file, -1);
    // The subtitle must still draw at 1.5 s, changing the lower part by at least 80 levels against
    // a burn without subtitles.
    EXPECT_GE(changeAt(out, burn(greyClip(), "plain.mp4", {}, -1), 1.5).below, 80);
}

} // namespace
