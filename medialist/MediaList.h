#pragma once
// The file list: its rows in order and the rules of editing them (the 501-row limit, task
// numbers that travel with moved rows and close up after a removal, renaming, planning a run
// with clash-free output names). No widgets: the window shows it through an item model, and
// anything else that wants to follow the list (a view, a save file) listens to its signals.
//
// Lives on the window's thread; not thread-safe.

#include "MediaRow.h"

#include "CatalogueChoice.h"
#include "TaskOptions.h"

#include <QObject>
#include <QStringList>
#include <optional>

#include <optional>
#include <vector>

namespace medialist {

inline constexpr int kMaxRows = 501;

// Which part of a row a change touched.
enum class RowPart {
    Settings = 0x1, // choice, profile or output name
    TaskNumber = 0x2,
    Progress = 0x8,
    Finished = 0x10, // the row's task ended, converted or failed, or that mark went
    Estimate = 0x20, // what its file should come to
    Everything = 0x3B,
};
Q_DECLARE_FLAGS(RowParts, RowPart)
Q_DECLARE_OPERATORS_FOR_FLAGS(RowParts)

// One task of a run, in row order: what Start hands to the engine.
struct PlannedTask {
    int row;                         // the row it converts
    conversion::TaskOptions options; // the engine's records for the row's settings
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
    // The task number a row added now takes: one above the highest in the list.
    int nextTaskNumber() const;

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

    // A new output file name (no folder). This and new settings make a row that was converted
    // before the list was restored one to convert again.
    void rename(int row, const QString& outputName);
    // Why `stem` + `extension` cannot be `row`'s output name (it would leave the output folder,
    // or the file system refuses it); nothing when it can. The name the row has is always taken.
    std::optional<QString> renameProblem(int row, const QString& stem,
                                         const QString& extension) const;
    void setSettings(int row, const conversion::RowSettings& settings);
    // The same, unless the new settings make the row's size target impossible where the old ones
    // did not: then nothing changes and the refusal, naming the smallest size that works, is
    // returned.
    QString setSettingsKeepingTarget(int row, const conversion::RowSettings& settings);
    // "将当前格式应用到所有文件": every row takes `choice` (format, six entries and the profile
    // they give) and an output name made anew from its input, as a file added now would get
    // it: numbered clear of the files in `outputFolder` unless `overwrite`, of the names given
    // to the rows before it, and of every input of the list. Rows keep their inputs, task
    // numbers and edit settings (trim, crop, turn, sound track, subtitles).
    void applyToAll(const conversion::CatalogueChoice& choice, const QString& outputFolder,
                    bool overwrite);
    // What applyToAll would do to size targets that fit: one line for each row whose target
    // the choice makes impossible ("第2行（a.avi）：目标大小 8MB 太小…"); empty when none.
    QStringList targetsLostByApplyToAll(const conversion::CatalogueChoice& choice,
                                        const QString& outputFolder, bool overwrite) const;
    // "合并为一个文件": `rows` (they join in list order, a joined row among them with its parts)
    // become one joined row (RowJoin.h) in the place of the first, which keeps its task number
    // and settings; one row alone becomes a joined row of one part, whose editor takes several
    // spans of its file. Returns that row, or -1 (nothing changed) for no rows or a joined row
    // alone.
    int join(std::vector<int> rows);
    // "取消合并": a joined row gives its parts back as rows in its place, each with its own
    // settings; the first keeps the joined row's task number, the others take new numbers. Returns
    // the first, or -1 for a row that is not joined or whose parts would overfill the list.
    int unjoin(int row);
    // A joined row's parts anew (its editor reorders them and keeps their spans); nothing for a
    // row that is not joined or for no parts.
    void setParts(int row, const std::vector<MediaRow>& parts);
    void setProgress(int row, const engine::TProgressInfo& report);
    // A sample encode of `input` with `settings` found the picture's rate: every row of that
    // input whose picture the settings tell (conversion::samePicture) takes it.
    void setSampledVideoBitrate(const QString& input, const conversion::RowSettings& settings,
                                int64_t videoBitrate);
    void setFinished(int row);
    // The row's task ended with an error; the row says so until its next run begins.
    void setFailed(int row, const QString& reason);
    // The run was stopped: a row that had begun but not finished has nothing to show for it
    // (its partial output is gone), so it shows no progress.
    void runStopped();

    // Start: the rows in order become tasks, except rows converted before the list was
    // restored; when only such rows are left, all of them convert again. Rows keep their
    // outputs, except that with `overwrite` off a row whose path an earlier row of this run
    // already writes gets a numbered name (the row shows it). A row of the run takes the task
    // number the run gives it (task index + 1) and loses the mark of an earlier failure; a row
    // left out has none (0).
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
    // The settings applyToAll gives each row, in row order.
    std::vector<conversion::RowSettings> settingsForAll(const conversion::CatalogueChoice& choice,
                                                        const QString& outputFolder,
                                                        bool overwrite) const;
    MediaRow& rowAt(int row) { return rows_.at(static_cast<std::size_t>(row)); }
    // The row's output changes: a result from before a restore no longer stands.
    static RowParts forgetEarlierResult(MediaRow& row);
    bool swap(int a, int b);
    void insertRows(int at, std::vector<MediaRow> rows);

    std::vector<MediaRow> rows_;
};

} // namespace medialist
