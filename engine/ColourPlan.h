#pragma once
// The colours of a task's picture, decided once with the rest of its plan: what the source
// holds (its tags, or what players read an untagged picture as), whether its fields are woven
// into frames, and what is written: BT.709 SDR (BT.601 on the discs), an HDR source tone-mapped
// to it, or an HDR source kept 10-bit where the encoder can carry it. The conversion, the
// quality samples and the filters they build all read it from here.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mastering_display_metadata.h>
}

#include <QByteArray>
#include <QString>

#include <optional>

namespace engine {

struct OutputPlan;
struct VideoEncoderSettings;
struct VideoTarget;

// What a source stream says of its colours and fields (its codec parameters and side data).
struct SourceColour {
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    AVFieldOrder fieldOrder = AV_FIELD_UNKNOWN;
    int width = 0, height = 0; // as stored
    std::optional<AVMasteringDisplayMetadata> mastering;
    std::optional<AVContentLightMetadata> light;
};

SourceColour sourceColourOf(const AVStream* stream);

// PQ or HLG: the transfers of HDR video.
bool isHdrTransfer(AVColorTransferCharacteristic transfer);
// "HDR (HLG)", "HDR (PQ)"; empty for any other transfer.
QString hdrName(AVColorTransferCharacteristic transfer);

// How interlaced fields become frames.
enum class Deinterlace {
    None,     // progressive (flagged so, or not of a broadcast size)
    Flagged,  // the stream says its fields are interlaced: every frame is deinterlaced
    Detected, // the stream says nothing at a broadcast size: frames found combed are deinterlaced
};

struct ColourPlan {
    // The source as it is read: its tags, or what players take an untagged picture for.
    AVColorPrimaries sourcePrimaries = AVCOL_PRI_BT709;
    AVColorTransferCharacteristic sourceTransfer = AVCOL_TRC_BT709;
    AVColorSpace sourceMatrix = AVCOL_SPC_BT709;
    AVColorRange sourceRange = AVCOL_RANGE_MPEG;
    bool hdr = false;       // the source is PQ or HLG
    bool toneMap = false;   // ... and becomes SDR
    bool keepHdr = false;   // ... and stays HDR, 10-bit
    double peakNits = 1000; // the brightest the source holds, for the tone mapper

    Deinterlace deinterlace = Deinterlace::None;
    bool topFieldFirst = true; // Flagged: which field comes first

    // What is written (the range follows the encoder's pixel format: full for the JPEG ones).
    AVColorPrimaries primaries = AVCOL_PRI_BT709;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_BT709;
    AVColorSpace matrix = AVCOL_SPC_BT709;
    std::optional<AVMasteringDisplayMetadata> mastering; // kept with an HDR source
    std::optional<AVContentLightMetadata> light;
};

// The colours of converting `source` into `output` at `width` x `height` (0: the source's).
// `toSdr`: an HDR source becomes SDR even where the output's encoder could keep it HDR.
ColourPlan planColour(const SourceColour& source, const OutputPlan& output, bool toSdr, int width,
                      int height);

// Whether a player learns the output's colours from the file: its container (MP4, MOV, MKV,
// WebM) or its video stream (H.264, HEVC, AV1, VP9, MPEG-2) holds them. Elsewhere players read
// the picture by its size, and it is written so.
bool outputCarriesColours(const OutputPlan& output);

// Encoder settings as the colour plan wants them: 10-bit for an HDR source kept HDR (where the
// encoder takes it), every tag, and the mastering display in the encoder's own parameters
// where the encoder writes it from there. Notes go to the log.
void applyColour(const ColourPlan& colour, VideoEncoderSettings& settings, QString* note);
// The filters of the colour plan in a video target built for `settings` (the format decided).
void applyColour(const ColourPlan& colour, VideoTarget& target);

// Reference white of HDR video (ITU-R BT.2408): what SDR's white becomes.
constexpr double kReferenceWhiteNits = 203.0;
// Where the tone mapper's curve leaves the straight line (in reference whites): what lies below
// keeps its light as it is.
constexpr double kToneMapKnee = 0.6;

// The tone mapper's curve on linear light in reference whites (mobius: straight up to the knee,
// then rolling off to reach 1 at `peak`). The same curve as the conversion's tonemap filter.
double toneMapCurve(double light, double peak);

} // namespace engine
