/*
 * Turns a source stream's colour tags, HDR side data and field order into a ColourPlan, then
 * writes that plan into an encoder's settings and a video target's filter strings. sourceColourOf
 * copies what the stream states. planColour fills in untagged values with what players assume from
 * the picture's size and format. It then chooses whether an HDR source is kept 10-bit or
 * tone-mapped, how fields are deinterlaced, and which colours are written. The two applyColour
 * overloads run after planning: one sets the encoder's format, tags and x265 parameters, the other
 * sets the deinterlace, scale options, after-scale chain and setparams tags. toneMapCurve computes
 * the same mobius curve that the filter chain asks for.
 */
#include "ColourPlan.h"

#include "Encoder.h"
#include "FilterChain.h"
#include "OutputPlan.h"
#include "ToneMapLut.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <QByteArrayList>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {
namespace {

// Pictures larger than this are HD: players read an untagged one as BT.709, a smaller one as
// BT.601.
bool isHdSize(int width, int height) {
    // For example, 720x576 is SD, 1280x720 is HD by its width, and 1024x768 is HD by its height.
    return height > 576 || width > 1024;
}

// The 625-line pictures (PAL, SECAM) and their halves.
bool is625Lines(int height) {
    return height == 576 || height == 288;
}

// The heights of broadcast video, where interlaced fields are found.
bool isBroadcastHeight(int height) {
    return height == 480 || height == 486 || height == 576 || height == 1080 || height == 1088;
}

bool isJpegFormat(AVPixelFormat f) {
    // These are the full-range formats. Their presence sets an untagged source's range and the
    // output's range.
    return f == AV_PIX_FMT_YUVJ420P || f == AV_PIX_FMT_YUVJ422P || f == AV_PIX_FMT_YUVJ444P ||
           f == AV_PIX_FMT_YUVJ440P || f == AV_PIX_FMT_YUVJ411P;
}

bool isRgbFormat(AVPixelFormat f) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
    // A format with no descriptor counts as not RGB.
    return d && (d->flags & AV_PIX_FMT_FLAG_RGB);
}

// The matrices swscale knows, by the names its scale filter takes; empty for none of them.
QByteArray scaleMatrixName(AVColorSpace m) {
    // SMPTE 170M and BT.470BG share BT.601's matrix, so both map to one name. An empty result
    // makes callers leave out the input matrix or skip the conversion.
    switch (m) {
    case AVCOL_SPC_BT709:
        return "bt709";
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return "bt601";
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return "bt2020";
    case AVCOL_SPC_SMPTE240M:
        return "smpte240m";
    case AVCOL_SPC_FCC:
        return "fcc";
    default:
        return {};
    }
}

// zimg's names for the tone mapper's chain.
QByteArray zimgTransfer(AVColorTransferCharacteristic t) {
    // Only reached for a tone-mapped source, which is always PQ or HLG, so anything that is not PQ
    // is HLG.
    return t == AVCOL_TRC_SMPTE2084 ? "smpte2084" : "arib-std-b67";
}

QByteArray zimgMatrix(AVColorSpace m) {
    switch (m) {
    case AVCOL_SPC_BT709:
        return "709";
    case AVCOL_SPC_BT470BG:
        return "470bg";
    case AVCOL_SPC_SMPTE170M:
        return "170m";
    case AVCOL_SPC_BT2020_CL:
        return "2020_cl";
    default:
        // Any matrix not listed, including an unknown one, is read as BT.2020 non-constant
        // luminance.
        return "2020_ncl";
    }
}

QByteArray zimgPrimaries(AVColorPrimaries p) {
    switch (p) {
    case AVCOL_PRI_BT709:
        return "709";
    case AVCOL_PRI_BT470BG:
        return "bt470bg";
    case AVCOL_PRI_SMPTE170M:
        return "170m";
    case AVCOL_PRI_SMPTE432:
        return "smpte432";
    default:
        return "2020";
    }
}

// Four decimals, e.g. 203 becomes "203.0000" and 0.6 becomes "0.6000".
QByteArray number(double v) {
    return QByteArray::number(v, 'f', 4);
}

