// The picture's colours and fields through a conversion: HDR sources (HLG, PQ) made from a known
// SDR picture, SDR in BT.709 and untagged SD, 10-bit SDR, and interlaced 1080i and 576i (one
// 576i flagged as nothing, found by detection), each into an SDR format that scales between SD and
// HD and into HEVC. Judged by the colours of the picture's patches as the ffmpeg program decodes
// the result, by its tags, and by idet's count of combed frames. Also the shortest sources: one MP3
// frame of a real encoder, one picture, a few milliseconds of sound.

#include "EngineTestSupport.h"

#include "ColourPlan.h"
#include "Decoder.h"
#include "Demuxer.h"
#include "Encoder.h"
#include "OutputPlan.h"
#include "PreviewScaler.h"
#include "TestMedia.h"
#include "ToneMapLut.h"

#include <QElapsedTimer>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace enginetest;
using engine::TOutputOptions;

namespace {

// ---- sources

// Eight patches in a 4 x 2 grid: saturated primaries and secondaries, a skin tone, light grey.
const char* const kPatches = "drawbox=x=0:y=0:w=iw/4:h=ih/2:c=0xC02020:t=fill,"
                             "drawbox=x=iw/4:y=0:w=iw/4:h=ih/2:c=0x20A020:t=fill,"
                             "drawbox=x=iw/2:y=0:w=iw/4:h=ih/2:c=0x2030C0:t=fill,"
                             "drawbox=x=3*iw/4:y=0:w=iw/4:h=ih/2:c=0xE0C030:t=fill,"
                             "drawbox=x=0:y=ih/2:w=iw/4:h=ih/2:c=0xE0A080:t=fill,"
                             "drawbox=x=iw/4:y=ih/2:w=iw/4:h=ih/2:c=0xD0D0D0:t=fill,"
                             "drawbox=x=iw/2:y=ih/2:w=iw/4:h=ih/2:c=0x20B0B0:t=fill,"
                             "drawbox=x=3*iw/4:y=ih/2:w=iw/4:h=ih/2:c=0xB030B0:t=fill";

QStringList patchInput(const QString& size) {
    return {"-f", "lavfi", "-i",
            "color=c=gray:s=" + size + ":r=25:d=0.4," + kPatches + ",format=yuv420p"};
}

// The SDR picture: BT.709, tagged so.
QString sdrClip() {
    QStringList a = patchInput("1280x720");
    a << "-c:v"
      << "libx264"
      << "-preset"
      << "ultrafast"
      << "-qp"
      << "0"
      << "-color_primaries"
      << "bt709"
      << "-color_trc"
      << "bt709"
      << "-colorspace"
      << "bt709";
    return clip("sdr709.mp4", a);
}

// The SDR picture as HDR: its white at HDR's reference white, 10-bit HEVC in BT.2020.
QString hdrClip(const QString& transfer) {
    const QString name = transfer == "smpte2084" ? "pq.mp4" : "hlg.mp4";
    return clip(name,
                {"-i", sdrClip(), "-vf",
                 "zscale=tin=709:min=709:pin=709:rin=tv:t=" + transfer +
                     ":m=2020_ncl:p=2020:r=tv:npl=203,format=yuv420p10le",
                 "-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                 "log-level=error:crf=8:colorprim=bt2020:colormatrix=bt2020nc:transfer=" + transfer,
                 "-color_primaries", "bt2020", "-color_trc", transfer, "-colorspace", "bt2020nc"});
}

// 640x480 without a tag: players read it as BT.601.
QString untaggedSdClip() {
    QStringList a = patchInput("640x480");
    a << "-c:v"
      << "libx264"
      << "-preset"
      << "ultrafast"
      << "-qp"
      << "0";
    return clip("sd.mp4", a);
}

QString tenBitSdrClip() {
    return clip("sdr10.mkv",
                {"-i", sdrClip(), "-vf", "format=yuv420p10le", "-c:v", "libx265", "-preset",
                 "ultrafast", "-x265-params",
                 "log-level=error:crf=8:colorprim=bt709:colormatrix=bt709:transfer=bt709"});
}

// Fields of a moving picture woven into frames (each frame's two fields 20 ms apart), stored
// by an encoder that says nothing of them (as old captures are).
QString unflaggedInterlacedClip() {
    return clip("i576-unflagged.avi", {"-f", "lavfi", "-i", "testsrc2=s=720x576:r=50:d=1", "-vf",
                                       "tinterlace=interleave_top", "-c:v", "mpeg4", "-q:v", "2"});
}

// Fields of a moving picture woven into frames (each frame's two fields 20 ms apart).
QString interlacedClip(bool hd) {
    if (hd)
        return clip("i1080tff.mkv",
                    {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=50:d=0.6", "-vf",
                     "tinterlace=interleave_top,setfield=tff", "-c:v", "libx264", "-preset",
                     "ultrafast", "-flags", "+ildct+ilme", "-x264-params", "tff=1", "-b:v", "6M"});
    return clip("i576bff.mpg", {"-f", "lavfi", "-i", "testsrc2=s=720x576:r=50:d=1", "-vf",
                                "tinterlace=interleave_bottom,setfield=bff", "-c:v", "mpeg2video",
                                "-flags", "+ildct+ilme", "-top", "0", "-b:v", "6M"});
}

// ---- judging

struct StreamTags {
    QString pixFmt, primaries, transfer, matrix, fieldOrder;
};

StreamTags tagsOf(const QString& path) {
    StreamTags t;
    const QJsonObject root = testmedia::probeJson(path);
    for (const QJsonValue& v : root.value("streams").toArray()) {
        const QJsonObject s = v.toObject();
        if (s.value("codec_type").toString() != "video")
            continue;
        t.pixFmt = s.value("pix_fmt").toString();
        t.primaries = s.value("color_primaries").toString();
        t.transfer = s.value("color_transfer").toString();
        t.matrix = s.value("color_space").toString();
        t.fieldOrder = s.value("field_order").toString();
        break;
    }
    return t;
}

// The mean colour of each patch's middle, left to right, top row first.
std::vector<QColor> patchColours(const QImage& image) {
    std::vector<QColor> out;
    if (image.isNull())
        return out;
    const int w = image.width(), h = image.height();
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 4; ++col) {
            const int cx = (2 * col + 1) * w / 8, cy = (2 * row + 1) * h / 4;
            const int r = std::max(2, std::min(w, h) / 20);
            double sum[3] = {0, 0, 0};
            int n = 0;
            for (int y = cy - r; y <= cy + r; ++y) {
                for (int x = cx - r; x <= cx + r; ++x) {
                    const QRgb p = image.pixel(x, y);
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                    ++n;
                }
            }
            out.emplace_back(int(sum[0] / n + 0.5), int(sum[1] / n + 0.5), int(sum[2] / n + 0.5));
        }
    }
    return out;
}

