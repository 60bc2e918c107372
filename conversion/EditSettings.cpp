/*
 * Converts per-row edit settings to and from the list file's JSON, passes them into a conversion
 * task, computes the span to convert, and words the labels, summaries and checks the user sees.
 * Reading goes through `Fields`: it records only the first wrong field and skips every later one,
 * so `fromJson` can read all keys in a row and test the problem once at the end. `toJson` writes
 * only fields that differ from a default `EditSettings`. A missing key therefore reads back as its
 * default. `editProblem` checks the settings against probed `SourceFacts` in a fixed order and
 * returns the first sentence that applies.
 */
#include "EditSettings.h"

#include "TaskOptions.h"
#include "TimeCode.h"

#include <QFileInfo>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace conversion {
namespace {

// One field of the kept object: a whole number, a flag, a text or the crop. Missing fields keep
// their defaults; the first field of a wrong kind gives the reason.
class Fields {
public:
    explicit Fields(const QJsonObject& o) : o_(o) {}
    const QString& problem() const { return problem_; }

    // A key that is absent, or any key read after a problem is already recorded, leaves *out as it
    // was. A value like 2.5 fails the whole-number test, because 2.5 is not equal to 2.
    void integer(const char* key, int64_t* out, int64_t least, int64_t most) {
        const QJsonValue v = o_.value(QLatin1String(key));
        if (v.isUndefined() || !problem_.isEmpty())
            return;
        if (!v.isDouble() || v.toDouble() != static_cast<double>(v.toInteger()))
            return fail(key, "is not a whole number");
        if (v.toInteger() < least || v.toInteger() > most)
            return fail(key, "is out of range");
        *out = v.toInteger();
    }
    // Widens through the 64-bit reader. The bounds are ints and the value is stored only when it
    // lies within them, so narrowing it back keeps its value.
    void integer(const char* key, int* out, int least, int most) {
        int64_t wide = *out;
        integer(key, &wide, least, most);
        *out = static_cast<int>(wide);
    }
    void flag(const char* key, bool* out) {
        const QJsonValue v = o_.value(QLatin1String(key));
        if (v.isUndefined() || !problem_.isEmpty())
            return;
        if (!v.isBool())
            return fail(key, "is not true or false");
        *out = v.toBool();
    }
    void text(const char* key, QString* out) {
        const QJsonValue v = o_.value(QLatin1String(key));
        if (v.isUndefined() || !problem_.isEmpty())
            return;
        if (!v.isString())
            return fail(key, "is not text");
        *out = v.toString();
    }
    // Each corner field starts at -1, below every allowed minimum, so a missing one is still -1
    // afterwards. For example, {"x":0,"y":0,"width":640} ends with h == -1 and fails as lacking a
    // field.
    void rect(const char* key, QRect* out) {
        const QJsonValue v = o_.value(QLatin1String(key));
        if (v.isUndefined() || !problem_.isEmpty())
            return;
        if (!v.isObject())
            return fail(key, "is not an object");
        Fields inner(v.toObject());
        int x = -1, y = -1, w = -1, h = -1;
        constexpr int kMost = 1 << 16;
        inner.integer("x", &x, 0, kMost);
        inner.integer("y", &y, 0, kMost);
        inner.integer("width", &w, 1, kMost);
        inner.integer("height", &h, 1, kMost);
        if (!inner.problem().isEmpty())
            return fail(key, qPrintable(inner.problem()));
        if (x < 0 || y < 0 || w <= 0 || h <= 0)
            return fail(key, "lacks x, y, width or height");
        *out = QRect(x, y, w, h);
    }
    // Keeps only the first problem; later calls leave it unchanged.
    void fail(const char* key, const char* what) {
        if (problem_.isEmpty())
            problem_ = QStringLiteral("\"%1\" %2").arg(QLatin1String(key), QString::fromUtf8(what));
    }

private:
    QJsonObject o_;
    QString problem_;
};

// Appends the language in brackets and the title in quotes, each only when the file names it.
QString namedParts(const StreamChoice& s) {
    QString text;
    if (!s.language.isEmpty())
        text += QStringLiteral(" [%1]").arg(s.language);
    if (!s.title.isEmpty())
        text += QStringLiteral(" “%1”").arg(s.title);
    return text;
}

bool even(int v) {
    return v % 2 == 0;
}

} // namespace