// Encoders that write 10-bit pictures with HDR's tags: the new-generation ones.
bool keepsHdr(const AVCodec* codec) {
    if (!codec)
        return false;
    // Matching is by encoder name, so another encoder for the same codec does not count.
    static const char* const kNames[] = {"libx265", "libsvtav1", "libvpx-vp9"};
    for (const char* n : kNames) {
        if (std::strcmp(codec->name, n) == 0)
            return true;
    }
    return false;
}

bool takesFormat(const AVCodec* codec, AVPixelFormat format) {
    if (!codec || !codec->pix_fmts)
        return false;
    // The list ends at AV_PIX_FMT_NONE. An encoder with no list is taken as not offering the
    // format.
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == format)
            return true;
    }
    return false;
}

// The x265 text of a mastering display: chromaticities in 0.00002, luminance in 0.0001 cd/m².
QByteArray x265MasterDisplay(const AVMasteringDisplayMetadata& m) {
    // Worked values: a white point x of 0.3127 becomes 15635, and a peak of 1000 cd/m² becomes
    // 10000000.
    auto c = [](AVRational q) { return QByteArray::number(std::lround(av_q2d(q) * 50000)); };
    auto l = [](AVRational q) { return QByteArray::number(std::lround(av_q2d(q) * 10000)); };
    // G, B, R: x265 takes the primaries in that order; FFmpeg keeps them as R, G, B.
    return "G(" + c(m.display_primaries[1][0]) + ',' + c(m.display_primaries[1][1]) + ")B(" +
           c(m.display_primaries[2][0]) + ',' + c(m.display_primaries[2][1]) + ")R(" +
           c(m.display_primaries[0][0]) + ',' + c(m.display_primaries[0][1]) + ")WP(" +
           c(m.white_point[0]) + ',' + c(m.white_point[1]) + ")L(" + l(m.max_luminance) + ',' +
           l(m.min_luminance) + ')';
}

} // namespace

SourceColour sourceColourOf(const AVStream* st) {
    SourceColour s;
    const AVCodecParameters* par = st->codecpar;
    s.primaries = par->color_primaries;
    s.transfer = par->color_trc;
    s.matrix = par->color_space;
    s.range = par->color_range;
    s.format = static_cast<AVPixelFormat>(par->format);
    s.fieldOrder = par->field_order;
    s.width = par->width;
    s.height = par->height;
    size_t size = 0;
    // Side data shorter than the structure is ignored, so the optional stays empty rather than
    // holding part of a block.
    if (const uint8_t* d =
            av_stream_get_side_data(st, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &size);
        d && size >= sizeof(AVMasteringDisplayMetadata)) {
        AVMasteringDisplayMetadata m;
        std::memcpy(&m, d, sizeof m);
        s.mastering = m;
    }
    if (const uint8_t* d = av_stream_get_side_data(st, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, &size);
        d && size >= sizeof(AVContentLightMetadata)) {
        AVContentLightMetadata l;
        std::memcpy(&l, d, sizeof l);
        s.light = l;
    }
    return s;
}

bool isHdrTransfer(AVColorTransferCharacteristic t) {
    return t == AVCOL_TRC_SMPTE2084 || t == AVCOL_TRC_ARIB_STD_B67;
}

QString hdrName(AVColorTransferCharacteristic t) {
    if (t == AVCOL_TRC_ARIB_STD_B67)
        return QStringLiteral("HDR (HLG)");
    if (t == AVCOL_TRC_SMPTE2084)
        return QStringLiteral("HDR (PQ)");
    return {};
}

bool outputCarriesColours(const OutputPlan& out) {
    // The container is checked first. If it is not listed, the video codec decides, and a missing
    // encoder means no.
    static const char* const kMuxers[] = {"mp4", "mov", "matroska", "webm", "ipod", "psp"};
    for (const char* m : kMuxers) {
        if (out.muxer && std::strcmp(out.muxer->name, m) == 0)
            return true;
    }
    if (!out.videoEncoder)
        return false;
    switch (out.videoEncoder->id) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_AV1:
    case AV_CODEC_ID_VP9:
    case AV_CODEC_ID_MPEG2VIDEO:
        return true;
    default:
        return false;
    }
}

