#pragma once
// The skin chooser "选择皮肤": the ten skin names and a small preview drawn in the skin
// under the cursor. It only reports the choice; applying and storing it is ChooseSkin's work.

#include <QDialog>

class QListWidget;
class QWidget;

namespace skins {

class SkinChooserDialog : public QDialog {
    Q_OBJECT
public:
    explicit SkinChooserDialog(int activeIndex, QWidget* parent = nullptr);

    int chosenIndex() const; // the selected row, -1 when none
    QListWidget* list() const { return list_; }
    QWidget* preview() const { return preview_; }

private:
    void showPreview(int index);

    QListWidget* list_ = nullptr;
    QWidget* preview_ = nullptr;
};

} // namespace skins
