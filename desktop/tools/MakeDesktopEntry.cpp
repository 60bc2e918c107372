// Writes the desktop entry: the template's lines, then MimeType= with the video and audio types
// of every file name pattern that the program's open dialogs offer, so that the file manager's
// "Open with" offers the program for the files it takes. Run by the build.
//
//   make_desktop_entry TEMPLATE OUTPUT

#include "RowTexts.h"

#include <QCoreApplication>
#include <QFile>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>
#include <set>
#include <vector>

namespace {

// A type counts as video or audio by its name, or by the generic icon the shared MIME database
// gives containers registered under "application/" (RealMedia, Flash); so does a container that
// such types specialise (ASF, for WMV and WMA).
bool isVideoOrAudio(const QMimeType& type) {
    const QString name = type.name();
    const QString icon = type.genericIconName();
    return name.startsWith(QLatin1String("video/")) || name.startsWith(QLatin1String("audio/")) ||
           icon == QLatin1String("video-x-generic") || icon == QLatin1String("audio-x-generic");
}

QStringList mediaTypesOfTheOpenDialogs() {
    const QMimeDatabase db;
    std::vector<QMimeType> matched;
    for (const auto& filter : medialist::openDialogFilters()) {
        for (QString pattern : QString::fromUtf8(filter.patterns).split(u';')) {
            pattern = pattern.trimmed().toLower();
            if (!pattern.startsWith(QLatin1String("*.")) || pattern == QLatin1String("*.*"))
                continue;
            const auto types = db.mimeTypesForFileName(QStringLiteral("x") + pattern.mid(1));
            matched.insert(matched.end(), types.begin(), types.end());
        }
    }
    std::set<QString> containers;
    for (const QMimeType& type : matched)
        if (isVideoOrAudio(type))
            for (const QString& parent : type.parentMimeTypes())
                containers.insert(parent);
    std::set<QString> types;
    for (const QMimeType& type : matched)
        if (isVideoOrAudio(type) || containers.count(type.name()))
            types.insert(type.name());
    return {types.begin(), types.end()};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: make_desktop_entry TEMPLATE OUTPUT\n");
        return 2;
    }
    QFile in(args[1]);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "make_desktop_entry: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    QString text = QString::fromUtf8(in.readAll());
    const QStringList types = mediaTypesOfTheOpenDialogs();
    if (types.isEmpty()) {
        std::fprintf(stderr, "make_desktop_entry: the MIME database knows none of the types\n");
        return 1;
    }
    if (!text.endsWith(u'\n'))
        text += u'\n';
    text += QStringLiteral("MimeType=") + types.join(u';') + QStringLiteral(";\n");

    QSaveFile out(args[2]);
    const QByteArray bytes = text.toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        std::fprintf(stderr, "make_desktop_entry: cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
