#include "ListFile.h"

#include "MediaList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace medialist {
namespace {

const QString kKind = QStringLiteral("chenfan-file-list");
constexpr int kVersion = 1;

// A field that is missing or of the wrong type makes the whole file unreadable.
struct Broken : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the fields of one JSON object, each by name and type.
class Reader {
public:
    Reader(const QJsonObject& object, const char* where) : o_(object), where_(where) {}

    QJsonValue need(const char* key) const {
        const QJsonValue v = o_.value(QLatin1String(key));
        if (v.isUndefined())
            fail(key, "is missing");
        return v;
    }
    QString text(const char* key) const {
        const QJsonValue v = need(key);
        if (!v.isString())
            fail(key, "is not text");
        return v.toString();
    }
    int64_t integer(const char* key) const {
        const QJsonValue v = need(key);
        // JSON numbers are doubles; whole numbers of the size kept here survive the trip
        if (!v.isDouble() || v.toDouble() != static_cast<double>(v.toInteger()))
            fail(key, "is not a whole number");
        return v.toInteger();
    }
    int small(const char* key) const {
        const int64_t v = integer(key);
        if (v < INT32_MIN || v > INT32_MAX)
            fail(key, "is out of range");
        return static_cast<int>(v);
    }
    bool flag(const char* key) const {
        const QJsonValue v = need(key);
        if (!v.isBool())
            fail(key, "is not true or false");
        return v.toBool();
    }
    QJsonObject object(const char* key) const {
        const QJsonValue v = need(key);
        if (!v.isObject())
            fail(key, "is not an object");
        return v.toObject();
    }
    QJsonArray array(const char* key) const {
        const QJsonValue v = need(key);
        if (!v.isArray())
            fail(key, "is not a list");
        return v.toArray();
    }
    [[noreturn]] void fail(const char* key, const char* what) const {
        throw Broken(std::string(where_) + " \"" + key + "\" " + what);
    }

private:
    QJsonObject o_;
    const char* where_;
};

QJsonObject encodeProfile(const catalogue::Profile& p) {
    return {
        {"Video_FileExt", p.Video_FileExt},
        {"Video_VideoCodec", p.Video_VideoCodec},
        {"Video_VideoTag", p.Video_VideoTag},
        {"Video_AudioCodec", p.Video_AudioCodec},
        {"Video_AudioChannels", p.Video_AudioChannels},
        {"Video_AudioSampleRate", p.Video_AudioSampleRate},
        {"Video_AudioBitrate", p.Video_AudioBitrate},
        {"Video_VideoBitrate", p.Video_VideoBitrate},
        {"Video_FrameSize", p.Video_FrameSize},
        {"Video_FrameRate", p.Video_FrameRate},
        {"Video_FrameAspectRatio", p.Video_FrameAspectRatio},
        {"Video_AudioVolume", p.Video_AudioVolume},
        {"Video_TargetType", p.Video_TargetType},
        {"Video_NormType", p.Video_NormType},
        {"Video_DisableVideo", p.Video_DisableVideo},
        {"Video_FileFormat", p.Video_FileFormat},
        {"Video_VideoFilters", p.Video_VideoFilters},
    };
}

catalogue::Profile decodeProfile(const QJsonObject& o) {
    const Reader r(o, "settings");
    catalogue::Profile p;
    p.Video_FileExt = r.text("Video_FileExt");
    p.Video_VideoCodec = r.text("Video_VideoCodec");
    p.Video_VideoTag = r.text("Video_VideoTag");
    p.Video_AudioCodec = r.text("Video_AudioCodec");
    p.Video_AudioChannels = r.text("Video_AudioChannels");
    p.Video_AudioSampleRate = r.text("Video_AudioSampleRate");
    p.Video_AudioBitrate = r.small("Video_AudioBitrate");
    p.Video_VideoBitrate = r.small("Video_VideoBitrate");
    p.Video_FrameSize = r.text("Video_FrameSize");
    p.Video_FrameRate = r.text("Video_FrameRate");
    p.Video_FrameAspectRatio = r.text("Video_FrameAspectRatio");
    p.Video_AudioVolume = r.text("Video_AudioVolume");
    p.Video_TargetType = r.text("Video_TargetType");
    p.Video_NormType = r.text("Video_NormType");
    p.Video_DisableVideo = r.flag("Video_DisableVideo");
    p.Video_FileFormat = r.text("Video_FileFormat");
    p.Video_VideoFilters = r.text("Video_VideoFilters");
    return p;
}

QJsonObject encodeInput(const engine::TInputOptions& io) {
    return {
        {"FileName", io.FileName},
        {"FileFormat", io.FileFormat},
        {"TimeStart", static_cast<qint64>(io.TimeStart)},
        {"ProgramID", io.ProgramID},
        {"ExtOptions", io.ExtOptions},
        {"Tag", io.Tag},
    };
}

engine::TInputOptions decodeInput(const QJsonObject& o) {
    const Reader r(o, "inputRecord");
    engine::TInputOptions io;
    io.FileName = r.text("FileName");
    io.FileFormat = r.text("FileFormat");
    io.TimeStart = r.integer("TimeStart");
    io.ProgramID = r.small("ProgramID");
    io.ExtOptions = r.text("ExtOptions");
    io.Tag = r.small("Tag");
    return io;
}

QJsonObject encodeOutput(const engine::TOutputOptions& oo) {
    return {
        {"FileName", oo.FileName},
        {"FileExt", oo.FileExt},
        {"FileFormat", oo.FileFormat},
        {"AudioCodec", oo.AudioCodec},
        {"AudioVolume", oo.AudioVolume},
        {"AudioChannels", oo.AudioChannels},
        {"AudioSampleRate", oo.AudioSampleRate},
        {"AudioBitrate", oo.AudioBitrate},
        {"VideoCodec", oo.VideoCodec},
        {"VideoPreset", oo.VideoPreset},
        {"DisableVideo", oo.DisableVideo},
        {"FrameRate", oo.FrameRate},
        {"FrameSize", oo.FrameSize},
        {"FrameAspectRatio", oo.FrameAspectRatio},
        {"VideoBitrate", oo.VideoBitrate},
        {"VideoTag", oo.VideoTag},
        {"VideoFilters", oo.VideoFilters},
        {"TargetType", static_cast<int>(oo.TargetType)},
        {"NormType", static_cast<int>(oo.NormType)},
    };
}

engine::TOutputOptions decodeOutput(const QJsonObject& o) {
    const Reader r(o, "outputRecord");
    engine::TOutputOptions oo;
    oo.FileName = r.text("FileName");
    oo.FileExt = r.text("FileExt");
    oo.FileFormat = r.text("FileFormat");
    oo.AudioCodec = r.text("AudioCodec");
    oo.AudioVolume = r.small("AudioVolume");
    oo.AudioChannels = r.small("AudioChannels");
    oo.AudioSampleRate = r.small("AudioSampleRate");
    oo.AudioBitrate = r.small("AudioBitrate");
    oo.VideoCodec = r.text("VideoCodec");
    oo.VideoPreset = r.text("VideoPreset");
    oo.DisableVideo = r.flag("DisableVideo");
    oo.FrameRate = r.text("FrameRate");
    oo.FrameSize = r.text("FrameSize");
    oo.FrameAspectRatio = r.text("FrameAspectRatio");
    oo.VideoBitrate = r.small("VideoBitrate");
    oo.VideoTag = r.text("VideoTag");
    oo.VideoFilters = r.text("VideoFilters");
    const int target = r.small("TargetType");
    const int norm = r.small("NormType");
    if (target < engine::ttIgnore || target > engine::ttDVD)
        r.fail("TargetType", "is not a disc target");
    if (norm < engine::ntAuto || norm > engine::ntNTSC)
        r.fail("NormType", "is not a television norm");
    oo.TargetType = static_cast<engine::TOptionTargetType>(target);
    oo.NormType = static_cast<engine::TOptionNormType>(norm);
    return oo;
}

QJsonObject encodeRow(const MediaRow& row) {
    const conversion::RowChoice& c = row.conversion.choice;
    QJsonArray presets;
    for (int p : c.presets)
        presets.append(p);
    return {
        {"input", row.inputPath},
        {"choice", QJsonObject{{"category", c.format.category},
                               {"format", c.format.format},
                               {"presets", presets}}},
        {"settings", encodeProfile(row.conversion.settings)},
        {"outputName", row.conversion.outputName},
        {"taskNumber", row.taskNumber},
        {"converted", row.progress.finished},
        {"inputRecord", encodeInput(row.IO1)},
        {"outputRecord", encodeOutput(row.OO1)},
    };
}

MediaRow decodeRow(const QJsonObject& o) {
    const Reader r(o, "row");
    MediaRow row;
    row.inputPath = r.text("input");
    if (row.inputPath.isEmpty())
        r.fail("input", "is empty");

    const QJsonObject choice = r.object("choice");
    const Reader c(choice, "choice");
    conversion::RowChoice& rc = row.conversion.choice;
    rc.format.category = c.small("category");
    rc.format.format = c.small("format");
    const QJsonArray presets = c.array("presets");
    if (presets.size() != static_cast<qsizetype>(rc.presets.size()))
        c.fail("presets", "does not hold six positions");
    for (qsizetype i = 0; i < presets.size(); ++i) {
        const QJsonValue v = presets[i];
        if (!v.isDouble() || v.toDouble() != static_cast<double>(v.toInt()))
            c.fail("presets", "holds something that is not a position");
        rc.presets[static_cast<std::size_t>(i)] = v.toInt();
    }
    // a choice outside the catalogue's lists is nothing this program wrote
    if (!conversion::profileForChoice(rc))
        r.fail("choice", "names no format and entries of the catalogue");

    row.conversion.settings = decodeProfile(r.object("settings"));
    row.conversion.outputName = r.text("outputName");
    if (row.conversion.outputName.isEmpty())
        r.fail("outputName", "is empty");
    row.taskNumber = r.small("taskNumber");
    if (r.flag("converted")) {
        row.progress.finished = true;
        row.alreadyConverted = true;
    }
    row.IO1 = decodeInput(r.object("inputRecord"));
    row.OO1 = decodeOutput(r.object("outputRecord"));
    return row;
}

} // namespace

