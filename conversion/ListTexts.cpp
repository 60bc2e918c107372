/*
 * Formats durations and sizes for the file list. Seconds become hh:mm:ss, and microseconds are cut
 * to whole seconds first. Byte counts are scaled to hundredths of the list's megabyte, rounded to
 * nearest or upward, and printed without trailing zeros.
 */
#include "ListTexts.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace conversion {

QString SecToDate(int64_t seconds) {
    seconds = std::max<int64_t>(seconds, 0);
    // %.2lld pads each field to two digits, and hours are not taken modulo 24, so 90,000 s reads
    // 25:00:00.
    return QString::asprintf("%.2lld:%.2lld:%.2lld", static_cast<long long>(seconds / 3600),
                             static_cast<long long>(seconds / 60 % 60),
                             static_cast<long long>(seconds % 60));
}

QString durationText(int64_t microseconds) {
    if (microseconds <= 0)
        return QStringLiteral("N/A");
    // The division truncates: 1,999,999 µs reads 00:00:01.
    return SecToDate(microseconds / 1000000);
}

namespace {

QString hundredthsText(double rounded) {
    QString text = QString::number(rounded / 100.0, 'f', 2);
    // Zeros and then the dot are chopped only while a dot remains, so "12.50" becomes "12.5",
    // "3.00" becomes "3", and "300.00" stops at "300".
    while (text.contains(QLatin1Char('.')) &&
           (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    return text + QStringLiteral("MB");
}

double hundredthsOf(int64_t bytes) {
    return static_cast<double>(bytes) / static_cast<double>(kBytesPerListMegabyte) * 100.0;
}

} // namespace

QString sizeText(int64_t bytes) {
    // nearbyint follows the rounding mode, which is round-half-to-even unless changed
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(hundredthsOf(bytes));
    // The caller's rounding mode is put back, so the rest of the program keeps whatever it had
    // set.
    std::fesetround(saved);
    return hundredthsText(rounded);
}

QString sizeTextAtLeast(int64_t bytes) {
    // Rounding up keeps small sizes visible: 10,000 bytes is 0.954 hundredths, which rounds up to
    // 1 and reads "0.01MB".
    return hundredthsText(std::ceil(hundredthsOf(bytes)));
}

} // namespace conversion
