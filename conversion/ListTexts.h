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

// The window's one megabyte, as the list shows sizes: 1 MB = 1,048,576 bytes. Targets typed in
// the window and every estimate count in it too. (The command line names its units: k, M, G
// in thousands, KiB, MiB, GiB in 1024s.)
inline constexpr int64_t kBytesPerListMegabyte = 1024 * 1024;

// Bytes in MB to hundredths (a tie goes to the even neighbour), shortest form, then "MB":
// 13,107,200 bytes read "12.5MB", 3,145,728 read "3MB".
QString sizeText(int64_t bytes);
// The same, rounded up to the hundredth: a smallest size named so that it works.
QString sizeTextAtLeast(int64_t bytes);

} // namespace conversion
