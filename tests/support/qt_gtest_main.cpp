#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Widget tests need a QApplication; plain tests do not mind one. The platform is chosen by
// QT_QPA_PLATFORM (the test script sets "offscreen").
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A home of the program's own, however it is started: nothing a test does (settings, the
    // default output folder, Qt's and the desktop's own files, the programs it runs) reaches
    // the real one.
    QTemporaryDir home(QDir(QDir::tempPath()).filePath(QStringLiteral("chenfan-test-home-XXXXXX")));
    if (home.isValid()) {
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/share"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral(".cache"))));
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