// Mean luma (BT.709 weights on the decoded RGB) and mean saturation (max-min of RGB) of the
// patches: what a washed-out picture loses.
struct Look {
    double luma = 0, saturation = 0;
};

Look lookOf(const std::vector<QColor>& patches) {
    Look l;
    for (const QColor& c : patches) {
        l.luma += 0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue();
        l.saturation +=
            std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
    }
    l.luma /= double(patches.size());
    l.saturation /= double(patches.size());
    return l;
}

int largestDifference(const std::vector<QColor>& a, const std::vector<QColor>& b) {
    int worst = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        worst =
            std::max({worst, std::abs(a[i].red() - b[i].red()),
                      std::abs(a[i].green() - b[i].green()), std::abs(a[i].blue() - b[i].blue())});
    }
    return worst;
}

// The share of frames idet finds interlaced (each frame judged alone).
double combedShare(const QString& path) {
    int code = 0;
    const QString log = testmedia::runProgram(
        "sh", {"-c", "ffmpeg -hide_banner -nostats -i '" + path + "' -vf idet -f null - 2>&1"},
        &code);
    const QRegularExpression re(
        "Single frame detection: TFF:\\s*(\\d+) BFF:\\s*(\\d+) Progressive:\\s*(\\d+) "
        "Undetermined:\\s*(\\d+)");
    const QRegularExpressionMatch m = re.match(log);
    if (!m.hasMatch())
        return -1;
    const double combed = m.captured(1).toDouble() + m.captured(2).toDouble();
    const double all = combed + m.captured(3).toDouble() + m.captured(4).toDouble();
    return all > 0 ? combed / all : -1;
}

// ---- the table

enum class Source {
    Hlg,
    Pq,
    Sdr709,
    UntaggedSd,
    TenBitSdr,
    Interlaced1080,
    Interlaced576,
    UnflaggedInterlaced576
};

