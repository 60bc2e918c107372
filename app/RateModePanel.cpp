/*
 * A pop-up frame for choosing how rates are set. It has three radio buttons in a button group
 * whose ids are the RateMode values, an editable size box, and a quality spin box kept in step
 * with a slider. setSettings fills the controls with their signals blocked. Every user change then
 * goes through follow(), which reads the controls back through settings(), enables OK only when
 * that gives a value, rewrites the hint and resizes the panel. OK closes the panel and emits
 * chosen; Cancel only closes it.
 */
#include "RateModePanel.h"

#include "Analysis.h"
#include "ListTexts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>

#include <cmath>

using conversion::RateMode;

namespace {

// The size box's entry for a byte count: conversion::sizeText's text without its last two
// characters, followed by " MB", in the same form as the quick choices.
QString sizeEntry(int64_t bytes) {
    return conversion::sizeText(bytes).chopped(2) + QStringLiteral(" MB");
}

// The hint's width; its height follows its text.
constexpr int kHintWidth = 260;

} // namespace

// With Qt::Popup the frame is its own window and closes on a click outside it;
// WA_WindowPropagation lets it take the parent's font and palette.
RateModePanel::RateModePanel(QWidget* parent) : QFrame(parent, Qt::Popup) {
    setObjectName(QStringLiteral("ratePanel"));
    setFrameShape(QFrame::StyledPanel);
    setAttribute(Qt::WA_WindowPropagation);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);

    // Each button's id is its RateMode as an int, so checkedId() converts straight back in
    // settings() and follow().
    modes_ = new QButtonGroup(this);
    bitrate_ = new QRadioButton(conversion::rateModeName(RateMode::Bitrate), this);
    targetSize_ = new QRadioButton(conversion::rateModeName(RateMode::TargetSize), this);
    fixedQuality_ = new QRadioButton(conversion::rateModeName(RateMode::Quality), this);
    modes_->addButton(bitrate_, static_cast<int>(RateMode::Bitrate));
    modes_->addButton(targetSize_, static_cast<int>(RateMode::TargetSize));
    modes_->addButton(fixedQuality_, static_cast<int>(RateMode::Quality));

    presets_ = new QLabel(this);
    presets_->setEnabled(false);

    size_ = new QComboBox(this);
    size_->setObjectName(QStringLiteral("rateSize"));
    size_->setEditable(true);
    // Typing a size and pressing Enter does not add it to the quick choices.
    size_->setInsertPolicy(QComboBox::NoInsert);
    // a number is taken as typed: "1" is not completed to "10 MB"
    size_->setCompleter(nullptr);
    for (int mb : conversion::kQuickTargetMegabytes)
        size_->addItem(QStringLiteral("%1 MB").arg(mb));
    size_->setToolTip(QStringLiteral("常用的大小，也可以输入其他大小（以 MB 为单位，"
                                     "1MB = 1,048,576 字节）"));

    quality_ = new QSpinBox(this);
    quality_->setObjectName(QStringLiteral("rateQuality"));
    quality_->setRange(conversion::kBestQuality, conversion::kWorstQuality);
    qualitySlider_ = new QSlider(Qt::Horizontal, this);
    qualitySlider_->setRange(conversion::kBestQuality, conversion::kWorstQuality);
    qualitySlider_->setFixedWidth(90);
    auto* qualityRow = new QHBoxLayout;
    qualityRow->setSpacing(6);
    qualityRow->addWidget(qualitySlider_);
    qualityRow->addWidget(quality_);

    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("rateHint"));
    hint_->setWordWrap(true);
    hint_->setFixedWidth(kHintWidth);
    hint_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hint_->setEnabled(false);

    ok_ = new QPushButton(QStringLiteral("确定"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    ok_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);

    grid->addWidget(bitrate_, 0, 0);
    grid->addWidget(presets_, 0, 1);
    grid->addWidget(targetSize_, 1, 0);
    grid->addWidget(size_, 1, 1);
    grid->addWidget(fixedQuality_, 2, 0);
    grid->addLayout(qualityRow, 2, 1);
    grid->addWidget(hint_, 3, 0, 1, 2);
    grid->addLayout(buttons, 4, 0, 1, 2);
    // the panel takes the size its contents ask, so a longer hint makes it taller
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // idClicked comes only from the user's clicks, not from setChecked, so setSettings calls
    // follow() itself.
    connect(modes_, &QButtonGroup::idClicked, this, [this] { follow(); });
    // Picking or typing a size selects 目标大小, even while another mode was checked.
    connect(size_, &QComboBox::currentTextChanged, this, [this] {
        targetSize_->setChecked(true);
        follow();
    });
    // The spin box and slider mirror each other; the loop ends because setting an equal value
    // emits no valueChanged.
    connect(quality_, &QSpinBox::valueChanged, qualitySlider_, &QSlider::setValue);
    connect(qualitySlider_, &QSlider::valueChanged, quality_, &QSpinBox::setValue);
    connect(quality_, &QSpinBox::valueChanged, this, [this] {
        if (fixedQuality_->isEnabled())
            fixedQuality_->setChecked(true);
        follow();
    });
    connect(ok_, &QPushButton::clicked, this, &RateModePanel::accept);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    // Fills the controls and hint with default settings for a format with a picture before the
    // first popUp.
    setSettings({}, true);
}

QRadioButton* RateModePanel::modeButton(RateMode mode) const {
    switch (mode) {
    case RateMode::Bitrate:
        return bitrate_;
    case RateMode::TargetSize:
        return targetSize_;
    case RateMode::Quality:
        return fixedQuality_;
    }
    return nullptr;
}

