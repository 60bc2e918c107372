/*
 * Converts rate settings between the window's words, the command line's size text, the list file's
 * JSON and the engine's records. One table, kModeNames, gives the JSON mode names for both writing
 * and reading, so the two stay in step. fromJson fills a default RateSettings field by field and
 * writes *settings only once every present field has passed, so a failed read leaves the caller's
 * value untouched. applyRateSettings leaves the task alone in bitrate mode; otherwise it sets the
 * engine's rate mode with the target size or the quality.
 */
#include "RateSettings.h"

#include "TaskOptions.h"

#include "Analysis.h"
#include "PresetChoice.h"
#include "Presets.h"

#include <QRegularExpression>

#include <cmath>

namespace conversion {
namespace {

const QString kModeKey = QStringLiteral("mode");
const QString kTargetKey = QStringLiteral("targetBytes");
const QString kQualityKey = QStringLiteral("quality");

struct ModeName {
    RateMode mode;
    const char* json;
};
constexpr ModeName kModeNames[] = {
    {RateMode::Bitrate, "bitrate"},
    {RateMode::TargetSize, "size"},
    {RateMode::Quality, "quality"},
};

} // namespace

QString rateModeName(RateMode mode) {
    switch (mode) {
    case RateMode::Bitrate:
        return QStringLiteral("比特率");
    case RateMode::TargetSize:
        return QStringLiteral("目标大小");
    case RateMode::Quality:
        return QStringLiteral("固定画质");
    }
    // This is reached only for a value outside the enum, and the caller then gets an empty text.
    return {};
}

QString rateSummary(const RateSettings& s) {
    switch (s.mode) {
    case RateMode::Bitrate:
        return rateModeName(s.mode);
    case RateMode::TargetSize:
        return QStringLiteral("目标 ") + sizeText(s.targetBytes);
    case RateMode::Quality:
        return QStringLiteral("画质 %1").arg(s.quality);
    }
    return {};
}

std::optional<int64_t> parseTargetSize(const QString& text) {
    static const QRegularExpression size(
        QStringLiteral(R"(^\s*(\d+(?:\.\d+)?|\.\d+)\s*([kKmMgGtT]?)(i?)([bB]?)\s*$)"));
    const auto m = size.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString unit = m.captured(2).toUpper();
    const bool binary = !m.captured(3).isEmpty();
    if (binary && unit.isEmpty()) // "iB" alone
        return std::nullopt;
    bool ok = false;
    const double number = m.captured(1).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // An i makes the unit binary: "100MiB" is 100 × 1024² = 104,857,600 bytes, while "8M" is
    // 8,000,000.
    const double base = binary ? 1024.0 : 1000.0;
    int power = 0;
    if (unit == QLatin1String("K"))
        power = 1;
    else if (unit == QLatin1String("M"))
        power = 2;
    else if (unit == QLatin1String("G"))
        power = 3;
    else if (unit == QLatin1String("T"))
        power = 4;
    // floor drops any fraction of a byte: "10.0005k" gives 10,000.5, which becomes 10,000.
    const double bytes = std::floor(number * std::pow(base, power));
    // Writing the lower test as a negation refuses a NaN as well, and a digit string long enough
    // to reach infinity fails the upper bound.
    if (!(bytes >= double(kMinTargetBytes)) || bytes > double(kMaxTargetBytes))
        return std::nullopt;
    return static_cast<int64_t>(bytes);
}

QJsonObject toJson(const RateSettings& s) {
    QString mode;
    // A mode absent from the table would leave the name empty, which fromJson refuses when
    // reading.
    for (const ModeName& m : kModeNames) {
        if (m.mode == s.mode)
            mode = QString::fromLatin1(m.json);
    }
    return {{kModeKey, mode},
            {kTargetKey, static_cast<qint64>(s.targetBytes)},
            {kQualityKey, s.quality}};
}

bool fromJson(const QJsonObject& o, RateSettings* settings, QString* error) {
    RateSettings s;
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Each field is optional, and a missing one keeps its default in s.
    if (o.contains(kModeKey)) {
        const QJsonValue v = o.value(kModeKey);
        bool known = false;
        for (const ModeName& m : kModeNames) {
            if (v.isString() && v.toString() == QLatin1String(m.json)) {
                s.mode = m.mode;
                known = true;
            }
        }
        if (!known)
            return fail(QStringLiteral("\"mode\" is not bitrate, size or quality"));
    }
    if (o.contains(kTargetKey)) {
        const QJsonValue v = o.value(kTargetKey);
        // JSON numbers are doubles: whole numbers up to 2^53 survive the trip, and 10 TB is far
        // below that.
        if (!v.isDouble() || v.toDouble() != std::floor(v.toDouble()) ||
            v.toDouble() < double(kMinTargetBytes) || v.toDouble() > double(kMaxTargetBytes))
            return fail(QStringLiteral("\"targetBytes\" is not a size from 10000 to 10^13 bytes"));
        s.targetBytes = static_cast<int64_t>(v.toDouble());
    }
    if (o.contains(kQualityKey)) {
        const QJsonValue v = o.value(kQualityKey);
        // The same checks as for the target apply: a JSON number, whole, from 0 to 51, so 23.5 and
        // "23" are both refused.
        if (!v.isDouble() || v.toDouble() != std::floor(v.toDouble()) ||
            v.toDouble() < kBestQuality || v.toDouble() > kWorstQuality)
            return fail(QStringLiteral("\"quality\" is not a whole number from 0 to 51"));
        s.quality = v.toInt();
    }
    *settings = s;
    return true;
}

void applyRateSettings(const RateSettings& s, int formatCode, TaskOptions& task) {
    engine::TOutputOptions& o = task.output;
    switch (s.mode) {
    case RateMode::Bitrate:
        // Bitrate mode changes nothing, so the task keeps the rates its presets gave it.
        return;
    case RateMode::TargetSize:
        o.RateMode = engine::rmTargetSize;
        o.TargetSize = s.targetBytes;
        // The sound rates are rebuilt from the format's audio bit-rate presets, and entries that
        // kbpsToBitsPerSecond cannot read are skipped.
        o.AudioBitrates.clear();
        for (const QString& entry :
             catalogue::presetEntries(formatCode, catalogue::PresetKind::AudioBitrate)) {
            if (const auto bits = catalogue::kbpsToBitsPerSecond(entry))
                o.AudioBitrates.append(*bits);
        }
        return;
    case RateMode::Quality:
        o.RateMode = engine::rmQuality;
        o.Quality = s.quality;
        return;
    }
}

} // namespace conversion
