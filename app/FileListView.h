#pragma once
// The file list's view: a report list of whole rows with one selected at a time, a notice line
// under the rows (what an add is doing, or what it could not add), clicks on the empty area
// that leave no row selected, as a list of files does on the desktop, and, during a run, the
// converting row kept in sight unless the user scrolls the list.

#include <QTreeView>

class QLabel;

class FileListView : public QTreeView {
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);

    // A line under the rows, with a tool tip; an empty text takes it away and gives the rows
    // their room back.
    void setNotice(const QString& text, const QString& toolTip = {});
    QString notice() const;
    QString noticeToolTip() const;

    // A run starts: the rows it converts are kept in sight from now on.
    void startFollowing();
    // Scrolls `row` into sight, unless the user has scrolled the list since startFollowing().
    void followRow(int row);
    bool userScrolled() const { return userScrolled_; }

signals:
    // A click anywhere in the list, on a row or not, after the selection followed it.
    void listClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void updateGeometries() override;

private:
    QLabel* notice_;
    bool placing_ = false;
    bool following_ = false; // scrolling for the run, not for the user
    bool userScrolled_ = false;
};