struct SourceCase {
    Source source;
    const char* name;
    bool hd;
    bool hdr;
    bool interlaced;
    const char* transfer; // of an HDR source
};

const SourceCase kSources[] = {
    {Source::Hlg, "hlg", true, true, false, "arib-std-b67"},
    {Source::Pq, "pq", true, true, false, "smpte2084"},
    {Source::Sdr709, "sdr709", true, false, false, ""},
    {Source::UntaggedSd, "untagged-sd", false, false, false, ""},
    {Source::TenBitSdr, "sdr-10bit", true, false, false, ""},
    {Source::Interlaced1080, "1080i-tff", true, false, true, ""},
    {Source::Interlaced576, "576i-bff", false, false, true, ""},
    {Source::UnflaggedInterlaced576, "576i-unflagged", false, false, true, ""},
};

QString sourcePath(Source s) {
    switch (s) {
    case Source::Hlg:
        return hdrClip("arib-std-b67");
    case Source::Pq:
        return hdrClip("smpte2084");
    case Source::Sdr709:
        return sdrClip();
    case Source::UntaggedSd:
        return untaggedSdClip();
    case Source::TenBitSdr:
        return tenBitSdrClip();
    case Source::Interlaced1080:
        return interlacedClip(true);
    case Source::Interlaced576:
        return interlacedClip(false);
    case Source::UnflaggedInterlaced576:
        return unflaggedInterlacedClip();
    }
    return {};
}

// The picture the source was made from, as the ffmpeg program decodes it.
QImage referenceOf(const SourceCase& c) {
    if (c.source == Source::UntaggedSd)
        return testmedia::frameAt(untaggedSdClip(), 0.2);
    return testmedia::frameAt(sdrClip(), 0.2);
}

enum class Target { ScaledMp4, Hevc };

// HEVC in MP4 at a rate that keeps the patches' colours.
TOutputOptions hevcRecord() {
    TOutputOptions o;
    o.FileExt = ".mp4";
    o.VideoCodec = "libx265";
    o.VideoPreset = "libx265-fast";
    o.VideoBitrate = 3000000;
    return o;
}

TOutputOptions optionsFor(Target t, const SourceCase& c) {
    if (t == Target::Hevc)
        return hevcRecord();
    TOutputOptions o;
    o.FileExt = ".mp4";
    // SD sources become HD, HD sources SD: the matrices differ on the way.
    o.VideoCodec = "libx264";
    o.VideoPreset = "libx264-default";
    o.FrameSize = c.hd ? "640*360" : "1280*720";
    o.VideoBitrate = 4000000;
    return o;
}

class ColourTable : public ::testing::TestWithParam<std::tuple<SourceCase, Target>> {};

TEST_P(ColourTable, ColoursTagsAndFieldsComeOutRight) {
    const auto [c, target] = GetParam();
    const QString source = sourcePath(c.source);
    ASSERT_TRUE(QFile::exists(source));
    const QString out =
        workDir() +
        QStringLiteral("/out-%1-%2.mp4").arg(c.name).arg(target == Target::Hevc ? "hevc" : "mp4");
    const auto end = convert(source, out, optionsFor(target, c), 120000);
    ASSERT_TRUE(end && end->Finished) << (end ? end->ExceptionMsg.toStdString() : "no report");

    const StreamTags tags = tagsOf(out);
    const bool keptHdr = c.hdr && target == Target::Hevc;
    if (keptHdr) {
        EXPECT_EQ(tags.pixFmt, "yuv420p10le");
        EXPECT_EQ(tags.transfer, c.transfer);
        EXPECT_EQ(tags.primaries, "bt2020");
        EXPECT_EQ(tags.matrix, "bt2020nc");
    } else {
        EXPECT_EQ(tags.pixFmt, "yuv420p");
        EXPECT_EQ(tags.primaries, "bt709");
        EXPECT_EQ(tags.transfer, "bt709");
        EXPECT_EQ(tags.matrix, "bt709");
    }

    if (c.interlaced) {
        EXPECT_GT(combedShare(source), 0.5) << "the source is not combed";
        EXPECT_LE(combedShare(out), 0.10);
        EXPECT_NE(tags.fieldOrder, "tt");
        EXPECT_NE(tags.fieldOrder, "bb");
        return;
    }
    if (keptHdr)
        return; // its pixels are HDR's: a player tone-maps them
    const std::vector<QColor> want = patchColours(referenceOf(c));
    const std::vector<QColor> got = patchColours(testmedia::frameAt(out, 0.2));
    ASSERT_EQ(got.size(), want.size());
    if (c.hdr) {
        // Tone-mapped: SDR's range keeps its look; the brightest patches roll off a little.
        const Look a = lookOf(want), b = lookOf(got);
        EXPECT_GE(b.saturation, 0.8 * a.saturation);
        EXPECT_NEAR(b.luma, a.luma, 0.15 * a.luma);
        EXPECT_LE(largestDifference(got, want), 40);
    } else {
        EXPECT_LE(largestDifference(got, want), 12);
    }
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<SourceCase, Target>>& info) {
    std::string name = std::get<0>(info.param).name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name + (std::get<1>(info.param) == Target::Hevc ? "_to_hevc" : "_to_scaled_mp4");
}

