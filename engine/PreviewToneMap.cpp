#include "PreviewToneMap.h"

#include "ColourPlan.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// SMPTE ST 2084: a code value in [0, 1] to cd/m².
double pqToNits(double v) {
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double p = std::pow(std::max(v, 0.0), 1 / m2);
    return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

// ARIB STD-B67 (HLG): a code value in [0, 1] to scene light in [0, 1].
double hlgToScene(double v) {
    constexpr double a = 0.17883277, b = 1 - 4 * a;
    const double c = 0.5 - a * std::log(4 * a);
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.5 ? v * v / 3 : (std::exp((v - c) / a) + b) / 12;
}

// BT.709's transfer: linear light in [0, 1] to a code value in [0, 1].
double bt709Oetf(double l) {
    return l < 0.018 ? 4.5 * l : 1.099 * std::pow(l, 0.45) - 0.099;
}

constexpr double kHlgDisplayNits = 1000; // HLG's reference display
constexpr double kHlgGamma = 1.2;        // its system gamma

} // namespace

PreviewToneMap::PreviewToneMap(AVColorTransferCharacteristic transfer, double peakNits)
    : transfer_(transfer), peak_(std::max(1.0, peakNits / kReferenceWhiteNits)),
      toLinear_(kInSteps), toSdr_(kOutSteps) {
    for (int i = 0; i < kInSteps; ++i) {
        const double v = (i + 0.5) / kInSteps;
        toLinear_[static_cast<size_t>(i)] = static_cast<float>(
            transfer == AVCOL_TRC_ARIB_STD_B67 ? hlgToScene(v) : pqToNits(v) / kReferenceWhiteNits);
    }
    for (int i = 0; i < kOutSteps; ++i) {
        const double l = double(i) / (kOutSteps - 1);
        toSdr_[static_cast<size_t>(i)] =
            static_cast<uint8_t>(std::lround(std::clamp(bt709Oetf(l), 0.0, 1.0) * 255));
    }
}

void PreviewToneMap::mapRow(const uint16_t* in, uint32_t* out, int width) const {
    const bool hlg = transfer_ == AVCOL_TRC_ARIB_STD_B67;
    const float hlgScale = static_cast<float>(kHlgDisplayNits / kReferenceWhiteNits);
    const float knee = static_cast<float>(kToneMapKnee);
    const float top = kOutSteps - 1;
    auto sdr = [&](float l) {
        return toSdr_[static_cast<size_t>(std::clamp(l, 0.0f, 1.0f) * top + 0.5f)];
    };
    for (int x = 0; x < width; ++x, in += 3) {
        float r = toLinear_[in[0] >> 4], g = toLinear_[in[1] >> 4], b = toLinear_[in[2] >> 4];
        if (hlg) {
            // HLG's display light: the scene's, raised by the system gamma on its luminance.
            const float ys = 0.2627f * r + 0.6780f * g + 0.0593f * b;
            const float gain =
                hlgScale * (ys > 0 ? std::pow(ys, static_cast<float>(kHlgGamma - 1)) : 0.0f);
            r *= gain;
            g *= gain;
            b *= gain;
        }
        // BT.2020's primaries to BT.709's, in linear light.
        const float r7 = 1.6605f * r - 0.5876f * g - 0.0728f * b;
        const float g7 = -0.1246f * r + 1.1329f * g - 0.0083f * b;
        const float b7 = -0.0182f * r - 0.1006f * g + 1.1187f * b;
        // The roll-off, on the brightest component: hues stay as they are.
        const float sig = std::max({r7, g7, b7});
        float gain = 1;
        if (sig > knee)
            gain = static_cast<float>(toneMapCurve(sig, peak_) / sig);
        out[x] = 0xff000000u | uint32_t(sdr(r7 * gain)) << 16 | uint32_t(sdr(g7 * gain)) << 8 |
                 uint32_t(sdr(b7 * gain));
    }
}

} // namespace engine
