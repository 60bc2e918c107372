/*
 * Turns the rows of a media list into an indented JSON document and back. encodeListFile writes a
 * root object with a kind, a version and the rows; each row holds its input, its settings, its
 * task number, its converted flag and, for a joined row, its parts. decodeListFile checks the
 * JSON, the kind and the version, then decodes each row through Reader, whose accessors throw
 * Broken on a missing or mistyped field. The throw is caught once per row to add the row's number,
 * then again at the top, where it becomes the refusal reason, so one broken row refuses the whole
 * file. A row whose output name leaves its folder is not thrown: it is set aside in `refused` and
 * the other rows are kept.
 */
#include "ListFile.h"

#include "MediaList.h"
#include "OutputNaming.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>
#include <type_traits>

namespace medialist {
namespace {

const QString kKind = QStringLiteral("chenfan-file-list");
// Written into every file; decodeListFile accepts kFirstVersion through this one, and decodeRow
// reads the kFirstVersion layout of a row apart from the others.
constexpr int kVersion = 2;
constexpr int kFirstVersion = 1; // still read: a crash of the version before leaves one

// A field that is missing or of the wrong type makes the whole file unreadable.
struct Broken : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the fields of one JSON object, each by name and type.
class Reader {
public:
    // `where` names the object in each failure, e.g. row "input" is missing. Only the pointer is
    // kept, so callers pass string literals that outlive the Reader.
    Reader(const QJsonObject& object, const char* where) : o_(object), where_(where) {}

