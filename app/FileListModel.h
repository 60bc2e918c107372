#pragma once
// The file list as Qt's views see it: 25 columns over the rows of a medialist::MediaList, the
// caption column and the 24 sub-items with their captions and widths. Reads the list and never
// keeps a copy; the list's signals become the model's.

#include <QAbstractTableModel>

namespace medialist {
class MediaList;
}

// The "转换进度" cell's bar: a whole percent 0..100, or nothing while unknown.
constexpr int kProgressRole = Qt::UserRole + 7;

class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    FileListModel(medialist::MediaList* list, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The width a column opens with; 0 for the hidden ones, which stay hidden.
    static int columnWidth(int column);

private:
    medialist::MediaList* list_;
};
