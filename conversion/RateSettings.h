#pragma once
// How a row's video and sound rates are chosen: the bit-rate presets (the default, as before), a
// target size or a fixed quality. A field of conversion::RowSettings; the list file keeps it by
// name (toJson/fromJson) and conversion::taskOptions hands it to the engine (applyRateSettings).

#include <QJsonObject>
#include <QString>

namespace conversion {

struct TaskOptions;

struct RateSettings {
    friend bool operator==(const RateSettings&, const RateSettings&) = default;
};

// The settings as the list file keeps them.
QJsonObject toJson(const RateSettings& settings);
// The settings a list file kept; a missing object gives the defaults. False, with the reason in
// *error, for fields of the wrong kind or out of range.
bool fromJson(const QJsonObject& object, RateSettings* settings, QString* error);

// What the settings ask of the engine, into the records of one task.
void applyRateSettings(const RateSettings& settings, TaskOptions& task);

} // namespace conversion
