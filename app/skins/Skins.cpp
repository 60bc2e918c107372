/*
 * Builds each skin's look from compiled-in resources and applies it to the whole application. A
 * skin's JSON resource holds "vars" that fill the slots of the shared template.qss, optional
 * "extra" rules appended after it, and a "palette" object keyed by QPalette role names. LoadSkin
 * turns this into a SkinLook. SkinEngine applies a look and records the active index.
 * LoadSkinSetting, SaveSkinSetting and ChooseSkin connect the engine to the settings file and to a
 * chooser, and all three route any change through SelectSkin.
 */
#include "Skins.h"

#include "SettingRules.h"
#include "SkinChooserDialog.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QStyleFactory>

#include <array>

// The resource lives in a static library; nothing else would pull its initialiser in.
static void initSkinResources() {
    // Q_INIT_RESOURCE may not be used inside a namespace, which is why this wrapper stays at
    // global scope and resource() calls it before every read.
    Q_INIT_RESOURCE(skins);
}

namespace skins {

namespace {

struct SkinEntry {
    const char* name;     // UTF-8
    const char* resource; // file under ":/skins/"
};

// Indexed by skin number; a list longer than SkinCount would fail to compile.
constexpr std::array<SkinEntry, SkinCount> kSkins{{
    {"OFFICE2007蓝色", "office2007_remix.json"},
    {"金属光泽", "imetal2.json"},
    {"银色天地", "easylinecolor.json"},
    {"Mac风格", "snowleopard.json"},
    {"条纹色调", "ampix2.json"},
    {"纹理风格", "ampix3.json"},
    {"Ampix效果", "ampix.json"},
    {"绿色世界", "powerform_green.json"},
    {"深蓝色彩", "cyberobject.json"},
    {"OFFICE2007", "office2007_silver.json"},
}};

QByteArray resource(const QString& name) {
    initSkinResources();
    QFile file(QStringLiteral(":/skins/") + name);
    // If the file cannot be opened, the result is empty. LoadSkin then parses it to an empty
    // object, so every template slot stays unfilled.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fills the ${name} slots of the shared sheet with the skin's values. A slot the skin does not
// fill is left as it stands, which Qt's sheet parser rejects loudly.
QString fillTemplate(QString sheet, const QJsonObject& values) {
    // Static, so the pattern is compiled once. A slot name is lowercase letters and underscores;
    // for example "${frame_bg}" captures "frame_bg".
    static const QRegularExpression slot(QStringLiteral("\\$\\{([a-z_]+)\\}"));
    QString out;
    qsizetype last = 0;
    for (auto it = slot.globalMatch(sheet); it.hasNext();) {
        const auto m = it.next();
        // Copies the text between the previous slot and this one unchanged.
        out += QStringView(sheet).mid(last, m.capturedStart() - last);
        const QJsonValue value = values.value(m.captured(1));
        // Only string values fill a slot. A number or a missing key keeps the literal "${name}".
        out += value.isString() ? value.toString() : m.captured(0);
        last = m.capturedEnd();
    }
    // Appends whatever follows the last slot, or the whole sheet if it has no slots.
    out += QStringView(sheet).mid(last);
    return out;
}

QPalette paletteFrom(const QJsonObject& colours) {
    const QColor button(colours.value(QStringLiteral("Button")).toString());
    const QColor window(colours.value(QStringLiteral("Window")).toString());
    // The Button and Window colours are passed first so that the roles this constructor derives
    // from them exist before the explicit entries below override them.
    QPalette palette(button, window); // derives the light and shadow shades
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    for (auto it = colours.begin(); it != colours.end(); ++it) {
        bool ok = false;
        // Keys that are not ColorRole enumerator names, such as "Button" versus "button", fail the
        // lookup and are skipped.
        const int role = roles.keyToValue(it.key().toLatin1().constData(), &ok);
        if (ok)
            palette.setColor(QPalette::All, static_cast<QPalette::ColorRole>(role),
                             QColor(it.value().toString()));
    }
    // This runs after the loop, so disabled text in these three roles always uses the
    // PlaceholderText colour, whatever the loop set for them.
    const QColor disabled(colours.value(QStringLiteral("PlaceholderText")).toString());
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
}

} // namespace

QString SkinName(int index) {
    if (index < 0 || index >= SkinCount)
        return {};
    return QString::fromUtf8(kSkins[static_cast<size_t>(index)].name);
}

QStringList SkinNames() {
    QStringList names;
    for (int i = 0; i < SkinCount; ++i)
        names << SkinName(i);
    return names;
}

SkinLook LoadSkin(int index) {
    if (index < 0 || index >= SkinCount)
        return {};
    const QJsonObject skin =
        QJsonDocument::fromJson(
            resource(QString::fromLatin1(kSkins[static_cast<size_t>(index)].resource)))
            .object();
    QString sheet = fillTemplate(QString::fromUtf8(resource(QStringLiteral("template.qss"))),
                                 skin.value(QStringLiteral("vars")).toObject());
    // Extra rules come after the whole template, so at equal specificity they take precedence. A
    // non-string entry adds only an empty line.
    for (const QJsonValue rule : skin.value(QStringLiteral("extra")).toArray())
        sheet += QLatin1Char('\n') + rule.toString();
    return {sheet, paletteFrom(skin.value(QStringLiteral("palette")).toObject())};
}

SkinEngine::SkinEngine(QObject* parent) : QObject(parent) {
    // Fusion gives the sheets the same base style on every platform. The first skin is then
    // applied through apply, not SelectSkin, because active_ is still -1 here.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    apply(InitialSkin);
}

bool SkinEngine::SelectSkin(int index) {
    // Reselecting the active skin returns before reloading anything, so no repaint and no signal
    // follow.
    if (index == active_ || index < 0 || index >= SkinCount)
        return false;
    apply(index);
    // Emitted only after the look is in force and active_ is updated, so listeners that call
    // activeIndex see the new value.
    emit activeSkinChanged(index);
    return true;
}

void SkinEngine::apply(int index) {
    const SkinLook look = LoadSkin(index);
    // Palette first: the sheet is polished against it.
    QApplication::setPalette(look.palette);
    // Setting the application sheet repolishes every existing widget and applies to any widget
    // created later.
    qApp->setStyleSheet(look.styleSheet);
    active_ = index;
}

QString LoadSkinSetting(SkinEngine& engine, const settings::SettingsFile& file) {
    const auto stored = settings::ReadSkinIndex(file);
    // The stored index goes through the skin index rule. An invalid or unchanged value leaves the
    // current skin, and the result is ignored.
    engine.SelectSkin(stored.value);
    return stored.writeError;
}

void SaveSkinSetting(const SkinEngine& engine, const settings::SettingsFile& file) {
    settings::WriteSkinIndex(file, engine.activeIndex());
}

std::optional<int> ExecSkinChooser(QWidget* parent, int activeIndex) {
    SkinChooserDialog dialog(activeIndex, parent);
    // exec runs a local event loop until the dialog closes. Any result other than Accepted counts
    // as cancelled.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosenIndex();
}

void ChooseSkin(SkinEngine& engine, const settings::SettingsFile& file, QWidget* parent,
                const SkinChooser& chooser) {
    // The chooser is given the active index to preselect. A nullopt result skips SelectSkin.
    if (const auto chosen = chooser(parent, engine.activeIndex()))
        engine.SelectSkin(*chosen);
    // Saving after the selection means the file gets the index actually in force. For example, a
    // stored 12 that was rejected is overwritten with 1 even if the user cancels.
    SaveSkinSetting(engine, file);
}

} // namespace skins