QJsonObject toJson(const EditSettings& s) {
    QJsonObject o;
    // Each field is compared with a default-constructed value, so a row nobody edited yields an
    // empty object.
    const EditSettings none;
    if (s.startUs != none.startUs)
        o.insert(QStringLiteral("startUs"), static_cast<qint64>(s.startUs));
    if (s.endUs != none.endUs)
        o.insert(QStringLiteral("endUs"), static_cast<qint64>(s.endUs));
    // A null rectangle means no crop, so no "crop" key is written and reading gives back a null
    // QRect.
    if (!s.crop.isNull())
        o.insert(QStringLiteral("crop"), QJsonObject{{"x", s.crop.x()},
                                                     {"y", s.crop.y()},
                                                     {"width", s.crop.width()},
                                                     {"height", s.crop.height()}});
    if (s.rotate != none.rotate)
        o.insert(QStringLiteral("rotate"), s.rotate);
    if (s.flipHorizontal)
        o.insert(QStringLiteral("flipHorizontal"), true);
    if (s.flipVertical)
        o.insert(QStringLiteral("flipVertical"), true);
    if (s.audioTrack != none.audioTrack)
        o.insert(QStringLiteral("audioTrack"), s.audioTrack);
    if (!s.subtitleFile.isEmpty())
        o.insert(QStringLiteral("subtitleFile"), s.subtitleFile);
    if (s.subtitleStream != none.subtitleStream)
        o.insert(QStringLiteral("subtitleStream"), s.subtitleStream);
    if (!s.subtitleCharset.isEmpty())
        o.insert(QStringLiteral("subtitleCharset"), s.subtitleCharset);
    if (s.toSdr)
        o.insert(QStringLiteral("toSdr"), true);
    return o;
}

bool fromJson(const QJsonObject& object, EditSettings* settings, QString* error) {
    // Filled from defaults, and copied to *settings only when every field passed, so a failed read
    // leaves *settings untouched.
    EditSettings s;
    Fields f(object);
    // 2^50 µs is about 1.1e15 µs, roughly 35.7 years.
    constexpr int64_t kLongest = int64_t(1) << 50; // microseconds: 35 years
    f.integer("startUs", &s.startUs, 0, kLongest);
    f.integer("endUs", &s.endUs, 0, kLongest);
    f.rect("crop", &s.crop);
    // The range alone lets through values such as 45. The quarter-turn test below rejects them.
    f.integer("rotate", &s.rotate, 0, 270);
    f.flag("flipHorizontal", &s.flipHorizontal);
    f.flag("flipVertical", &s.flipVertical);
    f.integer("audioTrack", &s.audioTrack, 0, 65535);
    f.text("subtitleFile", &s.subtitleFile);
    f.integer("subtitleStream", &s.subtitleStream, 0, 65535);
    f.text("subtitleCharset", &s.subtitleCharset);
    f.flag("toSdr", &s.toSdr);
    if (f.problem().isEmpty() && s.rotate % 90 != 0)
        f.fail("rotate", "is no quarter turn");
    // An end of 0 means the input's end, so it is only compared with the start when it is set.
    if (f.problem().isEmpty() && s.endUs > 0 && s.endUs <= s.startUs)
        f.fail("endUs", "is not after startUs");
    if (!f.problem().isEmpty()) {
        if (error)
            *error = f.problem();
        return false;
    }
    *settings = s;
    return true;
}

void applyEditSettings(const EditSettings& s, TaskOptions& task) {
    if (s.startUs > 0)
        task.input.TimeStart = s.startUs;
    if (s.endUs > 0)
        task.output.TimeLength = s.endUs - std::max<int64_t>(0, s.startUs);
    if (s.audioTrack > 0)
        task.input.AudioTrack = s.audioTrack - 1;
    if (!s.crop.isNull()) {
        task.output.CropX = s.crop.x();
        task.output.CropY = s.crop.y();
        task.output.CropWidth = s.crop.width();
        task.output.CropHeight = s.crop.height();
    }
    // Rotation, flips and SDR are written in every case, so their defaults overwrite whatever the
    // task held.
    task.output.Rotate = s.rotate;
    task.output.FlipHorizontal = s.flipHorizontal;
    task.output.FlipVertical = s.flipVertical;
    // A subtitle file takes precedence: if one is set, the stream number is ignored.
    if (!s.subtitleFile.isEmpty())
        task.output.SubtitleFile = s.subtitleFile;
    else if (s.subtitleStream > 0)
        task.output.SubtitleStream = s.subtitleStream - 1;
    // The charset is passed only when something is burned in.
    if (s.hasSubtitles())
        task.output.SubtitleCharset = s.subtitleCharset;
    task.output.ConvertToSdr = s.toSdr;
}

int64_t durationToConvertUs(int64_t sourceUs, const EditSettings& s) {
    if (!s.trimmed())
        return sourceUs > 0 ? sourceUs : -1;
    // Untrimmed input gives the source length or -1. Trimmed input ends at endUs, or at the source
    // end when endUs is 0, and is capped by a known source length. Example: source 8 s, start 5 s,
    // end 10 s gives end 8 s and a length of 3 s.
    int64_t end = s.endUs > 0 ? s.endUs : sourceUs;
    if (sourceUs > 0)
        end = std::min(end, sourceUs);
    // An unknown source length with no end set leaves nothing to measure, so -1.
    if (end <= 0)
        return -1;
    // A start past the capped end gives 0, not a negative length.
    return std::max<int64_t>(0, end - s.startUs);
}

QString audioTrackLabel(const StreamChoice& s, int ordinal) {
    QString text = QStringLiteral("第 %1 条音轨：%2").arg(ordinal).arg(s.codec);
    if (s.channels > 0)
        text += QStringLiteral("，%1 声道").arg(s.channels);
    return text + namedParts(s);
}

