/*
 * Tests where the settings folder lands. A parameter table runs settingsFolderFor over
 * combinations of writable, installed and XDG values, against one fixed program folder and home
 * folder. Three disk tests follow. The first has makeSettingsFolder create private nested folders
 * that then take a settings file. The second checks that the program folder is used untouched. The
 * third checks that runningProgramFacts reads the real environment.
 */
#include "SettingsLocation.h"
#include "SettingsFile.h"

#include "QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using settings::SettingsPlaceFacts;

namespace {

// One table row: the name used as the instance suffix, the two flags, the XDG value ("" for unset)
// and the folder expected.
struct PlaceCase {
    const char* name;
    bool writable;
    bool installed;
    const char* xdgConfigHome;
    const char* expected;
};

class SettingsPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(SettingsPlace, FollowsTheProgramFolderOrTheUsersConfigurationFolder) {
    const PlaceCase& c = GetParam();
    SettingsPlaceFacts facts;
    // The trailing slash must vanish from the result, because settingsFolderFor cleans the program
    // folder path.
    facts.programFolder = QStringLiteral("/opt/chenfan/bin/");
    facts.programFolderWritable = c.writable;
    facts.installedCopy = c.installed;
    facts.xdgConfigHome = QString::fromUtf8(c.xdgConfigHome);
    facts.homeFolder = QStringLiteral("/home/用户");
    EXPECT_EQ(settings::settingsFolderFor(facts), QString::fromUtf8(c.expected));
}

// The last argument names each instance after its row. "/cfg/" shows the XDG value being cleaned.
// A relative value falls back to the home folder's .config. The Installed rows show an installed
// copy passing over even a writable program folder.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsPlace,
    ::testing::Values(
        // a build tree or a portable copy: beside the program, whatever XDG says
        PlaceCase{"WritableFolder", true, false, "/cfg", "/opt/chenfan/bin"},
        PlaceCase{"WritableFolderNoXdg", true, false, "", "/opt/chenfan/bin"},
        // installed under /usr or read-only for this user
        PlaceCase{"ReadOnlyXdgSet", false, false, "/cfg/", "/cfg/chenfan"},
        PlaceCase{"ReadOnlyXdgUnset", false, false, "", "/home/用户/.config/chenfan"},
        PlaceCase{"ReadOnlyXdgRelative", false, false, "cfg", "/home/用户/.config/chenfan"},
        // an installed copy in a prefix the user may write (~/.local, or root under /usr)
        PlaceCase{"InstalledWritableXdgSet", true, true, "/cfg", "/cfg/chenfan"},
        PlaceCase{"InstalledWritableXdgUnset", true, true, "", "/home/用户/.config/chenfan"},
        PlaceCase{"InstalledReadOnly", false, true, "", "/home/用户/.config/chenfan"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SettingsFolder, UsersFolderIsMadePrivateWithItsParentsAndTakesTheSettingsFile) {
    QTemporaryDir dir;
    SettingsPlaceFacts facts;
    facts.programFolder = dir.filePath(QStringLiteral("bin"));
    facts.programFolderWritable = false;
    // Neither level of this XDG path exists, so makeUserFolder must create three folders, parent
    // first.
    facts.xdgConfigHome = dir.filePath(QStringLiteral("家/配置"));
    facts.homeFolder = dir.path();

    const QString folder = settings::makeSettingsFolder(facts);
    EXPECT_EQ(folder, dir.filePath(QStringLiteral("家/配置/chenfan")));
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    for (const QString& made :
         {QStringLiteral("家"), QStringLiteral("家/配置"), QStringLiteral("家/配置/chenfan")}) {
        const QFileInfo info(dir.filePath(made));
        ASSERT_TRUE(info.isDir()) << made.toStdString();
        // The mask keeps the owner bits and the group and other read bits, so this passes only
        // when the owner has all three rights and nobody else can read.
        EXPECT_EQ(info.permissions() & (ownerOnly | QFile::ReadGroup | QFile::ReadOther), ownerOnly)
            << made.toStdString();
    }
    // Only the chosen folder is created; the unused program folder stays absent.
    EXPECT_FALSE(QFileInfo::exists(facts.programFolder));

    const settings::SettingsFile file(folder + QStringLiteral("/option.ini"));
    file.WriteValue(QStringLiteral("Skin"), QStringLiteral("SetSkin"), QStringLiteral("3"));
    EXPECT_EQ(file.ReadValue(QStringLiteral("Skin"), QStringLiteral("SetSkin")),
              QStringLiteral("3"));

    // Asked again, the folder is there and keeps its file.
    EXPECT_EQ(settings::makeSettingsFolder(facts), folder);
    // The second call creates nothing, because the walk up stops at the first existing path.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/option.ini")));
}

TEST(SettingsFolder, ProgramFolderIsNeitherMadeNorChanged) {
    QTemporaryDir dir;
    SettingsPlaceFacts facts;
    facts.programFolder = dir.path();
    facts.programFolderWritable = true;
    facts.xdgConfigHome = dir.filePath(QStringLiteral("cfg"));
    facts.homeFolder = dir.path();
    // Writable and not installed returns the cleaned program folder; since that equals the program
    // folder, makeUserFolder is skipped and the XDG folder is never made.
    EXPECT_EQ(settings::makeSettingsFolder(facts), QDir::cleanPath(dir.path()));
    EXPECT_FALSE(QFileInfo::exists(facts.xdgConfigHome));
}

TEST(SettingsFolder, RunningProgramFactsComeFromItsFolderAndEnvironment) {
    // isNull tells an unset variable from an empty one, and the value is restored before any check
    // so a failure cannot leak the change into later tests.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/elsewhere/cfg");
    const SettingsPlaceFacts facts = settings::runningProgramFacts();
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);

    EXPECT_EQ(facts.programFolder, QCoreApplication::applicationDirPath());
    EXPECT_EQ(facts.xdgConfigHome, QStringLiteral("/elsewhere/cfg"));
    EXPECT_EQ(facts.homeFolder, QDir::homePath());
    // The tests run from the build tree: writable, and no installed copy.
    EXPECT_TRUE(facts.programFolderWritable);
    EXPECT_FALSE(facts.installedCopy);
}

} // namespace
