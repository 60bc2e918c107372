#include "AboutBox.h"
#include "FFmpegVCL.h"
#include "Glyphs.h"
#include "MainWindow.h"
#include "OptionsDialog.h"
#include "QtTranslations.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Qt's own dialogs and buttons speak the program's language
    if (!installQtChinese(&app))
        qWarning("Qt's Chinese translation (qtbase_zh_CN) was not found; Qt's own texts stay "
                 "English");
    QApplication::setApplicationName(QStringLiteral("晨帆FLV视频转换器"));
    // No display name: Qt would add it to every window's caption, and the captions are the
    // program's own texts ("提示", or the title with the run's progress).
    QApplication::setApplicationVersion(QStringLiteral("17.1.0.0"));
    QApplication::setWindowIcon(glyphs::appIcon());
#ifdef CHENFAN_APP_ID
    QApplication::setDesktopFileName(QStringLiteral(CHENFAN_APP_ID));
#endif

    TForm1 form1(settings::SettingsFile::forProgram());
    about::TForm2 form2(&form1);
    settings::TForm5 form5(
        form1.ini(), [&form1](bool on) { form1.FFVCL->SetPreview(on); }, &form1);
    form1.setDialogs(&form2, &form5);
    form1.show();

    // Once the window runs: the list a crash left is offered first, then the files named on
    // the command line join the list.
    QStringList files = QApplication::arguments();
    files.removeFirst();
    QTimer::singleShot(0, &form1, [&form1, files] {
        form1.offerRecovery();
        if (!files.isEmpty())
            form1.addPaths(files);
    });
    return QApplication::exec();
}