INSTANTIATE_TEST_SUITE_P(Sources, ColourTable,
                         ::testing::Combine(::testing::ValuesIn(kSources),
                                            ::testing::Values(Target::ScaledMp4, Target::Hevc)),
                         caseName);

// An HDR source into a container without tags (AVI, MPEG-4 Part 2) is tone-mapped as well, a
// DVD gets BT.601 as its standard says, and "convert to SDR" makes the HEVC target SDR too.
TEST(Colour, HdrBecomesSdrWhereTheOutputCannotKeepItOrIsAskedTo) {
    const QImage reference = testmedia::frameAt(sdrClip(), 0.2);
    TOutputOptions avi;
    avi.FileExt = ".avi";
    avi.VideoCodec = "mpeg4";
    avi.VideoBitrate = 4000000;
    TOutputOptions hevc = hevcRecord();
    hevc.ConvertToSdr = true;
    TOutputOptions dvd;
    dvd.FileExt = ".mpg";
    dvd.TargetType = engine::ttDVD;
    dvd.NormType = engine::ntPAL;
    for (const auto& [options, ext] :
         {std::pair{avi, "avi"}, std::pair{hevc, "mp4"}, std::pair{dvd, "mpg"}}) {
        const QString out = workDir() + "/sdr-from-pq." + ext;
        const auto end = convert(hdrClip("smpte2084"), out, options, 120000);
        ASSERT_TRUE(end && end->Finished) << ext;
        const StreamTags tags = tagsOf(out);
        EXPECT_EQ(tags.pixFmt, "yuv420p") << ext;
        if (QString(ext) == "mpg") { // the disc's standard: BT.601
            EXPECT_EQ(tags.matrix, "bt470bg");
            EXPECT_EQ(tags.primaries, "bt470bg");
        }
        const Look want = lookOf(patchColours(reference));
        const Look got = lookOf(patchColours(testmedia::frameAt(out, 0)));
        EXPECT_GE(got.saturation, 0.8 * want.saturation) << ext;
        EXPECT_NEAR(got.luma, want.luma, 0.15 * want.luma) << ext;
    }
}

// Joined parts are written in one colour: an HLG part beside an SDR one both look like the
// picture they were made from, in an SDR file also where the encoder could keep HDR (an SDR part
// cannot be made HDR); two HLG parts into HEVC stay HLG.
TEST(Colour, JoinedPartsAreWrittenInOneColour) {
    const QImage reference = testmedia::frameAt(sdrClip(), 0.2);
    const Look want = lookOf(patchColours(reference));
    TOutputOptions h264;
    h264.FileExt = ".mp4";
    h264.VideoCodec = "libx264";
    h264.VideoBitrate = 4000000;
    const TOutputOptions hevc = hevcRecord();
    const struct {
        const char* name;
        QStringList files;
        TOutputOptions options;
        const char* pixFmt;
        const char* transfer;
    } cases[] = {
        {"hlg-sdr-h264", {hdrClip("arib-std-b67"), sdrClip()}, h264, "yuv420p", "bt709"},
        {"sdr-hlg-hevc", {sdrClip(), hdrClip("arib-std-b67")}, hevc, "yuv420p", "bt709"},
        {"hlg-sdr-hevc", {hdrClip("arib-std-b67"), sdrClip()}, hevc, "yuv420p", "bt709"},
        {"hlg-hlg-hevc",
         {hdrClip("arib-std-b67"), hdrClip("arib-std-b67")},
         hevc,
         "yuv420p10le",
         "arib-std-b67"},
    };
    for (const auto& c : cases) {
        const QString out = workDir() + "/joined-" + c.name + ".mp4";
        const auto end = convert(c.files.front(), out, joinedInput(c.files), c.options, 120000);
        ASSERT_TRUE(end && end->Finished) << c.name << " " << end->ExceptionMsg.toStdString();
        const StreamTags tags = tagsOf(out);
        EXPECT_EQ(tags.pixFmt, c.pixFmt) << c.name;
        EXPECT_EQ(tags.transfer, c.transfer) << c.name;
        if (tags.transfer != "bt709")
            continue;                        // an HDR picture is judged by the table's cases
        for (const double at : {0.2, 0.6}) { // in each part
            const Look got = lookOf(patchColours(testmedia::frameAt(out, at)));
            EXPECT_GE(got.saturation, 0.8 * want.saturation) << c.name << " at " << at;
            EXPECT_NEAR(got.luma, want.luma, 0.15 * want.luma) << c.name << " at " << at;
        }
    }
}

