#pragma once
// Files dropped from the file manager onto the widgets it watches (the list and the picture over
// an empty list): a drag of local files is taken while `accepting` says so, and the dropped
// paths are handed on. User-interface thread.

#include <QObject>
#include <QStringList>

#include <functional>

class QWidget;

class FileDrops : public QObject {
    Q_OBJECT
public:
    explicit FileDrops(QObject* parent = nullptr) : QObject(parent) {}
    void watch(QWidget* target);
    // Whether a drag is taken now; all are when this is not set.
    void setAccepting(std::function<bool()> accepting) { accepting_ = std::move(accepting); }

signals:
    void dropped(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> accepting_;
};
