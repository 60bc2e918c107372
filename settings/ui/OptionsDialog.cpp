/*
 * Builds the options dialog by hand with fixed geometry and exchanges its choices with the
 * settings file through the settings-rules functions. Loading goes through the nested Controls
 * adapter, which settings::LoadOptions calls key by key to set the widgets. Saving reads the
 * widgets back through the getters and hands them to settings::SaveOptions. The preview callback
 * is called on each toggle of the preview box and from setShowPreview. Errors go to the report
 * callback, and OK closes the dialog only after a save succeeds.
 */
#include "OptionsDialog.h"

#include "SettingRules.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <utility>

namespace settings {

// What LoadOptions sets, key by key.
class TForm5::Controls : public OptionControls {
public:
    explicit Controls(TForm5& dialog) : d(dialog) {}
    // The items are "1" to ThreadCountEntries from index 0, so entry 1 maps to index 0.
    void setThreadCount(int entry) override { d.threadCount_->setCurrentIndex(entry - 1); }
    // The choice is used as the group id given in the constructor, 0 to 3 in text order.
    void setAfterDone(int choice) override { d.afterDone_->button(choice)->setChecked(true); }
    void setThreadPriority(int choice) override { d.priority_->button(choice)->setChecked(true); }
    void setOverwrite(bool overwrite) override {
        // Id 0 means overwrite and id 1 means rename; overwrite() maps it back through checkedId()
        // == 0.
        d.overwrite_->button(overwrite ? 0 : 1)->setChecked(true);
    }
    void setShowPreview(bool on) override {
        // Passed on exactly once, whether or not the box changes.
        const QSignalBlocker blocker(d.previewBox_);
        d.previewBox_->setChecked(on);
        if (d.preview_)
            d.preview_(on);
    }

private:
    TForm5& d;
};

namespace {

QGroupBox* frame(QWidget* parent, const QString& title, const QRect& geometry) {
    auto* box = new QGroupBox(title, parent);
    box->setGeometry(geometry);
    return box;
}

// Adds a radio button with the group id `id` at `pos` inside its frame.
QRadioButton* choice(QButtonGroup* group, QGroupBox* box, const QString& text, int id,
                     const QPoint& pos, int width) {
    auto* button = new QRadioButton(text, box);
    button->setGeometry(QRect(pos, QSize(width, 24)));
    group->addButton(button, id);
    return button;
}

} // namespace

// CustomizeWindowHint with only WindowTitleHint keeps the title bar but drops the default
// title-bar buttons.
TForm5::TForm5(SettingsFile file, PreviewSink preview, QWidget* parent, ErrorReport report)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      file_(std::move(file)), preview_(std::move(preview)), report_(std::move(report)) {
    setWindowTitle(QStringLiteral("选项"));
    setFixedSize(561, 537);
    setModal(true);

    auto* afterDoneBox = frame(this, QStringLiteral("转换工作完成后"), {16, 12, 258, 176});
    afterDone_ = new QButtonGroup(this);
    const QString afterDoneTexts[] = {
        QStringLiteral("自动打开输出文件夹"), QStringLiteral("自动关闭计算机"),
        QStringLiteral(" 播放提示音乐"), QStringLiteral("不进行任何操作")};
    // Ids 0 to 3 follow text order, each 34 px lower: i = 2 sits at y = 98.
    for (int i = 0; i < 4; ++i)
        choice(afterDone_, afterDoneBox, afterDoneTexts[i], i, {24, 30 + i * 34}, 220);

    auto* overwriteBox = frame(this, QStringLiteral("如果输出文件存在时"), {287, 12, 258, 176});
    overwrite_ = new QButtonGroup(this);
    choice(overwrite_, overwriteBox, QStringLiteral("直接覆盖输出文件"), 0, {24, 30}, 220);
    choice(overwrite_, overwriteBox, QStringLiteral("自动重命名输出文件"), 1, {24, 64}, 220);

    auto* parametersBox = frame(this, QStringLiteral("转换参数"), {16, 200, 529, 112});
    auto* threadLabel =
        new QLabel(QStringLiteral("程序最大运行线程数--（同时进行转换的文件个数）"), parametersBox);
    threadLabel->setGeometry(24, 32, 380, 24);
    threadCount_ = new QComboBox(parametersBox);
    threadCount_->setGeometry(410, 32, 90, 24);
    threadCount_->setEditable(false);
    for (int n = 1; n <= ThreadCountEntries; ++n)
        threadCount_->addItem(QString::number(n));
    threadCount_->setMaxVisibleItems(8);
    threadLabel->setBuddy(threadCount_);
    previewBox_ = new QCheckBox(QStringLiteral("转换时进行实时视频预览"), parametersBox);
    previewBox_->setGeometry(24, 70, 300, 24);

    auto* priorityBox = frame(this, QStringLiteral("转换时CPU利用方式"), {16, 324, 529, 132});
    priority_ = new QButtonGroup(this);
    const QString priorityTexts[] = {
        QStringLiteral("系统空闲时进行"), QStringLiteral("最低优先级进行"),
        QStringLiteral("较低优先级进行"), QStringLiteral("正常优先级进行")};
    for (int i = 0; i < 4; ++i)
        choice(priority_, priorityBox, priorityTexts[i], i, {24 + (i % 2) * 260, 36 + (i / 2) * 44},
               220);

    ok_ = new QPushButton(QStringLiteral("确定"), this);
    ok_->setGeometry(350, 484, 90, 30);
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    cancel_->setGeometry(455, 484, 90, 30);

    // The defaults before anything is loaded; they equal the file's defaults.
    afterDone_->button(OpenOutputFolder)->setChecked(true);
    overwrite_->button(1)->setChecked(true);
    priority_->button(NormalPriority)->setChecked(true);
    threadCount_->setCurrentIndex(0);

    // Connected before LoadOptions, so user toggles reach preview_ live, while setShowPreview
    // blocks this path during a load.
    connect(previewBox_, &QCheckBox::toggled, this, [this](bool on) {
        if (preview_)
            preview_(on);
    });
    // OK goes through confirm, so a failed save keeps the dialog open; Cancel closes it without
    // writing.
    connect(ok_, &QPushButton::clicked, this, &TForm5::confirm);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // Runs last, because Controls writes into widgets that must already exist.
    LoadOptions();
}

void TForm5::LoadOptions() {
    Controls controls(*this);
    const QString error = settings::LoadOptions(file_, controls);
    // An empty string means the load succeeded. The report is anchored on the parent when there is
    // one, since the dialog is not yet shown during construction.
    if (!error.isEmpty() && report_)
        report_(parentWidget() ? parentWidget() : this, error);
}

bool TForm5::SaveOptions() {
    try {
        // The values go in the order SaveOptions' argument takes them; the thread count is passed
        // as the combo's text.
        settings::SaveOptions(
            file_, {threadCountText(), afterDone(), showPreview(), priority(), overwrite()});
    } catch (const SettingsWriteError& e) {
        if (report_)
            report_(this, e.text());
        // Only SettingsWriteError is caught here; the false return keeps confirm from accepting.
        return false;
    }
    return true;
}

void TForm5::confirm() {
    if (SaveOptions())
        accept();
}

int TForm5::afterDone() const {
    return afterDone_->checkedId();
}

bool TForm5::overwrite() const {
    return overwrite_->checkedId() == 0;
}

QString TForm5::threadCountText() const {
    return threadCount_->currentText();
}

int TForm5::threadCount() const {
    bool ok = false;
    const int n = threadCountText().toInt(&ok);
    // Falls back to 1 when the combo's text is no number.
    return ok ? n : 1;
}

bool TForm5::showPreview() const {
    return previewBox_->isChecked();
}

int TForm5::priority() const {
    // Scans the ids from IdlePriority to NormalPriority and keeps the last checked one; -1 remains
    // when none is checked.
    int chosen = -1;
    for (int id = IdlePriority; id <= NormalPriority; ++id)
        if (priority_->button(id)->isChecked())
            chosen = id;
    return chosen;
}

} // namespace settings
