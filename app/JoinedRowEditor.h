#pragma once
// The editor of a joined row: its parts in the order they convert, each a file with its own
// span and edits. A part is moved, removed, edited in the editor of one row (whose player plays
// that part, and whose 设为开始/设为结束 set its span), or followed by another span of its file.
// A dialog opened with open(), as the editor of one row; what it decides is read with parts()
// once it is accepted.

#include "MediaRow.h"
#include "RowEditor.h"

#include <QDialog>
#include <QPointer>

#include <vector>

class QListWidget;
class QPushButton;

class JoinedRowEditor : public QDialog {
    Q_OBJECT
public:
    JoinedRowEditor(std::vector<medialist::MediaRow> parts, EditorServices services,
                    QWidget* parent = nullptr);

    const std::vector<medialist::MediaRow>& parts() const { return parts_; }
    int currentPart() const;
    void setCurrentPart(int part);

    // What its buttons do, on the current part.
    void moveUp();
    void moveDown();
    void removePart(); // the last part stays
    // Another span of the current part's file after it: from where the part ends to the file's
    // end; its editor opens.
    void addSpan();
    // The editor of the current part: its player plays that part.
    void editPart();
    // That editor while it shows; null otherwise.
    RowEditor* partEditor() const { return partEditor_.data(); }

private:
    void refresh();
    void swapParts(int a, int b);

    std::vector<medialist::MediaRow> parts_;
    EditorServices services_;
    QListWidget* list_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPointer<RowEditor> partEditor_;
};
