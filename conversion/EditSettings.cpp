#include "EditSettings.h"

#include "TaskOptions.h"

namespace conversion {

QJsonObject toJson(const EditSettings&) {
    return {};
}

bool fromJson(const QJsonObject&, EditSettings* settings, QString*) {
    *settings = EditSettings{};
    return true;
}

void applyEditSettings(const EditSettings&, TaskOptions&) {}

} // namespace conversion