// Untagged source values follow the size rules above. An untagged yuv420p 720x576 source reads as
// BT.470BG primaries and matrix, BT.709 transfer, limited range. An untagged 1920x1080 source
// reads as BT.709.
ColourPlan planColour(const SourceColour& src, const OutputPlan& out, bool toSdr, int width,
                      int height) {
    ColourPlan c;
    const bool hd = isHdSize(src.width, src.height);
    const bool pal = is625Lines(src.height);
    c.sourceMatrix = src.matrix != AVCOL_SPC_UNSPECIFIED && src.matrix != AVCOL_SPC_RESERVED
                         ? src.matrix
                     : isRgbFormat(src.format) ? AVCOL_SPC_RGB
                     : hd                      ? AVCOL_SPC_BT709
                     : pal                     ? AVCOL_SPC_BT470BG
                                               : AVCOL_SPC_SMPTE170M;
    c.sourcePrimaries =
        src.primaries != AVCOL_PRI_UNSPECIFIED && src.primaries != AVCOL_PRI_RESERVED
            ? src.primaries
        : hd  ? AVCOL_PRI_BT709
        : pal ? AVCOL_PRI_BT470BG
              : AVCOL_PRI_SMPTE170M;
    // An untagged transfer is always BT.709, so a source is treated as HDR only when its stream
    // says PQ or HLG.
    c.sourceTransfer = src.transfer != AVCOL_TRC_UNSPECIFIED && src.transfer != AVCOL_TRC_RESERVED
                           ? src.transfer
                           : AVCOL_TRC_BT709;
    c.sourceRange = src.range != AVCOL_RANGE_UNSPECIFIED ? src.range
                    : isJpegFormat(src.format)           ? AVCOL_RANGE_JPEG
                                                         : AVCOL_RANGE_MPEG;

    c.hdr = isHdrTransfer(c.sourceTransfer);
    if (c.hdr) {
        // Keeping HDR needs three things: no request for SDR, an encoder from the list above, and
        // one that accepts 10-bit 4:2:0. Otherwise the source is tone-mapped.
        c.keepHdr = !toSdr && keepsHdr(out.videoEncoder) &&
                    takesFormat(out.videoEncoder, AV_PIX_FMT_YUV420P10LE);
        c.toneMap = !c.keepHdr;
        // The brightest light of the picture: its content light level, else its mastering
        // display's peak, else the 1000 cd/m² that HLG's reference display and most PQ
        // masters have.
        double peak = 0;
        if (src.light && src.light->MaxCLL > 0)
            peak = src.light->MaxCLL;
        else if (src.mastering && src.mastering->has_luminance)
            peak = av_q2d(src.mastering->max_luminance);
        // HLG always uses 1000, whatever its metadata says. The clamp turns a MaxCLL of 100 into
        // 250, leaves 4000 as it is, and a missing peak becomes 1000.
        if (peak <= 0 || c.sourceTransfer == AVCOL_TRC_ARIB_STD_B67)
            peak = 1000;
        c.peakNits = std::clamp(peak, 250.0, 10000.0);
    }

    // Streams flagged interlaced have every frame deinterlaced with the parity chosen here.
    // Guessed detection is used only for unknown order at a broadcast height, and never for HDR.
    if (src.fieldOrder == AV_FIELD_TT || src.fieldOrder == AV_FIELD_TB) {
        c.deinterlace = Deinterlace::Flagged;
        c.topFieldFirst = true;
    } else if (src.fieldOrder == AV_FIELD_BB || src.fieldOrder == AV_FIELD_BT) {
        c.deinterlace = Deinterlace::Flagged;
        c.topFieldFirst = false;
    } else if (src.fieldOrder == AV_FIELD_UNKNOWN && isBroadcastHeight(src.height) && !c.hdr) {
        c.deinterlace = Deinterlace::Detected;
    }

    // The written colours are chosen in this order: a kept HDR source keeps its own; a disc target
    // gets BT.601 by its norm; a file that carries colours, or an HD output, gets BT.709; anything
    // else gets SD BT.601.
    if (c.keepHdr) {
        c.primaries = c.sourcePrimaries;
        c.transfer = c.sourceTransfer;
        c.matrix = c.sourceMatrix;
        c.mastering = src.mastering;
        c.light = src.light;
    } else if (out.target != ttIgnore) {
        // The disc formats' standard pictures are BT.601.
        const bool ntsc = out.norm == ntNTSC;
        c.primaries = ntsc ? AVCOL_PRI_SMPTE170M : AVCOL_PRI_BT470BG;
        c.transfer = AVCOL_TRC_SMPTE170M;
        c.matrix = ntsc ? AVCOL_SPC_SMPTE170M : AVCOL_SPC_BT470BG;
    } else if (outputCarriesColours(out) ||
               isHdSize(width > 0 ? width : src.width, height > 0 ? height : src.height)) {
        c.primaries = AVCOL_PRI_BT709;
        c.transfer = AVCOL_TRC_BT709;
        c.matrix = AVCOL_SPC_BT709;
    } else {
        // A file that cannot say what it holds is read as BT.601 at SD sizes: so it is written.
        const bool pal625 = is625Lines(height > 0 ? height : src.height);
        c.primaries = pal625 ? AVCOL_PRI_BT470BG : AVCOL_PRI_SMPTE170M;
        c.transfer = AVCOL_TRC_SMPTE170M;
        c.matrix = pal625 ? AVCOL_SPC_BT470BG : AVCOL_SPC_SMPTE170M;
    }
    return c;
}

