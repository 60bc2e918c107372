#pragma once
// A short line over the preview's picture after a snapshot was saved: the file's name, for a
// few seconds, without taking the keyboard or stopping anything. A click on it opens the
// snapshot folder.

#include <QLabel>
#include <QTimer>

class SnapshotNotice : public QLabel {
    Q_OBJECT
public:
    static constexpr int kShownMs = 3000;

    explicit SnapshotNotice(QWidget* parent);
    // Shows "已保存快照：<name>" for kShownMs; a newer snapshot replaces an older one's line.
    void showSaved(const QString& filePath, const QString& folder);
    QString folder() const { return folder_; }

signals:
    void folderClicked(const QString& folder);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QTimer hide_;
    QString folder_;
};
