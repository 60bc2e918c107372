#pragma once
// "合并为一个文件" and "取消合并" (the 编辑 menu and the list's context menu), and the editor of a
// joined row: the window's side of joined rows. The rules live in the list (MediaList::join,
// unjoin, setParts); this picks the rows, selects the result and opens the dialogs.

#include "RowEditor.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class FileListView;
class JoinedRowEditor;

namespace medialist {
class MediaList;
}

class RowJoining : public QObject {
    Q_OBJECT
public:
    // Which rows join: given the list's inputs and the selected row, the rows chosen (any
    // order), or nothing when the choice is cancelled. A dialog by default.
    using RowChooser = std::function<std::optional<std::vector<int>>(
        QWidget* parent, const QStringList& inputs, int selected)>;

    RowJoining(medialist::MediaList& list, FileListView* view, QWidget* window);
    void setRowChooser(RowChooser chooser) { chooser_ = std::move(chooser); }

    void joinRows();  // 合并为一个文件: the chosen rows become one, which is then selected
    void unjoinRow(); // 取消合并: the selected joined row gives its rows back
    // The editor of joined row `row`; what it decides becomes the row's parts.
    void editParts(int row, const EditorServices& services);
    JoinedRowEditor* partsEditor() const;

private:
    int selectedRow() const;
    void select(int row);

    medialist::MediaList& list_;
    FileListView* view_;
    QWidget* window_;
    RowChooser chooser_;
    QPointer<JoinedRowEditor> editor_;
};
