#pragma once
// How a row's video and sound rates are chosen: the bit-rate presets (the default, as before), a
// target size or a fixed quality. A field of conversion::RowSettings; the list file keeps it by
// name (toJson/fromJson) and conversion::taskOptions hands it to the engine (applyRateSettings).
//
// A row keeps its target size and its quality level whichever mode it is in, so that switching
// modes back and forth brings the values back.

#include "ListTexts.h"

#include <QJsonObject>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace conversion {

struct TaskOptions;

enum class RateMode {
    Bitrate,    // "比特率": the six presets' rates
    TargetSize, // "目标大小": the whole file at most `targetBytes`
    Quality,    // "固定画质": the picture at a constant `quality`
};

// Quick choices of the target size, in the list's megabytes (ListTexts.h: the limits chat
// programs and mail set, as the file list counts sizes).
inline constexpr std::array<int, 6> kQuickTargetMegabytes{8, 10, 16, 25, 50, 100};
inline constexpr int64_t kMinTargetBytes = 10'000;             // about 0.01 MB
inline constexpr int64_t kMaxTargetBytes = 10'000'000'000'000; // 10 TB
inline constexpr int kBestQuality = 0, kWorstQuality = 51, kDefaultQuality = 23;

struct RateSettings {
    RateMode mode = RateMode::Bitrate;
    int64_t targetBytes = 8 * kBytesPerListMegabyte; // "8 MB" as the window counts
    int quality = kDefaultQuality; // libx264's rate-factor scale, 0 best to 51 worst

    friend bool operator==(const RateSettings&, const RateSettings&) = default;
};

// The mode's name in the window: "比特率", "目标大小", "固定画质".
QString rateModeName(RateMode mode);
// What the settings ask, short: "比特率", "目标 8MB", "画质 23" (sizes in the list's unit).
QString rateSummary(const RateSettings& settings);

// A size as the command line takes it: a number with a unit, decimal k, M, G (also kB, MB, GB)
// or binary KiB, MiB, GiB; "8M", "25MB", "700k", "1.5G", "100MiB". No unit means bytes.
// Nothing for anything else or a size outside kMinTargetBytes..kMaxTargetBytes.
std::optional<int64_t> parseTargetSize(const QString& text);

// The settings as the list file keeps them.
QJsonObject toJson(const RateSettings& settings);
// The settings a list file kept; a missing object gives the defaults, and so does a missing
// field. False, with the reason in *error, for fields of the wrong kind or out of range.
bool fromJson(const QJsonObject& object, RateSettings* settings, QString* error);

// What the settings ask of the engine, into the records of one task of format `formatCode`
// (whose audio bit-rate list gives the rates a target may take the sound to).
void applyRateSettings(const RateSettings& settings, int formatCode, TaskOptions& task);

} // namespace conversion