// An HDR10 source's mastering display and light levels go with the picture kept HDR: into
// x265's own parameters (its SEI messages; x265 takes the primaries as G, B, R) and to the
// container through the encoder's side data; a picture made SDR takes none.
TEST(Colour, MasteringDisplayGoesWithAKeptHdrPicture) {
    engine::SourceColour src;
    src.transfer = AVCOL_TRC_SMPTE2084;
    src.primaries = AVCOL_PRI_BT2020;
    src.matrix = AVCOL_SPC_BT2020_NCL;
    src.format = AV_PIX_FMT_YUV420P10LE;
    src.width = 3840;
    src.height = 2160;
    AVMasteringDisplayMetadata m{};
    // BT.2020's primaries R, G, B and D65, 1000 and 0.005 cd/m², as HDR10 masters state them.
    m.display_primaries[0][0] = {34000, 50000};
    m.display_primaries[0][1] = {16000, 50000};
    m.display_primaries[1][0] = {13250, 50000};
    m.display_primaries[1][1] = {34500, 50000};
    m.display_primaries[2][0] = {7500, 50000};
    m.display_primaries[2][1] = {3000, 50000};
    m.white_point[0] = {15635, 50000};
    m.white_point[1] = {16450, 50000};
    m.max_luminance = {1000, 1};
    m.min_luminance = {50, 10000};
    m.has_primaries = m.has_luminance = 1;
    src.mastering = m;
    src.light = AVContentLightMetadata{1100, 400};

    engine::OutputPlan out;
    out.muxer = av_guess_format("mp4", nullptr, nullptr);
    out.videoEncoder = avcodec_find_encoder_by_name("libx265");
    ASSERT_NE(out.videoEncoder, nullptr);
    const engine::ColourPlan kept = engine::planColour(src, out, false, 0, 0);
    ASSERT_TRUE(kept.keepHdr);
    EXPECT_DOUBLE_EQ(kept.peakNits, 1100); // the content's own brightest light
    engine::VideoEncoderSettings s;
    s.codec = out.videoEncoder;
    engine::applyColour(kept, s, nullptr);
    EXPECT_EQ(s.format, AV_PIX_FMT_YUV420P10LE);
    EXPECT_EQ(s.x265Params, "master-display=G(13250,34500)B(7500,3000)R(34000,16000)"
                            "WP(15635,16450)L(10000000,50):max-cll=1100,400:hdr10=1");
    ASSERT_TRUE(s.mastering && s.light);
    EXPECT_EQ(s.light->MaxFALL, 400u);

    const engine::ColourPlan sdr = engine::planColour(src, out, true, 0, 0);
    EXPECT_TRUE(sdr.toneMap);
    engine::VideoEncoderSettings t;
    t.codec = out.videoEncoder;
    engine::applyColour(sdr, t, nullptr);
    EXPECT_TRUE(t.x265Params.isEmpty());
    EXPECT_FALSE(t.mastering);
    EXPECT_EQ(t.transfer, AVCOL_TRC_BT709);
}

