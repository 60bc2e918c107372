/*
 * Turns the texts shown in the six preset drop-downs into profile fields, and encodes chosen list
 * positions and format places for storage and display. Bit-rate texts go through
 * kbpsToBitsPerSecond, which reads the decimal text digit by digit into whole bits per second.
 * Word entries meaning keep-source or no-video clear the matching string field. applyPresetTexts
 * feeds each kind to applyPresetText, and positionsOfFormat turns a format code back into list
 * positions.
 */
#include "PresetChoice.h"

#include "Formats.h"

#include <limits>

namespace catalogue {
namespace {

// Empty counts as not digits, so "kbps", ".5" and "5." are all rejected by the caller. Signs,
// inner spaces and non-ASCII digits fail too.
bool allAsciiDigits(QStringView s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The word entries that mean "keep what the source has" or "no video".
bool isKeepOrNone(PresetKind kind, const QString& t) {
    switch (kind) {
    case PresetKind::FrameSize:
        return t == QStringLiteral("保持原分辨率") || t == QStringLiteral("该格式无视频");
    case PresetKind::FrameRate:
        return t == QStringLiteral("保持原帧速率") || t == QStringLiteral("无视频");
    case PresetKind::Aspect:
        return t == QStringLiteral("保持原视频模式") || t == QStringLiteral("无视频");
    default:
        return false;
    }
}

QString aspectOf(const QString& t) {
    if (t == QStringLiteral("普通视频4:3模式"))
        return QStringLiteral("4:3");
    if (t == QStringLiteral("宽屏视频16:9模式"))
        return QStringLiteral("16:9");
    if (t == QStringLiteral("宽屏视频37:20模式"))
        return QStringLiteral("37:20");
    if (t == QStringLiteral("宽屏视频47:20模式"))
        return QStringLiteral("47:20");
    // Any other text yields an empty string, which applyPresetText stores just as it does for the
    // keep entry.
    return {};
}

// Storage order of "视频选项".
constexpr PresetKind kStoredOrder[] = {PresetKind::FrameSize,    PresetKind::VideoBitrate,
                                       PresetKind::AudioBitrate, PresetKind::Aspect,
                                       PresetKind::FrameRate,    PresetKind::SampleRate};

// Nine or less gets a leading "0"; so -1 becomes "0-1", as the window has always written it.
QString twoDigits(int position) {
    return position <= 9 ? QStringLiteral("0") + QString::number(position)
                         : QString::number(position);
}

} // namespace

std::optional<int32_t> kbpsToBitsPerSecond(const QString& text) {
    const qsizetype at = text.indexOf(QStringLiteral("kbps"));
    // The number is everything before "kbps", trimmed. Text without "kbps" is read whole, so "128"
    // gives 128000.
    const QString number = (at < 0 ? text : text.left(at)).trimmed();
    const qsizetype dot = number.indexOf(u'.');
    const QStringView whole = dot < 0 ? QStringView(number) : QStringView(number).left(dot);
    const QStringView fraction = dot < 0 ? QStringView() : QStringView(number).mid(dot + 1);
    // "4.75 kbps" splits into whole "4" and fraction "75"; the fraction is padded to "750" below,
    // giving 4 * 1000 + 750 = 4750.
    if (!allAsciiDigits(whole) || (dot >= 0 && !allAsciiDigits(fraction)))
        return std::nullopt;
    // Thousandths of a kbps are whole bits; anything finer is not a rate of these lists.
    QString milli = fraction.toString();
    // Trailing zeros beyond three places carry no bits: "7.4500" trims to "745" and gives 7450.
    // "1.2345" keeps four digits and fails.
    while (milli.size() > 3 && milli.endsWith(u'0'))
        milli.chop(1);
    if (milli.size() > 3)
        return std::nullopt;
    milli = milli.leftJustified(3, u'0');
    bool ok = false;
    const qlonglong kbps = whole.toLongLong(&ok);
    // The bound is tested before multiplying, so kbps * 1000 cannot overflow: 2147483 passes and
    // 2147484 fails. The sum is tested again because "2147483.648" would exceed the int32 maximum.
    if (!ok || kbps > std::numeric_limits<int32_t>::max() / 1000)
        return std::nullopt;
    const qlonglong bits = kbps * 1000 + milli.toLongLong();
    if (bits > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(bits);
}

bool applyPresetText(Profile& p, PresetKind kind, const QString& t) {
    switch (kind) {
    case PresetKind::FrameSize:
        // Keep and no-video entries both store an empty string; any other text, such as
        // "1280*720", is stored as shown.
        p.Video_FrameSize = isKeepOrNone(kind, t) ? QString() : t;
        return true;
    case PresetKind::FrameRate:
        p.Video_FrameRate = isKeepOrNone(kind, t) ? QString() : t;
        return true;
    case PresetKind::VideoBitrate: {
        // The no-video entry holds no number, so it is stored as the fixed value -1000 instead of
        // being parsed.
        if (t == QStringLiteral("无视频")) {
            p.Video_VideoBitrate = -1000;
            return true;
        }
        const auto bits = kbpsToBitsPerSecond(t);
        if (!bits)
            return false;
        p.Video_VideoBitrate = *bits;
        return true;
    }
    case PresetKind::SampleRate:
        // Stored verbatim as text, with no parse and so no failure case.
        p.Video_AudioSampleRate = t;
        return true;
    case PresetKind::AudioBitrate: {
        // No word entry is handled for audio, so a non-rate text fails and leaves the field
        // unchanged.
        const auto bits = kbpsToBitsPerSecond(t);
        if (!bits)
            return false;
        p.Video_AudioBitrate = *bits;
        return true;
    }
    case PresetKind::Aspect:
        p.Video_FrameAspectRatio = isKeepOrNone(kind, t) ? QString() : aspectOf(t);
        return true;
    }
    // Reached only for a kind value outside the six enumerators.
    return false;
}

bool applyPresetTexts(Profile& p, const PresetTexts& shown) {
    constexpr PresetKind order[] = {PresetKind::FrameSize,    PresetKind::FrameRate,
                                    PresetKind::VideoBitrate, PresetKind::SampleRate,
                                    PresetKind::AudioBitrate, PresetKind::Aspect};
    bool ok = true;
    for (PresetKind k : order)
        ok = applyPresetText(p, k, shown[static_cast<std::size_t>(index(k))]) && ok;
    return ok;
}

QString encodePresetPositions(const PresetPositions& positions) {
    QString out;
    for (PresetKind k : kStoredOrder)
        out += twoDigits(positions[static_cast<std::size_t>(index(k))]);
    return out;
}

std::optional<FormatPositions> positionsOfFormat(int code) {
    const auto cats = categories();
    // Scans in list order and returns the first place holding the code, the inverse of formatCode:
    // 2402 gives {3, 2}.
    for (int c = 0; c < static_cast<int>(cats.size()); ++c) {
        const auto list = cats[static_cast<std::size_t>(c)].formats;
        for (int f = 0; f < static_cast<int>(list.size()); ++f)
            if (list[static_cast<std::size_t>(f)].code == code)
                return FormatPositions{c, f};
    }
    return std::nullopt;
}

} // namespace catalogue
