#pragma once
// How a row is shaped before it converts: trimmed, cropped, turned, its sound track and subtitles.
// Every field's default leaves the row as it is: a row nobody edits converts exactly as before. A
// field of conversion::RowSettings; the list file keeps it by name (toJson/fromJson) and
// conversion::taskOptions hands it to the engine (applyEditSettings).

#include <QJsonObject>
#include <QString>

namespace conversion {

struct TaskOptions;

struct EditSettings {
    friend bool operator==(const EditSettings&, const EditSettings&) = default;
};

// The settings as the list file keeps them.
QJsonObject toJson(const EditSettings& settings);
// The settings a list file kept; a missing object gives the defaults. False, with the reason in
// *error, for fields of the wrong kind or out of range.
bool fromJson(const QJsonObject& object, EditSettings* settings, QString* error);

// What the settings ask of the engine, into the records of one task.
void applyEditSettings(const EditSettings& settings, TaskOptions& task);

} // namespace conversion
