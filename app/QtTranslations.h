#pragma once
// Qt's own texts in Chinese: the buttons of message boxes and dialog button boxes, the labels of
// the open and folder dialogs ("查找范围", "文件名", "文件类型"), the menus of text boxes. They
// come from the translations installed with Qt (Debian's qt6-translations-l10n), in the folder
// Qt itself names.

class QCoreApplication;
class QTranslator;

// Installs Qt's Chinese translation into `app`, which owns the translator returned, with the
// few texts it lacks (deleting the translator removes both); nothing, changing nothing, when it
// is not installed on this machine: Qt's texts then stay English.
QTranslator* installQtChinese(QCoreApplication* app);