// The file's description and the probe's facts say HDR, and which.
TEST(Colour, TheProbeSaysHdr) {
    const std::pair<QString, QString> cases[] = {{hdrClip("arib-std-b67"), "HDR (HLG)"},
                                                 {hdrClip("smpte2084"), "HDR (PQ)"},
                                                 {sdrClip(), ""}};
    for (const auto& [path, hdr] : cases) {
        engine::TAVProbe probe;
        ASSERT_TRUE(probe.LoadFile(path)) << probe.LastErrMsg().toStdString();
        EXPECT_EQ(probe.Streams().hdr, hdr);
        EXPECT_EQ(probe.FileInfoText().contains("HDR ("), !hdr.isEmpty());
        if (!hdr.isEmpty()) {
            EXPECT_TRUE(probe.FileInfoText().contains(hdr)) << probe.FileInfoText().toStdString();
        }
    }
}

// The tone mapper's curve keeps SDR's range below the knee and reaches white at the peak only.
// Colours of BT.2020 that BT.709 cannot show come inside it towards their own grey: the
// luminance stays and so does the hue (the direction from grey), where clipping each component
// would turn it. Greys of every source stay grey through the primaries' conversion.
TEST(Colour, ColoursOutsideBt709KeepTheirHueAndGreysStayGrey) {
    const struct {
        double r, g, b;
    } outside[] = {{-0.63, 1.13, 0.57}, {1.2, -0.1, -0.05}, {-0.2, 0.3, 1.1}, {-0.01, 0.5, 0.5}};
    for (const auto& c : outside) {
        double r = c.r, g = c.g, b = c.b;
        engine::bringIntoGamut(r, g, b);
        const double y = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
        EXPECT_NEAR(std::min({r, g, b}), 0.0, 1e-12) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(0.2126 * r + 0.7152 * g + 0.0722 * b, y, 1e-12);
        // the same direction from grey: the differences keep their ratios
        EXPECT_NEAR((r - y) * (c.g - y), (g - y) * (c.r - y), 1e-12);
        EXPECT_NEAR((b - y) * (c.g - y), (g - y) * (c.b - y), 1e-12);
    }
    double inside[3] = {0.2, 0.5, 0.7};
    engine::bringIntoGamut(inside[0], inside[1], inside[2]);
    EXPECT_EQ(inside[1], 0.5); // a colour BT.709 shows is left alone

    for (const auto transfer : {AVCOL_TRC_ARIB_STD_B67, AVCOL_TRC_SMPTE2084}) {
        for (const auto primaries : {AVCOL_PRI_BT2020, AVCOL_PRI_SMPTE432, AVCOL_PRI_BT709}) {
            for (const double code : {0.1, 0.4, 0.75}) {
                double rgb[3] = {code, code, code};
                engine::hdrToSdrLight({transfer, primaries, 1000}, rgb);
                EXPECT_NEAR(rgb[0], rgb[1], 1e-6) << transfer << " " << primaries << " " << code;
                EXPECT_NEAR(rgb[2], rgb[1], 1e-6) << transfer << " " << primaries << " " << code;
            }
        }
    }
}

TEST(Colour, ToneCurveKeepsWhatSdrHoldsAndRollsOffTheRest) {
    const double peak = 1000 / engine::kReferenceWhiteNits;
    EXPECT_DOUBLE_EQ(engine::toneMapCurve(0.3, peak), 0.3);
    EXPECT_DOUBLE_EQ(engine::toneMapCurve(engine::kToneMapKnee, peak), engine::kToneMapKnee);
    EXPECT_NEAR(engine::toneMapCurve(peak, peak), 1.0, 1e-6);
    double last = 0;
    for (double x = 0; x <= peak; x += 0.05) {
        const double y = engine::toneMapCurve(x, peak);
        EXPECT_GE(y, last) << x;
        EXPECT_LE(y, 1.0 + 1e-9) << x;
        last = y;
    }
    EXPECT_GT(engine::toneMapCurve(1.0, peak), 0.75); // SDR's white stays bright
}

// ---- the preview

// The pictures of a file's first `count` frames, decoded as the player decodes them; `each`
// sees every frame.
void decodeFrames(const QString& path, int count, const std::function<void(AVFrame*)>& each) {
    engine::Demuxer demux(path, engine::TInputOptions{});
    const int index = demux.bestVideoStream();
    ASSERT_GE(index, 0);
    demux.useOnly(index, -1);
    engine::Decoder decoder(demux.stream(index), 1, path);
    engine::PacketPtr pkt = engine::makePacket();
    int seen = 0;
    const auto sink = [&](AVFrame* f) {
        if (seen++ < count)
            each(f);
    };
    while (seen < count && demux.read(pkt.get())) {
        decoder.decode(pkt.get(), sink);
        av_packet_unref(pkt.get());
    }
    decoder.decode(nullptr, sink);
}

