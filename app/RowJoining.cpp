/*
 * Joins rows, splits them again and edits a joined row's parts on the window's behalf; the rules
 * themselves stay in MediaList. joinRows collects each row's input path, asks the chooser (the
 * dialog below unless setRowChooser replaced it) which rows join, and hands the result to
 * MediaList::join. unjoinRow and an accepted parts editor work the same way: they pass a row to
 * the list and select the row the list returns. At most one parts editor exists at a time. editor_
 * is a QPointer, so it reads null once that dialog deletes itself on close.
 */
#include "RowJoining.h"

#include "FileListModel.h"
#include "FileListView.h"
#include "JoinedRowEditor.h"
#include "MediaList.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The rows to join, ticked in a list of the list's inputs (the selected row and those after it
// ticked to begin with); at least one.
std::optional<std::vector<int>> chooseRowsInDialog(QWidget* parent, const QStringList& inputs,
                                                   int selected) {
    // The dialog lives on the stack and exec() blocks until it closes; every widget below is
    // parented to it, so all of them go with it on return.
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("合并为一个文件"));
    dialog.resize(480, 340);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(
        QStringLiteral("勾选要合并的文件，它们按列表中的顺序合并为一个文件（只选一个文件时，"
                       "可以在编辑中取它的几段）："),
        &dialog));
    auto* list = new QListWidget(&dialog);
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        auto* item = new QListWidgetItem(
            QStringLiteral("%1. %2").arg(i + 1).arg(QFileInfo(inputs[i]).fileName()), list);
        item->setToolTip(inputs[i]);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The ticks start from the selected row to the end, e.g. selected 2 of 5 ticks rows 2, 3
        // and 4. joinRows passes 0 when nothing is selected, so every row starts ticked.
        item->setCheckState(i >= selected ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(list, 1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("合并"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Reads the boxes afresh on each call and walks them top to bottom, so the indices come out
    // ascending and match the rows of `inputs`.
    const auto checked = [list] {
        std::vector<int> rows;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                rows.push_back(i);
        return rows;
    };
    // The ticks above were set before this connection, so OK starts enabled even if nothing is
    // ticked; after that, any change re-counts.
    QObject::connect(list, &QListWidget::itemChanged, box, [box, checked] {
        box->button(QDialogButtonBox::Ok)->setEnabled(!checked().empty());
    });
    layout->addWidget(box);
    // An accept with nothing ticked can still get here while OK has not yet been re-checked, so an
    // empty choice also counts as cancelled.
    if (dialog.exec() != QDialog::Accepted || checked().empty())
        return std::nullopt;
    return checked();
}

} // namespace

RowJoining::RowJoining(medialist::MediaList& list, FileListView* view, QWidget* window)
    : QObject(window), list_(list), view_(view), window_(window), chooser_(chooseRowsInDialog) {
    setObjectName(QStringLiteral("rowJoining"));
}

JoinedRowEditor* RowJoining::partsEditor() const {
    return editor_.data();
}

int RowJoining::selectedRow() const {
    const QModelIndexList rows = view_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void RowJoining::select(int row) {
    view_->selectionModel()->clearSelection();
    view_->selectionModel()->setCurrentIndex(view_->model()->index(row, 0),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
}

void RowJoining::joinRows() {
    // An empty list has nothing to join. While a parts editor is open no join happens, because its
    // accepted handler expects the rows to stay where they were.
    if (list_.isEmpty() || editor_)
        return;
    QStringList inputs;
    for (const medialist::MediaRow& r : list_.rows())
        inputs << r.inputPath;
    // selectedRow() gives -1 with no selection; it is clamped to 0 for the chooser.
    const auto chosen = chooser_(window_, inputs, std::max(0, selectedRow()));
    if (!chosen)
        return;
    const int row = list_.join(*chosen);
    // A negative row from the list means nothing was joined, and the selection is left as it was.
    if (row >= 0)
        select(row);
}

void RowJoining::unjoinRow() {
    // -1 (no selection) goes to the list as is; the list decides what to do with it, and a
    // negative result changes no selection.
    const int row = list_.unjoin(selectedRow());
    if (row >= 0)
        select(row);
}

void RowJoining::editParts(int row, const EditorServices& services) {
    // Only an existing joined row gets an editor, and only when none is open already.
    if (row < 0 || row >= list_.size() || !list_.at(row).joined() || editor_)
        return;
    auto* editor = new JoinedRowEditor(list_.at(row).parts, services, window_);
    // The dialog frees itself when it closes, and editor_ then reads null, so another editor can
    // open.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor_ = editor;
    // The input path is copied now so the handler can check that the row at `row` is still the
    // same one.
    const QString input = list_.at(row).inputPath;
    connect(editor, &QDialog::accepted, this, [this, editor, row, input] {
        // The editor holds the window's input: the row is where it was, unless it is gone.
        if (row >= list_.size() || !list_.at(row).joined() || list_.at(row).inputPath != input)
            return;
        list_.setParts(row, editor->parts());
        select(row);
    });
    // open() is window-modal and returns at once, unlike exec(), so the window keeps running its
    // events while the editor shows.
    editor->open();
}
