#pragma once
// The texts of durations, sizes and times that the file list and the command-line converter
// both show.

#include <QString>

#include <cstdint>

namespace conversion {

// Whole seconds as "hh:mm:ss". Hours are whole: a day or more reads 24 hours and more (169,022 s
// read 46:57:02), never a time of day. Negative seconds read as zero.
QString SecToDate(int64_t seconds);

// The "视频时间" text of a duration in microseconds: "N/A" unless positive.
QString durationText(int64_t microseconds);

// Bytes in MB to hundredths (a tie goes to the even neighbour), shortest form, then "MB":
// 13,107,200 bytes read "12.5MB", 3,145,728 read "3MB".
QString sizeText(int64_t bytes);

} // namespace conversion
