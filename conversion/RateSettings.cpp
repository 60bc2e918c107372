#include "RateSettings.h"

#include "TaskOptions.h"

namespace conversion {

QJsonObject toJson(const RateSettings&) {
    return {};
}

bool fromJson(const QJsonObject&, RateSettings* settings, QString*) {
    *settings = RateSettings{};
    return true;
}

void applyRateSettings(const RateSettings&, TaskOptions&) {}

} // namespace conversion
