/*
 * Builds and checks output file names. rawOutputPath joins the folder, with native separators and
 * one trailing separator, to the input's file name under the format's extension.
 * outputPathForNewFile splits that into stem and extension and tries stem.ext, stem_1.ext,
 * stem_2.ext and so on. It takes the first candidate that is none of the kept inputs, compared by
 * samePathKey, and, unless overwriting, no existing file or taken name. outputNameProblem and
 * leavesFolder check typed or stored names, and names compare case-insensitively on Windows only.
 */
#include "OutputNaming.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace conversion {
namespace {

constexpr Qt::CaseSensitivity kFileNameCase =
#ifdef Q_OS_WIN
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

bool containsName(const QSet<QString>& names, const QString& name) {
    // A case-insensitive match cannot use the set's hash lookup, so each name is compared in turn.
    if (kFileNameCase == Qt::CaseSensitive)
        return names.contains(name);
    for (const QString& n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Where the extension starts in a bare file name, or -1.
qsizetype extensionStart(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Requiring dot > 0 keeps a leading dot from counting: ".hidden" has no extension, while
    // "a.b.mp4" has one starting at 3.
    return dot > 0 ? dot : -1;
}

QString fileNameOf(const QString& path) {
    // Both separators: an input path may come in either spelling on Windows.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    // With no separator both searches give -1, and mid(0) returns the whole path.
    return path.mid(cut + 1);
}

// The longest output name in UTF-8 bytes: the hidden temporary beside it, ".NAME.part-XXXXXX",
// must still fit a file system's 255 bytes.
constexpr qsizetype kMaxNameBytes = 240;

bool isSeparator(QChar c) {
    return c == u'/' || c == u'\\';
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices on Windows, with any extension.
bool isDeviceName(const QString& name) {
    // Only the part before the first dot counts, trimmed and upper-cased, so "con.txt" and " Nul
    // .mp4" are both refused.
    const QString base = name.section(u'.', 0, 0).trimmed().toUpper();
    static const QStringList plain{QStringLiteral("CON"), QStringLiteral("PRN"),
                                   QStringLiteral("AUX"), QStringLiteral("NUL")};
    if (plain.contains(base))
        return true;
    // Exactly one digit from 1 to 9 must follow the three letters, so "COM0" and "COM10" pass.
    return base.size() == 4 &&
           (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT"))) &&
           base.at(3) >= u'1' && base.at(3) <= u'9';
}

} // namespace

std::optional<QString> outputNameProblem(const QString& typed, const QString& ext) {
    // Only the typed part is tested for emptiness; the checks below run on the typed part plus
    // ext.
    if (typed.trimmed().isEmpty())
        return QStringLiteral("文件名不能为空！");
    const QString name = typed + ext;
    if (std::any_of(name.begin(), name.end(), isSeparator))
        return QStringLiteral("文件名不能包含“/”或“\\”：输出文件只能保存在输出目录中！");
    if (typed == QLatin1String(".") || typed == QLatin1String(".."))
        return QStringLiteral("文件名不能是“.”或“..”！");
    static const QString refused = QStringLiteral(":*?\"<>|");
    for (const QChar c : name) {
        if (refused.contains(c))
            return QStringLiteral("文件名不能包含下列字符：: * ? \" < > |");
        // Codes below 0x20 cover tab, newline and the other C0 controls, and 0x7f is DEL.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("文件名不能包含控制字符！");
    }
    if (isDeviceName(name))
        return QStringLiteral("“%1”是系统保留的设备名，不能用作文件名！")
            .arg(name.section(u'.', 0, 0).trimmed());
    // The limit counts UTF-8 bytes; at three bytes per Chinese character, 240 bytes hold 80 of
    // them, the count the message gives.
    if (name.toUtf8().size() > kMaxNameBytes)
        return QStringLiteral("文件名太长，最多 %1 个字节（约 %2 个汉字）！")
            .arg(kMaxNameBytes)
            .arg(kMaxNameBytes / 3);
    return std::nullopt;
}

bool leavesFolder(const QString& name) {
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
           std::any_of(name.begin(), name.end(), isSeparator) || name.contains(QChar(0));
}

QString samePathKey(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, which is why the cleaned absolute
    // path is used then.
    QString key = canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    return kFileNameCase == Qt::CaseInsensitive ? key.toLower() : key;
}

QString withExtension(const QString& fileName, const QString& ext) {
    const qsizetype dot = extensionStart(fileName);
    return (dot < 0 ? fileName : fileName.left(dot)) + ext;
}

QString rawOutputPath(const QString& folder, const QString& inputPath, const QString& ext) {
    QString f = QDir::toNativeSeparators(folder);
    const QChar sep = QDir::separator();
    if (!f.endsWith(sep))
        f += sep;
    return f + withExtension(fileNameOf(inputPath), ext);
}

QString outputPathForNewFile(const OutputNameRequest& req) {
    const QString raw = rawOutputPath(req.folder, req.inputPath, req.extension);
    const qsizetype nameStart = raw.size() - fileNameOf(raw).size();
    const QString fileName = raw.mid(nameStart);
    const qsizetype dot = extensionStart(fileName);
    const QString stem = raw.left(nameStart) + (dot < 0 ? fileName : fileName.left(dot));
    const QString ext = dot < 0 ? QString() : fileName.mid(dot);

    // The input being added is always in the kept set, so even with overwrite chosen the result
    // never names it.
    QSet<QString> kept{samePathKey(req.inputPath)};
    for (const QString& p : req.inputsToKeep)
        kept.insert(samePathKey(p));

    auto free = [&](const QString& candidate) {
        if (kept.contains(samePathKey(candidate)))
            return false;
        // isKeptInput is asked only after the candidate is found to exist, as the request's
        // contract says.
        if (req.isKeptInput && QFileInfo::exists(candidate) && req.isKeptInput(candidate))
            return false;
        if (req.overwrite)
            return true;
        // With ignoreFilesOnDisk set, only taken names block a candidate, so the result does not
        // depend on the folder's contents.
        return (req.ignoreFilesOnDisk || !QFileInfo::exists(candidate)) &&
               !containsName(req.takenFileNames, fileNameOf(candidate));
    };

    QString candidate = stem + ext;
    // Numbering starts at 1 and stops at the first free candidate: if report.mp4 and report_1.mp4
    // are taken, report_2.mp4 is returned.
    for (int n = 1; !free(candidate); ++n)
        candidate = stem + QLatin1Char('_') + QString::number(n) + ext;
    return candidate;
}

} // namespace conversion