QImage previewOf(const QString& path, int width, int height) {
    engine::PreviewScaler scaler(width, height);
    QImage image;
    decodeFrames(path, 1, [&](AVFrame* f) { image = scaler.toImage(f); });
    return image;
}

// The preview of an HLG or PQ clip looks like the SDR picture it was made from; an SDR picture
// shows its own colours (read with its tags, BT.709 at HD).
TEST(ColourPreview, HdrIsShownToneMappedAndSdrAsItsTagsSay) {
    const QImage sdr = previewOf(sdrClip(), 640, 360);
    ASSERT_FALSE(sdr.isNull());
    const std::vector<QColor> reference = patchColours(testmedia::frameAt(sdrClip(), 0.2));
    EXPECT_LE(largestDifference(patchColours(sdr), reference), 8);
    for (const QString& transfer : {QStringLiteral("arib-std-b67"), QStringLiteral("smpte2084")}) {
        const QImage hdr = previewOf(hdrClip(transfer), 640, 360);
        ASSERT_FALSE(hdr.isNull());
        const std::vector<QColor> shown = patchColours(hdr);
        const Look want = lookOf(reference), got = lookOf(shown);
        EXPECT_GE(got.saturation, 0.8 * want.saturation) << transfer.toStdString();
        EXPECT_NEAR(got.luma, want.luma, 0.15 * want.luma) << transfer.toStdString();
        EXPECT_LE(largestDifference(shown, reference), 40) << transfer.toStdString();
        // The conversion to SDR and the preview agree.
        const QString converted = workDir() + "/preview-vs-" + transfer + ".mp4";
        TOutputOptions o;
        o.FileExt = ".mp4";
        o.VideoCodec = "libx264";
        o.VideoBitrate = 4000000;
        ASSERT_TRUE(convert(hdrClip(transfer), converted, o, 120000));
        if (qEnvironmentVariableIsSet("COLOUR_DEBUG")) {
            const auto conv = patchColours(testmedia::frameAt(converted, 0.2));
            for (size_t i = 0; i < shown.size(); ++i)
                printf("%zu ref %d %d %d  preview %d %d %d  conv %d %d %d\n", i, reference[i].red(),
                       reference[i].green(), reference[i].blue(), shown[i].red(), shown[i].green(),
                       shown[i].blue(), conv[i].red(), conv[i].green(), conv[i].blue());
        }
        EXPECT_LE(largestDifference(shown, patchColours(previewOf(converted, 640, 360))), 12)
            << transfer.toStdString();
    }
}

// How combed a picture is: rows differ from their neighbours (the other field, 20 ms apart)
// more than from the rows two away (their own field).
double combing(const QImage& image) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    double next = 0, field = 0;
    for (int y = 0; y + 2 < grey.height(); ++y) {
        const uchar* a = grey.constScanLine(y);
        const uchar* b = grey.constScanLine(y + 1);
        const uchar* c = grey.constScanLine(y + 2);
        for (int x = 0; x < grey.width(); ++x) {
            next += std::abs(a[x] - b[x]);
            field += std::abs(a[x] - c[x]);
        }
    }
    return field > 0 ? next / field : 0;
}

// The player shows interlaced pictures without combing.
TEST(ColourPreview, InterlacedPicturesAreShownWhole) {
    for (bool hd : {true, false}) {
        QImage shown;
        bool flagged = false;
        engine::PreviewScaler scaler = engine::PreviewScaler::ownSize();
        decodeFrames(interlacedClip(hd), 3, [&](AVFrame* f) {
            flagged = f->interlaced_frame;
            shown = scaler.toImage(f);
        });
        ASSERT_TRUE(flagged) << hd;
        ASSERT_FALSE(shown.isNull());
        const double source = combing(testmedia::frameAt(interlacedClip(hd), 0.08));
        EXPECT_GT(source, 1.0) << "the source is combed";
        EXPECT_LT(combing(shown), 0.8 * source) << hd;
    }
}

