#pragma once
// Where the program keeps the files it writes for itself: "option.ini", and whatever else
// lives beside it. The folder of the program file when the program may write there and is
// not an installed copy (a build tree, a portable copy); otherwise the user's configuration
// folder "chenfan" under $XDG_CONFIG_HOME, or under ~/.config when that is unset, empty or
// not an absolute path.

#include <QString>

namespace settings {

// The facts the rule looks at.
struct SettingsPlaceFacts {
    QString programFolder;
    bool programFolderWritable = false;
    bool installedCopy = false; // the program runs from <prefix>/bin of an installed copy
    QString xdgConfigHome;      // the variable's value; empty when unset
    QString homeFolder;
};

// The folder for these facts, without a trailing separator. Pure: touches no file.
QString settingsFolderFor(const SettingsPlaceFacts& facts);

// The facts of the running program and its environment.
SettingsPlaceFacts runningProgramFacts();

// settingsFolderFor(facts), created with its missing parents (readable by the user alone)
// when it is not the program's folder. A folder that cannot be created is still returned; the
// failure shows as the failure of the first write into it.
QString makeSettingsFolder(const SettingsPlaceFacts& facts);

// The folder for the running program, made ready for writing.
QString settingsFolder();

// "option.ini" in settingsFolder(), full path.
QString settingsFilePath();

} // namespace settings
