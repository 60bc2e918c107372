/*
 * Builds a modal skin chooser with the skin names on the left, a fixed-size sample window on the
 * right, and OK/Cancel below. Each change of the current row runs showPreview, which loads that
 * skin and sets its palette and sheet on the sample widget only, so the application keeps its look
 * while the user browses. OK, or activating a row, accepts the dialog, and the caller reads
 * chosenIndex afterwards. The constructor connects the signals before it sets the first row, so
 * that first selection already draws a preview.
 */
#include "SkinChooserDialog.h"

#include "Skins.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace skins {

SkinChooserDialog::SkinChooserDialog(int activeIndex, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("选择皮肤"));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(14);
    setFont(font);

    list_ = new QListWidget(this);
    list_->addItems(SkinNames());
    list_->setFixedWidth(170);

    // A miniature window with one of each kind of control, restyled on every selection.
    preview_ = new QWidget(this);
    preview_->setObjectName(QStringLiteral("skinPreview"));
    // A plain QWidget paints a style-sheet background only with this attribute set; without it the
    // preview would show the dialog's background instead of the skin's.
    preview_->setAttribute(Qt::WA_StyledBackground);
    preview_->setFixedSize(260, 230);
    auto* menu = new QMenuBar(preview_);
    menu->addMenu(QStringLiteral("文件"));
    menu->addMenu(QStringLiteral("帮助"));
    auto* group = new QGroupBox(QStringLiteral("预览"), preview_);
    auto* button = new QPushButton(QStringLiteral("按钮"), group);
    auto* check = new QCheckBox(QStringLiteral("复选框"), group);
    check->setChecked(true);
    auto* combo = new QComboBox(group);
    combo->addItems({QStringLiteral("下拉列表"), QStringLiteral("按钮")});
    auto* edit = new QLineEdit(QStringLiteral("文本框"), group);
    auto* slider = new QSlider(Qt::Horizontal, group);
    slider->setValue(40);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(button);
    groupLayout->addWidget(check);
    groupLayout->addWidget(combo);
    groupLayout->addWidget(edit);
    groupLayout->addWidget(slider);
    auto* previewLayout = new QVBoxLayout(preview_);
    // The menu bar sits above the group box, outside it, as it would in a real window.
    previewLayout->setMenuBar(menu);
    previewLayout->addWidget(group);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // in Chinese also where Qt's own translations are missing
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    auto* top = new QHBoxLayout;
    top->addWidget(list_);
    top->addWidget(preview_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // The dialog takes its layout's size hint and cannot be resized, which suits the fixed-width
    // list and the fixed-size preview.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Double-clicking a row, or pressing Enter on it, confirms just as OK does.
    connect(list_, &QListWidget::itemActivated, this, &QDialog::accept);
    connect(list_, &QListWidget::currentRowChanged, this, &SkinChooserDialog::showPreview);

    // An out-of-range index such as -1 or 10 falls back to row 0. Because the list starts with no
    // current row, this call always changes it, so showPreview runs once for the first preview.
    list_->setCurrentRow(activeIndex >= 0 && activeIndex < SkinCount ? activeIndex : 0);
}

int SkinChooserDialog::chosenIndex() const {
    // The list was filled from SkinNames in index order, so the row number is the skin index.
    return list_->currentRow();
}

void SkinChooserDialog::showPreview(int index) {
    // The resource is read and parsed again on every selection. An out-of-range index gives an
    // empty sheet and the default palette.
    const SkinLook look = LoadSkin(index);
    preview_->setPalette(look.palette);
    // A sheet set on preview_ reaches only it and its children, never the rest of the application.
    preview_->setStyleSheet(look.styleSheet);
}

} // namespace skins
