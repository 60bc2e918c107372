#include "PreviewToneMap.h"

#include "ColourPlan.h"
#include "ToneMapLut.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// An SDR display's light in [0, 1] to its code value (BT.1886: gamma 2.4), as the conversion's
// table (ToneMapLut.h) writes it.
double bt1886InverseEotf(double l) {
    return std::pow(std::max(l, 0.0), 1 / 2.4);
}

} // namespace

PreviewToneMap::PreviewToneMap(AVColorTransferCharacteristic transfer, double peakNits)
    : transfer_(transfer), peak_(std::max(1.0, peakNits / kReferenceWhiteNits)),
      toLinear_(kInSteps), toSdr_(kOutSteps), gain_(kGainSteps) {
    for (int i = 0; i < kInSteps; ++i) {
        const double v = (i + 0.5) / kInSteps;
        const double light = hdrCodeToLight(v, transfer);
        toLinear_[static_cast<size_t>(i)] = static_cast<float>(light);
        brightest_ = std::max(brightest_, static_cast<float>(light));
    }
    for (int i = 0; i < kOutSteps; ++i) {
        const double l = double(i) / (kOutSteps - 1);
        toSdr_[static_cast<size_t>(i)] =
            static_cast<uint8_t>(std::lround(std::clamp(bt1886InverseEotf(l), 0.0, 1.0) * 255));
    }
    // The roll-off's gain from the knee up past the brightest light (BT.709's primaries lift
    // a saturated component above it).
    const double knee = kToneMapKnee, top = std::max(2.0 * brightest_, knee + 1);
    gainStep_ = static_cast<float>((top - knee) / (kGainSteps - 1));
    for (int i = 0; i < kGainSteps; ++i) {
        const double light = knee + i * double(gainStep_);
        gain_[static_cast<size_t>(i)] = static_cast<float>(toneMapCurve(light, peak_) / light);
    }
}

void PreviewToneMap::mapRow(const uint16_t* red, const uint16_t* green, const uint16_t* blue,
                            uint32_t* out, int width) const {
    const float knee = static_cast<float>(kToneMapKnee);
    const float top = kOutSteps - 1;
    const float perStep = 1 / gainStep_;
    const int lastGain = kGainSteps - 1;
    const float* toLinear = toLinear_.data();
    const uint8_t* toSdr = toSdr_.data();
    const float* gains = gain_.data();
    // Light into a step of the SDR table (below 0 and above 1 held at the ends).
    auto step = [top](float l) {
        return static_cast<int>(std::min(std::max(l, 0.0f), 1.0f) * top + 0.5f);
    };
    for (int x = 0; x < width; ++x) {
        const float r = toLinear[red[x] >> 4], g = toLinear[green[x] >> 4],
                    b = toLinear[blue[x] >> 4];
        // BT.2020's primaries to BT.709's, in linear light.
        const float r7 = 1.6605f * r - 0.5876f * g - 0.0728f * b;
        const float g7 = -0.1246f * r + 1.1329f * g - 0.0083f * b;
        const float b7 = -0.0182f * r - 0.1006f * g + 1.1187f * b;
        // The roll-off, on the brightest component: hues stay as they are.
        const float sig = std::max(r7, std::max(g7, b7));
        float gain = 1;
        if (sig > knee)
            gain = gains[std::min(static_cast<int>((sig - knee) * perStep + 0.5f), lastGain)];
        float r8 = r7 * gain, g8 = g7 * gain, b8 = b7 * gain;
        bringIntoGamut(r8, g8, b8);
        out[x] = 0xff000000u | uint32_t(toSdr[step(r8)]) << 16 | uint32_t(toSdr[step(g8)]) << 8 |
                 uint32_t(toSdr[step(b8)]);
    }
}

} // namespace engine
