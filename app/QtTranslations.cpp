#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstring>
#include <memory>

namespace {

// Texts that Qt's Chinese translation of this version lacks: the type column of the file
// dialogs ("Folder" beside every folder).
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* source, const char*, int) const override {
        if (!context || !source || std::strcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static constexpr struct {
            const char* source;
            const char* chinese; // UTF-8
        } kTexts[] = {
            {"Folder", "文件夹"}, {"File Folder", "文件夹"}, {"File", "文件"},
            {"Drive", "驱动器"},  {"Shortcut", "快捷方式"},  {"Alias", "替身"},
            {"Unknown", "未知"},
        };
        for (const auto& t : kTexts)
            if (std::strcmp(source, t.source) == 0)
                return QString::fromUtf8(t.chinese);
        return {};
    }
};

} // namespace

QTranslator* installQtChinese(QCoreApplication* app) {
    auto translator = std::make_unique<QTranslator>(app);
    // qtbase holds the widgets' and dialogs' texts; the program's own texts are Chinese already
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    if (!QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    // what it lacks; owned by it, so both go together
    QCoreApplication::installTranslator(new MissingQtTexts(translator.get()));
    return translator.release(); // the application owns it now
}
