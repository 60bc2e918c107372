#pragma once
// HDR pictures (PQ or HLG, BT.2020) as SDR for the preview and snapshots, the way a conversion
// to an SDR format makes them (ColourPlan.h): light in reference whites, BT.2020 to BT.709,
// the same roll-off curve, BT.709's transfer. Tables do the transfers, so a picture costs a few
// multiplications a pixel, at the size it is shown.

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cstdint>
#include <vector>

namespace engine {

class PreviewToneMap {
public:
    // For pictures of this transfer (PQ or HLG) whose brightest light is `peakNits`.
    PreviewToneMap(AVColorTransferCharacteristic transfer, double peakNits = 1000);

    AVColorTransferCharacteristic transfer() const { return transfer_; }

    // One row: `width` pixels of 16-bit R'G'B' planes (BT.2020, HDR's transfer) into
    // 0xffRRGGBB.
    void mapRow(const uint16_t* red, const uint16_t* green, const uint16_t* blue, uint32_t* out,
                int width) const;

private:
    static constexpr int kInSteps = 4096;  // of a 16-bit code value
    static constexpr int kOutSteps = 4096; // of SDR's linear light from 0 to 1
    static constexpr int kGainSteps = 4096;

    AVColorTransferCharacteristic transfer_;
    double peak_;                 // in reference whites
    std::vector<float> toLinear_; // code value >> 4 -> display light in reference whites
    std::vector<uint8_t> toSdr_;  // linear light * (kOutSteps - 1) -> BT.709 code value
    std::vector<float> gain_;     // the roll-off's gain, from the knee in steps of gainStep_
    float gainStep_ = 1;
    float brightest_ = 0; // of toLinear_
};

} // namespace engine
