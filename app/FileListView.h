#pragma once
// The file list's view: a report list of whole rows with one selected at a time, a notice line
// under the rows (what an add is doing, or what it could not add), and clicks on the empty area
// that leave no row selected, as a list of files does on the desktop.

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
};
