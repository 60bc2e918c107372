#pragma once
// FFmpeg's MPEG-family encoders (mpeg1video, mpeg2video, mpeg4, msmpeg4, wmv1/2, h263, flv,
// rv10/20) plan their second pass when they open: from the first pass's statistics they search
// for the rate factor that spends the bit rate over the whole clip. When none can (the rate is
// below what their coarsest quantisers still need, or the search ends more than 1 % away from
// it), the encoder fails to open, and FFmpeg 5.1 frees its rate equation twice on the way out:
// the heap is damaged and the program ends sooner or later, in whatever thread touches it next.
//
// So the same search runs here first, on the same statistics and the same settings, and a rate
// it would refuse never reaches the encoder. The search follows FFmpeg's step by step (the rate
// equation "tex^qComp", the limits on how far the quantiser moves from one picture to the next,
// the blur, the quantiser range of each picture type, the buffer), because a simpler floor
// misses by far: after a picture with almost nothing to code (a black frame, a fade) the next
// pictures' quantisers may only climb three steps each, and cost many times what the coarsest
// quantiser would.

#include "AvPtr.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace engine {

// What the search reads from the encoder's settings; defaults as FFmpeg 5.1's.
struct MpegRateSettings {
    double fps = 25;     // pictures a second, as the encoder counts them
    int maxBFrames = 0;  // the encoder adds as many skipped pictures to the statistics' count
    int macroblocks = 0; // a picture's, for those skipped pictures' size
    bool mpeg4 = false;  // MPEG-4 pads at least four bytes when its buffer overflows
    double qcompress = 0.5, qblur = 0.5;
    double iQuantFactor = -0.8, iQuantOffset = 0.0, bQuantFactor = 1.25, bQuantOffset = 1.25;
    int maxQDiff = 3;
    int lmin = 2 * 118, lmax = 31 * 118; // quantiser range in lambda units (118 a step)
    double qsquish = 0, qmodAmp = 0, bufferAggressivity = 1.0;
    int qmodFreq = 0;
    int bufferSize = 0; // bits; 0: no buffer model
    int64_t minRate = 0, maxRate = 0;
    double minVbvOverflowUse = 3.0, maxAvailableVbvUse = 0.0;
};

// The settings of an encoder context about to open with `options` (its private options may be
// set in either; the dictionary wins, as it does when the encoder opens).
MpegRateSettings mpegRateSettingsOf(const AVCodecContext* ctx, const AVDictionary* options);

// Whether `codec` plans its second pass this way (FFmpeg's own MPEG-family encoders).
bool plansMpegSecondPass(const AVCodec* codec);

class MpegSecondPass {
public:
    // Nothing when the statistics are not of this kind or are damaged (the encoder would stop
    // the program on some of those too).
    static std::optional<MpegSecondPass> read(const QByteArray& statistics,
                                              const MpegRateSettings& settings);

    // Whether the encoder opens for a second pass at `bitRate` bits a second.
    bool opensAt(int64_t bitRate) const;
    // The least bit rate at which it opens, to within half a percent above.
    int64_t leastBitRate() const;

private:
    struct Picture {
        int type = 2; // 1 I, 2 P, 3 B (FFmpeg's numbering), up to 4
        float qscale = 2 * 118;
        int texBits = 0;     // texture bits, those that shrink as the quantiser grows
        int64_t fixed = 0;   // motion and other bits, whatever the quantiser
        double equation = 0; // the rate equation's value, tex^qComp
        // Bits at quantiser q are cost / q (q in lambda units), and the other way round.
        double cost() const { return qscale * double(texBits + 1); }
    };

    void quantiserRange(int type, int* lo, int* hi) const; // lambda units
    double expectedAfterSearch(uint64_t available, int* tooBig, int* steps) const;

    MpegRateSettings s_;
    std::vector<Picture> pictures_;
    uint64_t fixedBits_ = 0;
};

} // namespace engine
