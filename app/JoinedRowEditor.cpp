/*
 * Shows the parts of a joined row as a numbered list and lets the user reorder, remove, edit or
 * extend them, working on its own copy in parts_. Every change to parts_ is followed by refresh(),
 * which rebuilds the list text from the parts and puts back a current row clamped into range. The
 * currentRowChanged handler then enables or disables the move and remove buttons. Editing opens at
 * most one RowEditor at a time, tracked by the QPointer partEditor_. That editor's accepted signal
 * writes the new edit settings back only if the same file still sits at the same index.
 */
#include "JoinedRowEditor.h"

#include "ListTexts.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

JoinedRowEditor::JoinedRowEditor(std::vector<medialist::MediaRow> parts, EditorServices services,
                                 QWidget* parent)
    : QDialog(parent), parts_(std::move(parts)), services_(std::move(services)) {
    setObjectName(QStringLiteral("JoinedRowEditor"));
    setWindowTitle(QStringLiteral("编辑合并的文件"));
    setWindowModality(Qt::WindowModal);
    resize(560, 360);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral(
            "各段按下面的顺序合并为一个文件；每段可以单独剪切、裁剪、旋转，选择音轨和字幕。"),
        this));
    auto* row = new QHBoxLayout;
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("parts"));
    row->addWidget(list_, 1);
    auto* buttons = new QVBoxLayout;
    // Makes a push button in the side column, wires its click to a member slot and returns it, so
    // the caller can keep it or add a tooltip.
    auto button = [this, buttons](const QString& text, void (JoinedRowEditor::*slot)()) {
        auto* b = new QPushButton(text, this);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    button(QStringLiteral("编辑片段…"), &JoinedRowEditor::editPart);
    button(QStringLiteral("添加片段"), &JoinedRowEditor::addSpan)
        ->setToolTip(QStringLiteral("在这一段之后再取同一文件的一段（从这一段的结束处开始）"));
    up_ = button(QStringLiteral("上移"), &JoinedRowEditor::moveUp);
    down_ = button(QStringLiteral("下移"), &JoinedRowEditor::moveDown);
    remove_ = button(QStringLiteral("删除片段"), &JoinedRowEditor::removePart);
    buttons->addStretch(1);
    row->addLayout(buttons);
    layout->addLayout(row, 1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    // The buttons follow the current row. With three parts and row 0 current, up is off and down
    // is on. Remove stays off while one part is left, which matches the guard in removePart().
    connect(list_, &QListWidget::currentRowChanged, this, [this] {
        const int i = currentPart();
        up_->setEnabled(i > 0);
        down_->setEnabled(i >= 0 && i + 1 < static_cast<int>(parts_.size()));
        remove_->setEnabled(parts_.size() > 1);
    });
    connect(list_, &QListWidget::itemDoubleClicked, this, &JoinedRowEditor::editPart);
    // refresh() already makes row 0 current when there are parts, because -1 is clamped up to 0.
    // The call after it keeps the first part current from the start.
    refresh();
    setCurrentPart(0);
}

int JoinedRowEditor::currentPart() const {
    return list_->currentRow();
}

void JoinedRowEditor::setCurrentPart(int part) {
    list_->setCurrentRow(part);
}

void JoinedRowEditor::refresh() {
    // The current row is read before clear() drops it, so the same index can be made current again
    // afterwards.
    const int current = currentPart();
    list_->clear();
    for (size_t i = 0; i < parts_.size(); ++i) {
        const medialist::MediaRow& part = parts_[i];
        const QString edit = conversion::editSummary(part.settings.edit);
        // Each line shows the part's number from 1, its file name, the duration it converts and,
        // when the edit summary is not empty, two spaces and that summary. The full path goes into
        // the tooltip.
        list_->addItem(QStringLiteral("%1. %2  %3%4")
                           .arg(i + 1)
                           .arg(QFileInfo(part.inputPath).fileName(),
                                conversion::durationText(medialist::durationToConvertUs(part)),
                                edit.isEmpty() ? QString() : QStringLiteral("  ") + edit));
        list_->item(static_cast<int>(i))->setToolTip(part.inputPath);
    }
    // Clamps the old row into 0..size-1. After the last of three parts is removed, row 2 becomes
    // row 1. With no parts the upper bound is -1, so no row is current.
    setCurrentPart(std::min(std::max(current, 0), static_cast<int>(parts_.size()) - 1));
}

void JoinedRowEditor::swapParts(int a, int b) {
    // Out-of-range indexes make this do nothing, so moving the first part up (b = -1) or the last
    // part down (b = size) is ignored. Otherwise the moved part stays current at its new index b.
    if (a < 0 || b < 0 || a >= static_cast<int>(parts_.size()) ||
        b >= static_cast<int>(parts_.size()))
        return;
    std::swap(parts_[static_cast<size_t>(a)], parts_[static_cast<size_t>(b)]);
    refresh();
    setCurrentPart(b);
}

void JoinedRowEditor::moveUp() {
    swapParts(currentPart(), currentPart() - 1);
}

void JoinedRowEditor::moveDown() {
    swapParts(currentPart(), currentPart() + 1);
}

void JoinedRowEditor::removePart() {
    const int i = currentPart();
    // The only part cannot be removed, so a joined row always keeps at least one. refresh() then
    // clamps the current row to a part that remains.
    if (i < 0 || parts_.size() <= 1)
        return;
    parts_.erase(parts_.begin() + i);
    refresh();
}

void JoinedRowEditor::addSpan() {
    const int i = currentPart();
    // Blocked while a part editor is open, because editPart() at the end would otherwise need a
    // second editor.
    if (i < 0 || partEditor_)
        return;
    medialist::MediaRow span = parts_[static_cast<size_t>(i)];
    conversion::EditSettings& edit = span.settings.edit;
    // The new span starts where the copied part ends and has an open end (0). For example, a part
    // cut at 10 s..25 s gives a span from 25 s to the end of the file. A part with no end set (0)
    // gives a span from 0.
    edit.startUs = edit.endUs > 0 ? edit.endUs : 0;
    edit.endUs = 0;
    // The span is inserted right after the current part and made current, so the editPart() call
    // that follows opens it.
    parts_.insert(parts_.begin() + i + 1, std::move(span));
    refresh();
    setCurrentPart(i + 1);
    editPart();
}

void JoinedRowEditor::editPart() {
    const int i = currentPart();
    if (i < 0 || partEditor_)
        return;
    const medialist::MediaRow& part = parts_[static_cast<size_t>(i)];
    // The editor gets the part's path, probe and edit settings plus the shared services.
    // WA_DeleteOnClose frees it when it closes; partEditor_ then reads null, which unblocks the
    // next edit.
    auto* editor = new RowEditor(part.inputPath, part.probe, part.settings.edit, services_, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    partEditor_ = editor;
    const QString input = part.inputPath;
    // The index and path are captured at opening. If the parts no longer have that file at that
    // index, the accepted result is dropped instead of being written onto a different part.
    connect(editor, &QDialog::accepted, this, [this, editor, i, input] {
        if (i >= static_cast<int>(parts_.size()) ||
            parts_[static_cast<size_t>(i)].inputPath != input)
            return;
        parts_[static_cast<size_t>(i)].settings.edit = editor->settings();
        refresh();
        setCurrentPart(i);
    });
    // open() shows the editor window-modally and returns at once; the result arrives later through
    // the accepted signal.
    editor->open();
}