// What tone mapping adds to a 1080p HLG picture in the player (decoded, then drawn at its own
// size), beside the same picture drawn as if it were SDR. Printed for the record; the player's
// own tests watch its pace.
TEST(ColourPreview, ToneMappingCostPerPicture) {
    const QString hlg1080 =
        clip("hlg1080.mp4", {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25:d=0.8", "-vf",
                             "zscale=tin=709:min=709:pin=709:t=arib-std-b67:m=2020_ncl:p=2020:"
                             "npl=203,format=yuv420p10le",
                             "-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                             "log-level=error:colorprim=bt2020:colormatrix=bt2020nc:transfer="
                             "arib-std-b67"});
    qint64 decodeNs = 0, mappedNs = 0, plainNs = 0, smallNs = 0;
    int frames = 0;
    engine::PreviewScaler mapped = engine::PreviewScaler::ownSize();
    engine::PreviewScaler plain = engine::PreviewScaler::ownSize();
    engine::PreviewScaler small(engine::PreviewScaler::kHdrWidth,
                                engine::PreviewScaler::kHdrHeight);
    QElapsedTimer clock;
    clock.start();
    decodeFrames(hlg1080, 20, [&](AVFrame* f) {
        decodeNs += clock.nsecsElapsed();
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(mapped.toImage(f).isNull());
        mappedNs += t.nsecsElapsed();
        const AVColorTransferCharacteristic trc = f->color_trc;
        f->color_trc = AVCOL_TRC_BT709; // the same picture drawn without tone mapping
        t.restart();
        EXPECT_FALSE(plain.toImage(f).isNull());
        plainNs += t.nsecsElapsed();
        t.restart();
        EXPECT_FALSE(small.toImage(f).isNull());
        smallNs += t.nsecsElapsed();
        f->color_trc = trc;
        ++frames;
        clock.restart();
    });
    ASSERT_GT(frames, 0);
    const double decodeMs = decodeNs / 1e6 / frames, mappedMs = mappedNs / 1e6 / frames,
                 plainMs = plainNs / 1e6 / frames, smallMs = smallNs / 1e6 / frames;
    printf("1080p HLG, %d pictures: decode %.2f ms; drawn untouched at 1920x1080 %.2f ms, at "
           "640x360 %.2f ms, tone-mapped at 640x360 %.2f ms; decode and draw %.2f ms untouched, "
           "%.2f ms tone-mapped (%+.0f %% beside the same size untouched)\n",
           frames, decodeMs, plainMs, smallMs, mappedMs, decodeMs + plainMs, decodeMs + mappedMs,
           100.0 * (mappedMs - smallMs) / (decodeMs + smallMs));
}

// ---- the shortest sources

TEST(TinySources, OneFrameOfRealEncoderOutputAPictureAndAFewMillisecondsConvert) {
    // One frame of LAME's own output (24 kHz stereo, with its header frame and padding).
    const QString mp3 = QStringLiteral(CHENFAN_FIXTURES "/one-frame-24k.mp3");
    ASSERT_TRUE(QFile::exists(mp3));
    const QString picture =
        clip("one-picture.mp4", {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25", "-frames:v", "1",
                                 "-c:v", "libx264", "-preset", "ultrafast"});
    const QString blip =
        clip("blip.m4a", {"-f", "lavfi", "-i", "sine=r=48000:d=0.004", "-c:a", "aac"});
    struct Case {
        QString input, ext, video, audio;
        bool wantVideo, wantAudio;
    };
    const Case cases[] = {
        {mp3, ".mp3", "", "libmp3lame", false, true},
        {mp3, ".mp4", "libx264", "aac", false, true},
        {mp3, ".ogg", "", "libvorbis", false, true},
        {picture, ".mp4", "libx264", "aac", true, false},
        {picture, ".avi", "mpeg4", "libmp3lame", true, false},
        {picture, ".webm", "libvpx-vp9", "libopus", true, false},
        {blip, ".mp3", "", "libmp3lame", false, true},
        {blip, ".m4a", "", "aac", false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        TOutputOptions o;
        o.FileExt = c.ext;
        o.VideoCodec = c.video;
        o.AudioCodec = c.audio;
        const QString out = workDir() + QStringLiteral("/tiny-%1%2").arg(n++).arg(c.ext);
        const auto end = convert(c.input, out, o);
        ASSERT_TRUE(end) << out.toStdString();
        EXPECT_TRUE(end->Finished) << out.toStdString() << ": " << end->ExceptionMsg.toStdString();
        const Probed p = probe(out);
        EXPECT_EQ(p.hasVideo, c.wantVideo) << out.toStdString();
        EXPECT_EQ(p.hasAudio, c.wantAudio) << out.toStdString();
    }
}

} // namespace