QString subtitleStreamLabel(const StreamChoice& s, int ordinal) {
    QString text = QStringLiteral("第 %1 个字幕流：%2").arg(ordinal).arg(s.codec);
    if (!s.textSubtitle)
        text += QStringLiteral("（图像字幕，不能烧录）");
    return text + namedParts(s);
}

// Checks run in order (times, crop, turn, audio track, subtitle stream, subtitles without a
// picture), and the first failure wins.
QString editProblem(const EditSettings& s, int64_t durationUs, const SourceFacts& facts) {
    if (s.endUs > 0 && s.endUs <= s.startUs)
        return QStringLiteral("开始时间 %1 必须早于结束时间 %2")
            .arg(timeCodeText(s.startUs), timeCodeText(s.endUs));
    if (durationUs > 0 && s.startUs >= durationUs)
        return QStringLiteral("开始时间 %1 超出了文件的长度 %2")
            .arg(timeCodeText(s.startUs), timeCodeText(durationUs));
    if (!s.crop.isNull()) {
        // Crop is checked against the displayed picture size at the origin, so the whole rectangle
        // must lie inside it.
        const QRect picture(QPoint(0, 0), facts.picture);
        if (facts.picture.isEmpty())
            return QStringLiteral("文件中没有视频画面，不能裁剪");
        if (s.crop.width() <= 0 || s.crop.height() <= 0 || !picture.contains(s.crop))
            return QStringLiteral("裁剪区域 %1:%2:%3:%4 超出了 %5×%6 的画面")
                .arg(s.crop.width())
                .arg(s.crop.height())
                .arg(s.crop.x())
                .arg(s.crop.y())
                .arg(facts.picture.width())
                .arg(facts.picture.height());
        if (!even(s.crop.x()) || !even(s.crop.y()) || !even(s.crop.width()) ||
            !even(s.crop.height()))
            return QStringLiteral("裁剪区域 %1:%2:%3:%4 的宽、高和位置必须是偶数")
                .arg(s.crop.width())
                .arg(s.crop.height())
                .arg(s.crop.x())
                .arg(s.crop.y());
    }
    if (s.rotate % 90 != 0 || s.rotate < 0 || s.rotate >= 360)
        return QStringLiteral("旋转角度只能是 90、180 或 270 度，不能是 %1 度").arg(s.rotate);
    const int tracks = static_cast<int>(facts.audio.size());
    // audioTrack is 1-based, so a value equal to the track count is still valid.
    if (s.audioTrack > tracks)
        return tracks == 0 ? QStringLiteral("文件中没有音轨")
                           : QStringLiteral("文件只有 %1 条音轨，没有第 %2 条")
                                 .arg(tracks)
                                 .arg(s.audioTrack);
    // A stream is checked only when no subtitle file is set, matching `applyEditSettings`, which
    // ignores the stream then.
    if (s.subtitleFile.isEmpty() && s.subtitleStream > 0) {
        const int streams = static_cast<int>(facts.subtitles.size());
        if (s.subtitleStream > streams)
            return streams == 0 ? QStringLiteral("文件中没有字幕流")
                                : QStringLiteral("文件只有 %1 个字幕流，没有第 %2 个")
                                      .arg(streams)
                                      .arg(s.subtitleStream);
        // Safe to index after the bound check above: subtitleStream lies between 1 and the stream
        // count.
        const StreamChoice& chosen =
            facts.subtitles[static_cast<std::size_t>(s.subtitleStream - 1)];
        if (!chosen.textSubtitle)
            return QStringLiteral("第 %1 个字幕流是图像字幕（%2），不能烧录到画面中")
                .arg(s.subtitleStream)
                .arg(chosen.codec);
    }
    if (s.hasSubtitles() && facts.picture.isEmpty())
        return QStringLiteral("文件中没有视频画面，不能加字幕");
    return {};
}

// Only fields that differ from the untouched state add a part, so an unedited row gives an empty
// string.
QString editSummary(const EditSettings& s) {
    QStringList parts;
    if (s.trimmed())
        parts << QStringLiteral("剪切 %1–%2")
                     .arg(timeCodeText(s.startUs),
                          s.endUs > 0 ? timeCodeText(s.endUs) : QStringLiteral("结尾"));
    if (!s.crop.isNull())
        parts << QStringLiteral("裁剪 %1×%2").arg(s.crop.width()).arg(s.crop.height());
    if (s.rotate != 0)
        parts << QStringLiteral("顺时针旋转 %1°").arg(s.rotate);
    if (s.flipHorizontal)
        parts << QStringLiteral("水平翻转");
    if (s.flipVertical)
        parts << QStringLiteral("垂直翻转");
    if (s.audioTrack > 0)
        parts << QStringLiteral("第 %1 条音轨").arg(s.audioTrack);
    if (!s.subtitleFile.isEmpty())
        parts << QStringLiteral("字幕 %1").arg(QFileInfo(s.subtitleFile).fileName());
    else if (s.subtitleStream > 0)
        parts << QStringLiteral("第 %1 个字幕流").arg(s.subtitleStream);
    if (s.toSdr)
        parts << QStringLiteral("转换为SDR");
    return parts.join(QStringLiteral("，"));
}

} // namespace conversion
