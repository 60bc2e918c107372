#include "SettingsLocation.h"

#include "ProgramFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <vector>

namespace settings {

namespace {

const QLatin1String kFolderName("chenfan");

// Creates the folder and its missing parents readable by the user alone, as the base
// directory rules ask of configuration folders. Folders that exist keep their permissions.
void makeUserFolder(const QString& folder) {
    std::vector<QString> missing;
    for (QString f = folder; !QFileInfo::exists(f);) {
        missing.push_back(f);
        const QString parent = QFileInfo(f).path();
        if (parent == f)
            break;
        f = parent;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (!QDir().mkdir(*it, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return;
}

} // namespace

QString settingsFolderFor(const SettingsPlaceFacts& facts) {
    if (facts.programFolderWritable && !facts.installedCopy)
        return QDir::cleanPath(facts.programFolder);
    // Relative paths in XDG variables are to be ignored, as the base directory rules say.
    const bool xdgUsable =
        !facts.xdgConfigHome.isEmpty() && QDir::isAbsolutePath(facts.xdgConfigHome);
    const QString base =
        xdgUsable ? facts.xdgConfigHome : facts.homeFolder + QStringLiteral("/.config");
    return QDir::cleanPath(base + QLatin1Char('/') + kFolderName);
}

SettingsPlaceFacts runningProgramFacts() {
    SettingsPlaceFacts facts;
    facts.programFolder = platform::programFolder();
    facts.programFolderWritable = platform::folderIsWritable(facts.programFolder);
    facts.installedCopy = platform::isInstalledCopy(facts.programFolder);
#ifdef Q_OS_WIN
    // Windows has no XDG variables; its per-user configuration folder stands in for them.
    facts.xdgConfigHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#else
    facts.xdgConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
#endif
    facts.homeFolder = QDir::homePath();
    return facts;
}

QString makeSettingsFolder(const SettingsPlaceFacts& facts) {
    const QString folder = settingsFolderFor(facts);
    if (folder != QDir::cleanPath(facts.programFolder))
        makeUserFolder(folder);
    return folder;
}

QString settingsFolder() {
    return makeSettingsFolder(runningProgramFacts());
}

QString settingsFilePath() {
    return settingsFolder() + QStringLiteral("/option.ini");
}

} // namespace settings