// Matches a number with optional fraction (".5", "12.", "12.5"), then an optional "m" or "mb" in
// any case, with spaces allowed around. For example, "12.5 MB" gives 12.5 × 1,048,576 = 13,107,200
// bytes, while "1,5", "-3" or "12 GB" give nothing. Results outside kMinTargetBytes to
// kMaxTargetBytes are refused as well.
std::optional<int64_t> RateModePanel::megabytesOf(const QString& text) {
    static const QRegularExpression size(
        QStringLiteral(R"(^\s*(\d+(?:\.\d*)?|\.\d+)\s*(?:[mM][bB]?)?\s*$)"));
    const auto m = size.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const double bytes =
        std::round(m.captured(1).toDouble() * double(conversion::kBytesPerListMegabyte));
    if (bytes < double(conversion::kMinTargetBytes) || bytes > double(conversion::kMaxTargetBytes))
        return std::nullopt;
    return static_cast<int64_t>(bytes);
}

// Signals are blocked while values load; otherwise the size box's change would check 目标大小 and run
// follow() on half-filled controls.
void RateModePanel::setSettings(const conversion::RateSettings& current, bool video) {
    kept_ = current;
    video_ = video;
    presets_->setText(video ? QStringLiteral("按“视频比特率”和“音频比特率”")
                            : QStringLiteral("按“音频比特率”"));
    {
        const QSignalBlocker blockSize(size_);
        const QSignalBlocker blockQuality(quality_);
        const QSignalBlocker blockSlider(qualitySlider_);
        size_->setEditText(sizeEntry(current.targetBytes));
        quality_->setValue(current.quality);
        qualitySlider_->setValue(current.quality);
    }
    // A format without a picture has no quality to hold, unless a row already asks for it.
    fixedQuality_->setEnabled(video || current.mode == RateMode::Quality);
    fixedQuality_->setToolTip(video ? QString() : QStringLiteral("该格式没有视频"));
    quality_->setEnabled(fixedQuality_->isEnabled());
    qualitySlider_->setEnabled(fixedQuality_->isEnabled());
    // setChecked emits no idClicked, so the hint and OK follow only through the explicit call
    // below.
    modeButton(current.mode)->setChecked(true);
    follow();
}

// Fields the panel does not edit come from kept_. An unreadable size blocks only the 目标大小 mode: in
// the other modes the kept target size stays and settings are still returned.
std::optional<conversion::RateSettings> RateModePanel::settings() const {
    conversion::RateSettings s = kept_;
    s.mode = static_cast<RateMode>(modes_->checkedId());
    s.quality = quality_->value();
    const auto bytes = megabytesOf(size_->currentText());
    if (bytes)
        s.targetBytes = *bytes;
    else if (s.mode == RateMode::TargetSize)
        return std::nullopt;
    return s;
}

// Rebuilds the hint for the checked mode from settings(). In 目标大小 an unreadable size shows the
// input example instead and leaves OK disabled.
void RateModePanel::follow() {
    const auto s = settings();
    ok_->setEnabled(s.has_value());
    QString text;
    switch (static_cast<RateMode>(modes_->checkedId())) {
    case RateMode::Bitrate:
        text = video_ ? QStringLiteral("按预置选项中“视频比特率”和“音频比特率”的设置转换（默认）。"
                                       "文件大小随时长而定。")
                      : QStringLiteral("按预置选项中“音频比特率”的设置转换（默认）。文件大小随"
                                       "时长而定。");
        break;
    case RateMode::TargetSize:
        if (!s) {
            text = QStringLiteral("请输入以 MB 为单位的大小，例如 8 或 12.5"
                                  "（1MB = 1,048,576 字节）。");
            break;
        }
        text = QStringLiteral("转换后的文件不会超过 %1（1MB = 1,048,576 字节，与列表中的大小"
                              "相同）。")
                   .arg(conversion::sizeText(s->targetBytes));
        text += video_ ? QStringLiteral("程序按大小算出比特率，视频一般分两遍编码，转换时间"
                                        "大约加倍。")
                       : QStringLiteral("程序选用放得下的最高音频比特率。");
        break;
    case RateMode::Quality:
        text = QStringLiteral("画面质量保持不变，文件大小随画面内容而定。0 最好，51 最差，"
                              "常用 18 到 28。");
        break;
    }
    hint_->setText(text);
    // A wrapped label's height does not follow its text by itself; its height for a width never
    // comes out below its minimum, which the last text set.
    hint_->setMinimumHeight(0);
    hint_->setFixedHeight(hint_->heightForWidth(kHintWidth));
    // and the panel takes its new size now, shown or not
    if (layout())
        layout()->activate();
}

// adjustSize comes first so width() is the panel's new width. The panel's right edge then lines up
// with the anchor's: for a 120-pixel anchor and a 300-pixel panel, the panel starts 180 pixels
// left of it, just below it.
void RateModePanel::popUp(const conversion::RateSettings& current, bool video, QWidget* anchor) {
    setSettings(current, video);
    adjustSize();
    QPoint at = anchor->mapToGlobal(QPoint(anchor->width() - width(), anchor->height()));
    move(at);
    show();
    modeButton(current.mode)->setFocus();
}

// Does nothing while the size cannot be read. The panel closes before chosen is emitted, so
// receivers see it already hidden.
void RateModePanel::accept() {
    const auto s = settings();
    if (!s)
        return;
    close();
    emit chosen(*s);
}
