#pragma once
// HDR to SDR, one colour at a time, as both the conversion and the preview do it: the source's
// code values to display light with reference white at 1 (ITU-R BT.2408's 203 cd/m²), its
// primaries to BT.709's, the roll-off of the highlights on the brightest component (hues stay),
// colours outside BT.709 brought inside towards grey of their own luminance (hues stay, where
// clipping each component would turn them), and BT.709's display transfer. The conversion
// applies it through a 3D table (the lut3d filter) written once a process for each kind of
// source; the preview through its own tables.

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <QByteArray>

namespace engine {

// A code value in [0, 1] of a PQ or HLG picture to display light in reference whites.
double hdrCodeToLight(double code, AVColorTransferCharacteristic transfer);

// Linear BT.709 light that may lie outside BT.709's gamut (a component below 0) moved towards
// the grey of its own luminance until it lies inside: the luminance and the hue stay.
template <typename T> inline void bringIntoGamut(T& r, T& g, T& b) {
    const T lowest = r < g ? (r < b ? r : b) : (g < b ? g : b);
    if (lowest >= T(0))
        return;
    const T y = T(0.2126) * r + T(0.7152) * g + T(0.0722) * b;
    if (y <= T(0)) {
        r = g = b = T(0);
        return;
    }
    const T keep = y / (y - lowest); // of the colour's distance from grey
    r = y + (r - y) * keep;
    g = y + (g - y) * keep;
    b = y + (b - y) * keep;
}

struct HdrToSdrCurve {
    AVColorTransferCharacteristic transfer = AVCOL_TRC_ARIB_STD_B67; // of the source
    AVColorPrimaries primaries = AVCOL_PRI_BT2020;                   // of the source
    double peakNits = 1000;                                          // its brightest light
};

// One colour of the source (R'G'B' code values in [0, 1]) into SDR display light in [0, 1],
// BT.709 primaries, before the display transfer.
void hdrToSdrLight(const HdrToSdrCurve& curve, double rgb[3]);

// The lut3d filter that maps the source's R'G'B' (full range, as swscale gives them in planar
// 16-bit RGB) to SDR BT.709 R'G'B'; its table is a file of this process's own temporary folder,
// written on first use and kept until the process ends. Empty when it cannot be written.
QByteArray toneMapLutFilter(const HdrToSdrCurve& curve);

} // namespace engine