QByteArray encodeListFile(const std::vector<MediaRow>& rows) {
    QJsonArray list;
    for (const MediaRow& row : rows)
        list.append(encodeRow(row));
    const QJsonObject root{{"kind", kKind}, {"version", kVersion}, {"rows", list}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<std::vector<MediaRow>> decodeListFile(const QByteArray& bytes, QString* why) {
    auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return refuse(
            QStringLiteral("not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject())
        return refuse(QStringLiteral("not a file list"));
    const QJsonObject root = doc.object();
    if (root.value(QLatin1String("kind")).toString() != kKind)
        return refuse(QStringLiteral("not a file list of this program"));
    const QJsonValue version = root.value(QLatin1String("version"));
    if (!version.isDouble() || version.toInt() != kVersion)
        return refuse(QStringLiteral("a file list of another version (%1)")
                          .arg(version.toVariant().toString()));
    try {
        const QJsonArray list = Reader(root, "file").array("rows");
        if (list.size() > kMaxRows)
            return refuse(QStringLiteral("%1 rows, more than a list holds").arg(list.size()));
        std::vector<MediaRow> rows;
        rows.reserve(static_cast<std::size_t>(list.size()));
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (!list[i].isObject())
                throw Broken("row " + std::to_string(i + 1) + " is not an object");
            try {
                rows.push_back(decodeRow(list[i].toObject()));
            } catch (const Broken& e) {
                throw Broken("row " + std::to_string(i + 1) + ": " + e.what());
            }
        }
        return rows;
    } catch (const Broken& e) {
        return refuse(QString::fromStdString(e.what()));
    }
}

} // namespace medialist
