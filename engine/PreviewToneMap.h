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

    // One row: `width` pixels of 16-bit R'G'B' (BT.2020, HDR's transfer) into 0xffRRGGBB.
    void mapRow(const uint16_t* rgb48, uint32_t* out, int width) const;

private:
    static constexpr int kInSteps = 4096;  // of a 16-bit code value
    static constexpr int kOutSteps = 4096; // of SDR's linear light from 0 to 1

    AVColorTransferCharacteristic transfer_;
    double peak_;                 // in reference whites
    std::vector<float> toLinear_; // code value >> 4 -> light (reference whites; HLG: scene light)
    std::vector<uint8_t> toSdr_;  // linear light * (kOutSteps - 1) -> BT.709 code value
};

} // namespace engine
