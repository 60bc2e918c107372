/*
 * Parses a clip time, written as plain seconds or with colons, into microseconds. One anchored
 * pattern is matched against the trimmed text, followed by range checks on the clock fields.
 */
#include "TimeCode.h"

#include <QRegularExpression>

namespace conversion {

std::optional<int64_t> parseTimeCode(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral(R"(^(?:(?:(\d{1,6}):)?(\d{1,2}):)?(\d{1,9})(?:\.(\d{1,3}))?$)"));
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // capturedLength tells an absent group from one that holds 0. "1:5" passes as 65 s, while
    // "1:75" and "1:005" fail.
    const bool hasHours = m.capturedLength(1) > 0;
    const bool hasMinutes = m.capturedLength(2) > 0;
    const int64_t hours = hasHours ? m.captured(1).toLongLong() : 0;
    const int64_t minutes = hasMinutes ? m.captured(2).toLongLong() : 0;
    const int64_t seconds = m.captured(3).toLongLong();
    // After a colon the minutes and seconds are clock digits.
    if ((hasHours && minutes >= 60) || (hasMinutes && (seconds >= 60 || m.capturedLength(3) > 2)))
        return std::nullopt;
    QString fraction = m.captured(4);
    const int64_t millis = fraction.isEmpty() ? 0 : fraction.leftJustified(3, u'0').toLongLong();
    // "1:02:03.25" pads its fraction to 250 ms: ((1*60+2)*60+3)*1'000'000 + 250*1000 =
    // 3,723,250,000 µs. Six-digit hours still fit in int64.
    return ((hours * 60 + minutes) * 60 + seconds) * 1'000'000 + millis * 1000;
}

} // namespace conversion
