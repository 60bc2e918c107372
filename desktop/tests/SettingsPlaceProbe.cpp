// Prints the settings file and the completion sound that a program in this probe's folder
// uses, one per line. The install test copies it beside the installed programs.
#include "ProgramFolders.h"
#include "SettingsLocation.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    out << settings::settingsFilePath() << '\n'
        << platform::programDataFile(QStringLiteral("sounds/ring001.wav")) << '\n';
    return 0;
}
