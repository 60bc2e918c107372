/*
 * Formats microseconds as hours, minutes, seconds and milliseconds, truncating.
 */
#include "EngineTypes.h"

namespace engine {

QString timeCodeText(int64_t us) {
    if (us < 0)
        us = 0;
    // 3723004567 µs gives 3723004 ms, which reads 01:02:03.004.
    const int64_t ms = us / 1000;
    return QString::asprintf("%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                             static_cast<long long>(ms / 60000 % 60),
                             static_cast<long long>(ms / 1000 % 60),
                             static_cast<long long>(ms % 1000));
}

} // namespace engine