void applyColour(const ColourPlan& c, VideoEncoderSettings& s, QString* note) {
    // The 10-bit format is forced only for a kept HDR source. The note is written only when the
    // format actually changes, or when tone-mapping.
    if (c.keepHdr && s.format != AV_PIX_FMT_YUV420P10LE) {
        s.format = AV_PIX_FMT_YUV420P10LE;
        if (note)
            *note = QStringLiteral("HDR 画面保持 10 位");
    } else if (c.toneMap && note) {
        *note = QStringLiteral("HDR 画面转换为 SDR（BT.709）");
    }
    s.primaries = c.primaries;
    s.transfer = c.transfer;
    s.matrix = c.matrix;
    // The range follows the encoder's final format, so a yuvj420p encoder writes full range and
    // others write limited.
    s.range = isJpegFormat(s.format) ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    s.mastering = c.mastering;
    s.light = c.light;
    // Only libx265 with a kept HDR source goes on. Every other encoder gets the tags above and
    // nothing more.
    if (!c.keepHdr || std::strcmp(s.codec->name, "libx265") != 0)
        return;
    // x265 writes HDR's SEI messages from its own parameters only.
    QByteArrayList params;
    // master-display is written only when the metadata has both primaries and luminance.
    if (c.mastering && c.mastering->has_primaries && c.mastering->has_luminance)
        params << "master-display=" + x265MasterDisplay(*c.mastering);
    if (c.light)
        params << "max-cll=" + QByteArray::number(c.light->MaxCLL) + ',' +
                      QByteArray::number(c.light->MaxFALL);
    // hdr10=1 is set only for PQ, never for HLG.
    if (c.transfer == AVCOL_TRC_SMPTE2084)
        params << "hdr10=1";
    if (params.isEmpty())
        return;
    // The result looks like "master-display=G(...)...:max-cll=1000,400:hdr10=1". It is left
    // untouched when no parameter applies.
    s.x265Params = params.join(':');
}

