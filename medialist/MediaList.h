#pragma once
// The file list: its rows in order and the rules of editing them (the 501-row limit, task
// numbers that travel with moved rows and close up after a removal, renaming, planning a run
// with clash-free output names). No widgets: the window shows it through an item model, and
// anything else that wants to follow the list (a view, a save file) listens to its signals.
//
// Lives on the window's thread; not thread-safe.

#include "MediaRow.h"

#include <QObject>

#include <vector>

namespace medialist {

inline constexpr int kMaxRows = 501;

// Which part of a row a change touched.
enum class RowPart {
    Conversion = 0x1, // choice, settings or output name
    TaskNumber = 0x2,
    Records = 0x4, // IO1 / OO1
    Progress = 0x8,
    Finished = 0x10, // the row's task ended converted, or that mark went
    Everything = 0x1F,
};
Q_DECLARE_FLAGS(RowParts, RowPart)
Q_DECLARE_OPERATORS_FOR_FLAGS(RowParts)

// One task of a run, in row order: what Start hands to the engine.
struct PlannedTask {
    int row;                       // the row it converts
    engine::TInputOptions input;   // FileName is the row's input path
    QString outputPath;            // the output folder and the row's output name
    engine::TOutputOptions output; // the row's record with its settings applied
};

class MediaList : public QObject {
    Q_OBJECT
public:
    explicit MediaList(QObject* parent = nullptr);

    int size() const { return static_cast<int>(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    bool isFull() const { return size() >= kMaxRows; }
    const MediaRow& at(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
    const std::vector<MediaRow>& rows() const { return rows_; }
    // The bare output names the rows will write.
    QSet<QString> outputNames() const;

    // Appends a row; false, and nothing changed, when the list is full.
    bool append(MediaRow row);
    // Removes a row: the task numbers above its own come down by one (none for a row without
    // a task). Returns the removed row.
    MediaRow remove(int row);
    // Swaps a row with its neighbour; the two keep their task numbers and records (they
    // travel with their files). False at either end, for a row that does not exist.
    bool moveUp(int row);
    bool moveDown(int row);
    void clear();

    // A new output file name (no folder) and the full path its output record names. This and
    // a new conversion make a row that was converted before the list was restored one to
    // convert again.
    void rename(int row, const QString& outputName, const QString& outputPath);
    void setConversion(int row, const conversion::RowConversion& conversion);
    // "将当前格式应用到所有文件": every row takes `choice` (format, six entries and the settings
    // they give) and an output name made anew from its input, as a file added now would get
    // it: numbered clear of the files in `outputFolder` unless `overwrite`, of the names given
    // to the rows before it, and of every input of the list. Each row's output record is made
    // anew for the choice, as when a file is added. Rows keep their inputs and task numbers.
    void applyToAll(const conversion::CatalogueChoice& choice, const QString& outputFolder,
                    bool overwrite);
    void setProgress(int row, const engine::TProgressInfo& report);
    void setFinished(int row);

    // Start: the rows in order become tasks, except rows converted before the list was
    // restored; when only such rows are left, all of them convert again. Rows keep their
    // outputs, except that with `overwrite` off a row whose path an earlier row of this run
    // already writes gets a numbered name (the row shows it). Each row's records are completed
    // from its settings and kept; a row of the run takes the task number the run gives it
    // (task index + 1), a row left out has none (0).
    std::vector<PlannedTask> planRun(const QString& outputFolder, bool overwrite);

signals:
    // Qt's item-model order: "about to" before the change, the other after it.
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted(int first, int last);
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved(int first, int last);
    void aboutToBeCleared();
    void cleared();
    void rowsChanged(int first, int last, medialist::RowParts parts);

private:
    MediaRow& rowAt(int row) { return rows_.at(static_cast<std::size_t>(row)); }
    // The row's output changes: a result from before a restore no longer stands.
    static RowParts forgetEarlierResult(MediaRow& row);
    bool swap(int a, int b);

    std::vector<MediaRow> rows_;
};

} // namespace medialist