    bool has(const char* key) const { return o_.contains(QLatin1String(key)); }
    QJsonValue need(const char* key) const {
        const QJsonValue v = o_.value(QLatin1String(key));
        // Only an absent key is undefined; a JSON null is present and then fails the type check of
        // the accessor that asked.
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
        // Checked before the narrowing cast, so 2147483648 is refused instead of wrapping to a
        // negative int.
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
    // Being noreturn lets each accessor above end on its return without a value on the failing
    // path.
    [[noreturn]] void fail(const char* key, const char* what) const {
        throw Broken(std::string(where_) + " \"" + key + "\" " + what);
    }

private:
    QJsonObject o_;
    const char* where_;
};

// The profile's fields by name, each of its own JSON type.
QJsonObject encodeProfile(const catalogue::Profile& p) {
    QJsonObject o;
    // Each field becomes a JSON value of its own kind under its name, so decodeProfile can walk
    // the same fields and find them by the same names.
    catalogue::forEachField(p, [&o](const char* name, const auto& field) {
        o.insert(QLatin1String(name), QJsonValue(field));
    });
    return o;
}

catalogue::Profile decodeProfile(const Reader& r) {
    catalogue::Profile p;
    // The field's C++ type picks the accessor: text for QString, flag for bool, and small for any
    // other type, which must therefore fit an int.
    catalogue::forEachField(p, [&r](const char* name, auto& field) {
        using Field = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, QString>)
            field = r.text(name);
        else if constexpr (std::is_same_v<Field, bool>)
            field = r.flag(name);
        else
            field = r.small(name);
    });
    return p;
}

conversion::RowChoice decodeChoice(const Reader& c) {
    conversion::RowChoice choice;
    choice.format.category = c.small("category");
    choice.format.format = c.small("format");
    const QJsonArray presets = c.array("presets");
    // The list must hold exactly as many entries as choice.presets; a shorter or a longer list
    // refuses the file.
    if (presets.size() != static_cast<qsizetype>(choice.presets.size()))
        c.fail("presets", "does not hold six positions");
    for (qsizetype i = 0; i < presets.size(); ++i) {
        const QJsonValue v = presets[i];
        // The same whole-number test as integer(), made with toInt for each entry.
        if (!v.isDouble() || v.toDouble() != static_cast<double>(v.toInt()))
            c.fail("presets", "holds something that is not a position");
        choice.presets[static_cast<std::size_t>(i)] = v.toInt();
    }
    // a choice outside the catalogue's lists is nothing this program wrote
    if (!conversion::profileForChoice(choice))
        c.fail("presets", "name no format and entries of the catalogue");
    return choice;
}

QJsonObject encodeChoice(const conversion::RowChoice& c) {
    QJsonArray presets;
    for (int p : c.presets)
        presets.append(p);
    return {{"category", c.format.category}, {"format", c.format.format}, {"presets", presets}};
}

// Every field of a row's settings, by name.
QJsonObject encodeSettings(const conversion::RowSettings& s) {
    return {
        {"choice", encodeChoice(s.choice)},   {"profile", encodeProfile(s.profile)},
        {"outputName", s.outputName},         {"edit", conversion::toJson(s.edit)},
        {"rate", conversion::toJson(s.rate)},
    };
}

// An optional part of the settings: missing, it keeps its defaults.
template <typename Part> void decodePart(const Reader& r, const char* key, Part* part) {
    // An absent key keeps the part's defaults. A present one that is not an object fails in
    // object(); one that fromJson rejects fails with fromJson's own reason.
    if (!r.has(key))
        return;
    QString why;
    if (!conversion::fromJson(r.object(key), part, &why))
        r.fail(key, why.toUtf8().constData());
}

conversion::RowSettings decodeSettings(const Reader& r) {
    conversion::RowSettings s;
    // Each nested object gets its own Reader, so a failure inside it is named by that object, e.g.
    // choice "format".
    s.choice = decodeChoice(Reader(r.object("choice"), "choice"));
    s.profile = decodeProfile(Reader(r.object("profile"), "profile"));
    s.outputName = r.text("outputName");
    // A present but empty name is refused like a missing one.
    if (s.outputName.isEmpty())
        r.fail("outputName", "is empty");
    decodePart(r, "edit", &s.edit);
    decodePart(r, "rate", &s.rate);
    return s;
}

QJsonObject encodeRow(const MediaRow& row) {
    QJsonObject o{
        {"input", row.inputPath},
        {"settings", encodeSettings(row.settings)},
        {"taskNumber", row.taskNumber},
        {"converted", row.progress.finished},
    };
    // A joined row: its parts, each an input with its own settings, in the order they convert.
    if (row.joined()) {
        // Each part stores only its input and settings; decodeRow then checks that the first
        // part's input equals the row's own.
        QJsonArray parts;
        for (const MediaRow& part : row.parts)
            parts.append(QJsonObject{{"input", part.inputPath},
                                     {"settings", encodeSettings(part.settings)}});
        o.insert(QStringLiteral("parts"), parts);
    }
    return o;
}

MediaRow decodeRow(const QJsonObject& o, int version) {
    const Reader r(o, "row");
    MediaRow row;
    row.inputPath = r.text("input");
    if (row.inputPath.isEmpty())
        r.fail("input", "is empty");
    // In this layout the choice and the output name sit on the row and the profile sits under
    // "settings"; edit and rate keep their defaults.
    if (version == 1) {
        // The first version kept the choice, profile and name beside the engine's records,
        // which are made anew from them now.
        row.settings.choice = decodeChoice(Reader(r.object("choice"), "choice"));
        row.settings.profile = decodeProfile(Reader(r.object("settings"), "settings"));
        row.settings.outputName = r.text("outputName");
        if (row.settings.outputName.isEmpty())
            r.fail("outputName", "is empty");
    } else {
        row.settings = decodeSettings(Reader(r.object("settings"), "settings"));
    }
    // Parts are read only after the first version. A list with fewer than 2 entries or more than
    // kMaxRows refuses the file, so front() below always has a part.
    if (version > 1 && r.has("parts")) {
        const QJsonArray parts = r.array("parts");
        if (parts.size() < 2 || parts.size() > kMaxRows)
            r.fail("parts", "must hold 2 to 501 parts");
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (!parts[i].isObject())
                r.fail("parts", "holds something that is not a part");
            const Reader p(parts[i].toObject(), "part");
            MediaRow part;
            part.inputPath = p.text("input");
            if (part.inputPath.isEmpty())
                p.fail("input", "is empty");
            part.settings = decodeSettings(Reader(p.object("settings"), "settings"));
            row.parts.push_back(std::move(part));
        }
        if (row.parts.front().inputPath != row.inputPath)
            r.fail("parts", "do not begin with the row's input");
    }
    row.taskNumber = r.small("taskNumber");
    // A row stored as converted comes back finished and marked alreadyConverted.
    if (r.flag("converted")) {
        row.progress.finished = true;
        row.alreadyConverted = true;
    }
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

std::optional<std::vector<MediaRow>> decodeListFile(const QByteArray& bytes, QString* why,
                                                    std::vector<RefusedRow>* refused) {
    // Each early exit returns std::nullopt through this helper; `why` may be null, and then the
    // reason is dropped.
    auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // The parser's message and byte offset go into the reason, e.g. "not JSON (… at byte 17)".
    if (error.error != QJsonParseError::NoError)
        return refuse(
            QStringLiteral("not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject())
        return refuse(QStringLiteral("not a file list"));
    const QJsonObject root = doc.object();
    // A missing kind reads as an empty string, so it is refused here too.
    if (root.value(QLatin1String("kind")).toString() != kKind)
        return refuse(QStringLiteral("not a file list of this program"));
    const QJsonValue version = root.value(QLatin1String("version"));
    // A missing or non-numeric version fails isDouble, and the reason shows whatever value was
    // found, as text.
    if (!version.isDouble() || version.toInt() < kFirstVersion || version.toInt() > kVersion)
        return refuse(QStringLiteral("a file list of another version (%1)")
                          .arg(version.toVariant().toString()));
    try {
        const QJsonArray list = Reader(root, "file").array("rows");
        // Checked before reserve, so a huge count never reserves room.
        if (list.size() > kMaxRows)
            return refuse(QStringLiteral("%1 rows, more than a list holds").arg(list.size()));
        std::vector<MediaRow> rows;
        rows.reserve(static_cast<std::size_t>(list.size()));
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (!list[i].isObject())
                throw Broken("row " + std::to_string(i + 1) + " is not an object");
            try {
                MediaRow row = decodeRow(list[i].toObject(), version.toInt());
                // This row decodes without fault but is left out; its number counts from 1, as in
                // the messages. A caller that passes no `refused` loses these rows without a word.
                if (conversion::leavesFolder(row.settings.outputName)) {
                    if (refused)
                        refused->push_back(
                            {static_cast<int>(i + 1), row.inputPath, row.settings.outputName});
                    continue;
                }
                rows.push_back(std::move(row));
            } catch (const Broken& e) {
                // Adds the row's number, e.g. row 3: row "taskNumber" is missing, and rethrows so
                // the whole file is refused.
                throw Broken("row " + std::to_string(i + 1) + ": " + e.what());
            }
        }
        return rows;
    } catch (const Broken& e) {
        return refuse(QString::fromStdString(e.what()));
    }
}

} // namespace medialist