void applyColour(const ColourPlan& c, VideoTarget& t) {
    const bool fullOut = isJpegFormat(t.format);
    const QByteArray outRange = fullOut ? "pc" : "tv";
    // With the Detected choice, only frames idet marks as interlaced are changed; progressive ones
    // pass through.
    switch (c.deinterlace) {
    case Deinterlace::None:
        break;
    case Deinterlace::Flagged:
        // One frame out for each frame in: the frame rate stays the source's.
        t.deinterlace = QByteArray("bwdif=mode=send_frame:parity=") +
                        (c.topFieldFirst ? "tff" : "bff") + ":deint=all";
        break;
    case Deinterlace::Detected:
        // idet marks the frames it finds combed; bwdif deinterlaces those only.
        t.deinterlace = "idet,bwdif=mode=send_frame:parity=auto:deint=interlaced";
        break;
    }
    // toneMapLutFilter can return an empty string. The zimg chain below then does the tone
    // mapping.
    const QByteArray lut = c.toneMap
                               ? toneMapLutFilter({c.sourceTransfer, c.sourcePrimaries, c.peakNits})
                               : QByteArray();
    if (!lut.isEmpty()) {
        // Scaled straight into planar RGB, through the table (light, primaries, roll-off,
        // gamut, BT.709's transfer), then into the output's matrix.
        const QByteArray in = scaleMatrixName(c.sourceMatrix);
        // The input matrix is left out when swscale has no name for it. The input range is always
        // given.
        t.scaleOptions = (in.isEmpty() ? QByteArray() : ":in_color_matrix=" + in) +
                         ":in_range=" + (c.sourceRange == AVCOL_RANGE_JPEG ? "pc" : "tv");
        t.afterScale = "format=gbrp16le," + lut +
                       ",scale=out_color_matrix=" + scaleMatrixName(c.matrix) +
                       ":out_range=" + outRange;
    } else if (c.toneMap) {
        // Without a table (no temporary folder): zimg's chain, which clips colours outside
        // BT.709 component by component. To linear light with reference white at 1, the
        // highlights rolled off to SDR's white, into BT.709's primaries, then BT.709's transfer
        // and matrix.
        t.afterScale = "zscale=tin=" + zimgTransfer(c.sourceTransfer) +
                       ":min=" + zimgMatrix(c.sourceMatrix) +
                       ":pin=" + zimgPrimaries(c.sourcePrimaries) +
                       ":rin=" + (c.sourceRange == AVCOL_RANGE_JPEG ? "pc" : "tv") +
                       ":t=linear:npl=" + number(kReferenceWhiteNits) +
                       ",format=gbrpf32le,zscale=p=" + zimgPrimaries(c.primaries) +
                       ",tonemap=tonemap=mobius:param=" + number(kToneMapKnee) +
                       ":desat=0:peak=" + number(c.peakNits / kReferenceWhiteNits) +
                       ",zscale=t=" + (c.transfer == AVCOL_TRC_BT709 ? "709" : "601") +
                       ":m=" + zimgMatrix(c.matrix) + ":r=" + outRange;
    } else if (!c.keepHdr) {
        // SDR source: an RGB source is converted into the output matrix. A YUV source is converted
        // only when both matrices are known and differ, e.g. bt601 to bt709. Otherwise no scale
        // options are set.
        const QByteArray in = scaleMatrixName(c.sourceMatrix);
        const QByteArray out = scaleMatrixName(c.matrix);
        const bool rgbIn = c.sourceMatrix == AVCOL_SPC_RGB;
        const bool fullIn = c.sourceRange == AVCOL_RANGE_JPEG;
        if (rgbIn)
            t.scaleOptions = ":out_color_matrix=" + out + ":out_range=" + outRange;
        else if (!in.isEmpty() && in != out)
            t.scaleOptions = ":in_color_matrix=" + in + ":out_color_matrix=" + out +
                             ":in_range=" + (fullIn ? "pc" : "tv") + ":out_range=" + outRange;
    }
    // setparams stamps every frame with the plan's colours and the output range, whichever branch
    // ran above.
    t.tags = QByteArray("setparams=color_primaries=") + av_color_primaries_name(c.primaries) +
             ":color_trc=" + av_color_transfer_name(c.transfer) +
             ":colorspace=" + av_color_space_name(c.matrix) + ":range=" + outRange;
}

// Worked example with peak 4.9261 (1000/203): a = -0.3459 and b = -0.1592. An input of 0.6 stays
// 0.6, an input of 2 becomes about 0.935, and the peak becomes 1.0.
double toneMapCurve(double in, double peak) {
    const double j = kToneMapKnee;
    if (peak <= 1.0)
        return std::min(in, 1.0);
    if (in <= j)
        return in;
    const double a = -j * j * (peak - 1.0) / (j * j - 2.0 * j + peak);
    // The max keeps the divisor above zero when the peak is barely above 1.
    const double b = (j * j - 2.0 * j * peak + peak) / std::max(peak - 1.0, 1e-6);
    return (b * b + 2.0 * b * j + j * j) / (b - a) * (in + a) / (in + b);
}

} // namespace engine
