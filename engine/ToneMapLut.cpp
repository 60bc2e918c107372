/*
 * Maps HDR colours to SDR one at a time and bakes that mapping into a .cube table for FFmpeg's
 * lut3d filter. Code values are decoded with PQ or HLG into reference whites, moved to BT.709
 * primaries through XYZ matrices built from chromaticities, rolled off and brought into gamut.
 * Tables sit in one process-wide temporary folder, cached by transfer, primaries and peak under a
 * mutex, and are written on first use.
 */
#include "ToneMapLut.h"

#include "ColourPlan.h"
#include "EditFilters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace engine {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// SMPTE ST 2084: a code value in [0, 1] to cd/m².
double pqToNits(double v) {
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    // Both clamps keep pow off negative bases; code 0 gives 0 nits and code 1 gives 10000, since 1
    // - c1 equals c2 - c3.
    const double p = std::pow(std::max(v, 0.0), 1 / m2);
    return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

// ARIB STD-B67 (HLG): a code value in [0, 1] to scene light in [0, 1].
double hlgToScene(double v) {
    constexpr double a = 0.17883277, b = 1 - 4 * a;
    const double c = 0.5 - a * std::log(4 * a);
    v = std::clamp(v, 0.0, 1.0);
    // The two pieces meet at 0.5: 0.25/3 = 1/12 below, and above exp(ln 4a) + b = 1, over 12; code
    // 1 gives about 1.
    return v <= 0.5 ? v * v / 3 : (std::exp((v - c) / a) + b) / 12;
}

constexpr double kHlgDisplayNits = 1000; // HLG's reference display
constexpr double kHlgGamma = 1.2;        // its system gamma, on each component

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                m[i][j] += a[i][k] * b[k][j];
    return m;
}

Matrix inverse(const Matrix& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix r{};
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

// Linear RGB of these primaries (D65 white) to CIE XYZ.
Matrix toXyz(AVColorPrimaries p) {
    // x, y of red, green and blue.
    double xy[3][2];
    switch (p) {
    case AVCOL_PRI_BT709:
        xy[0][0] = 0.640, xy[0][1] = 0.330, xy[1][0] = 0.300, xy[1][1] = 0.600;
        xy[2][0] = 0.150, xy[2][1] = 0.060;
        break;
    case AVCOL_PRI_SMPTE432: // Display P3
        xy[0][0] = 0.680, xy[0][1] = 0.320, xy[1][0] = 0.265, xy[1][1] = 0.690;
        xy[2][0] = 0.150, xy[2][1] = 0.060;
        break;
    default: // BT.2020, which HDR video uses
        xy[0][0] = 0.708, xy[0][1] = 0.292, xy[1][0] = 0.170, xy[1][1] = 0.797;
        xy[2][0] = 0.131, xy[2][1] = 0.046;
        break;
    }
    constexpr double wx = 0.3127, wy = 0.3290;
    Matrix m{};
    for (int c = 0; c < 3; ++c) {
        // Each column is one primary's XYZ scaled to Y = 1: X = x/y, Z = (1 - x - y)/y.
        m[0][c] = xy[c][0] / xy[c][1];
        m[1][c] = 1;
        m[2][c] = (1 - xy[c][0] - xy[c][1]) / xy[c][1];
    }
    // Each primary's share of the white.
    const Matrix inv = inverse(m);
    const double white[3] = {wx / wy, 1, (1 - wx - wy) / wy};
    for (int c = 0; c < 3; ++c) {
        // Solving m·s = white gives each column's scale, so that RGB (1, 1, 1) lands on D65 white.
        const double s = inv[c][0] * white[0] + inv[c][1] * white[1] + inv[c][2] * white[2];
        for (int r = 0; r < 3; ++r)
            m[r][c] *= s;
    }
    return m;
}

Matrix toBt709(AVColorPrimaries from) {
    // Source RGB to XYZ, then XYZ back to BT.709 RGB; a BT.709 source gives the identity.
    return multiply(inverse(toXyz(AVCOL_PRI_BT709)), toXyz(from));
}

constexpr int kLutSize = 33; // points a side: the usual size of a grading table

// Written tables by what they hold; the folder goes when the process ends.
struct LutFiles {
    std::mutex lock;
    std::unique_ptr<QTemporaryDir> dir;
    std::map<QByteArray, QString> written;
};

LutFiles& lutFiles() {
    // A function-local static: built on first use, and its QTemporaryDir removes the folder when
    // it is destroyed at exit.
    static LutFiles files;
    return files;
}

} // namespace

