#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

QTranslator* installQtChinese(QCoreApplication* app) {
    auto translator = std::make_unique<QTranslator>(app);
    // qtbase holds the widgets' and dialogs' texts; the program's own texts are Chinese already
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    if (!QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator.release(); // the application owns it now
}