double hdrCodeToLight(double code, AVColorTransferCharacteristic transfer) {
    if (transfer == AVCOL_TRC_ARIB_STD_B67)
        return kHlgDisplayNits * std::pow(hlgToScene(code), kHlgGamma) / kReferenceWhiteNits;
    return pqToNits(code) / kReferenceWhiteNits;
}

void hdrToSdrLight(const HdrToSdrCurve& curve, double rgb[3]) {
    static const Matrix bt2020 = toBt709(AVCOL_PRI_BT2020);
    // Unspecified primaries are taken as BT.2020, whose matrix is built once.
    const Matrix m = curve.primaries == AVCOL_PRI_BT2020 || curve.primaries == AVCOL_PRI_UNSPECIFIED
                         ? bt2020
                         : toBt709(curve.primaries);
    double light[3];
    for (int i = 0; i < 3; ++i)
        light[i] = hdrCodeToLight(rgb[i], curve.transfer);
    double out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = m[i][0] * light[0] + m[i][1] * light[1] + m[i][2] * light[2];
    // The roll-off on the brightest component, the same gain on all three.
    const double peak = std::max(1.0, curve.peakNits / kReferenceWhiteNits);
    const double brightest = std::max({out[0], out[1], out[2]});
    if (brightest > kToneMapKnee) {
        // One gain for all three keeps their ratios, so the hue stays; colours at or below the
        // knee pass unchanged.
        const double gain = toneMapCurve(brightest, peak) / brightest;
        for (double& v : out)
            v *= gain;
    }
    // Gamut comes back before the clamp, so the clamp cuts only what still lies above 1.
    bringIntoGamut(out[0], out[1], out[2]);
    for (int i = 0; i < 3; ++i)
        rgb[i] = std::clamp(out[i], 0.0, 1.0);
}

QByteArray toneMapLutFilter(const HdrToSdrCurve& curve) {
    const QByteArray key = QByteArray::number(int(curve.transfer)) + '-' +
                           QByteArray::number(int(curve.primaries)) + '-' +
                           QByteArray::number(std::lround(curve.peakNits));
    LutFiles& files = lutFiles();
    // Held through the whole write, so concurrent callers with the same key wait and then reuse
    // the file.
    const std::lock_guard<std::mutex> hold(files.lock);
    QString path = files.written.count(key) ? files.written[key] : QString();
    if (path.isEmpty()) {
        // The folder is made once; if it could not be, this and every later call returns empty.
        if (!files.dir) {
            files.dir = std::make_unique<QTemporaryDir>(
                QDir(QDir::tempPath()).filePath(QStringLiteral("chenfan-tonemap-XXXXXX")));
        }
        if (!files.dir->isValid())
            return {};
        path = files.dir->filePath(QString::fromLatin1("sdr-" + key + ".cube"));
        // The .cube layout: red changes fastest, then green, then blue.
        QByteArray text = "LUT_3D_SIZE " + QByteArray::number(kLutSize) + '\n';
        // About 28 bytes a line: three six-decimal values, two spaces and a newline.
        text.reserve(kLutSize * kLutSize * kLutSize * 28);
        char line[64];
        for (int b = 0; b < kLutSize; ++b) {
            for (int g = 0; g < kLutSize; ++g) {
                for (int r = 0; r < kLutSize; ++r) {
                    // Grid index i maps to i/32, so index 16 is code 0.5.
                    double rgb[3] = {double(r) / (kLutSize - 1), double(g) / (kLutSize - 1),
                                     double(b) / (kLutSize - 1)};
                    hdrToSdrLight(curve, rgb);
                    // BT.709's display transfer (BT.1886's gamma 2.4, inverted).
                    std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", std::pow(rgb[0], 1 / 2.4),
                                  std::pow(rgb[1], 1 / 2.4), std::pow(rgb[2], 1 / 2.4));
                    text += line;
                }
            }
        }
        QFile f(path);
        // On failure nothing is recorded, so a later call writes the file again.
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.flush())
            return {};
        files.written[key] = path;
    }
    return "lut3d=file=" + filterArgument(path) + ":interp=tetrahedral";
}

} // namespace engine
