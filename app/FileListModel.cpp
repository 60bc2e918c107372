/*
 * Exposes the media list to Qt's views as a flat table. Each data call reads the row from the list
 * and turns it, by role, into text, a mark, a tip, a lighter colour or a progress percent. The
 * constructor forwards the list's insert, remove, clear and change signals to the model's begin
 * and end calls, so views follow the list without the model holding rows. Column captions and
 * opening widths come from one table that is kept the size of the column count.
 */
#include "FileListModel.h"

#include "Glyphs.h"
#include "MediaList.h"

#include "Analysis.h"
#include "ListTexts.h"
#include "SizeEstimate.h"

#include <QGuiApplication>
#include <QPalette>

#include <iterator>

namespace {

using medialist::columnOf;
using S = conversion::SubItem;

struct ColumnSpec {
    const char* caption;
    int width; // 0: hidden
};

// The caption column and the 24 sub-items.
constexpr ColumnSpec kColumns[] = {
    {"输入文件", 80},  {"视频时间", 70},  {"文件大小", 70},  {"输出文件", 80},  {"转换进度", 70},
    {"", 0},           {"当前时间", 80},  {"转换大小", 80},  {"视频序号", 0},   {"视频类别", 0},
    {"视频选项", 0},   {"视频编码", 0},   {"音频编码", 0},   {"声音频道", 0},   {"VideoTag", 0},
    {"FileExt", 0},    {"视频分辨率", 0}, {"视频比特率", 0}, {"视频帧率", 0},   {"音频比特率", 0},
    {"音频采样率", 0}, {"视频缩放", 0},   {"视频能否", 0},   {"TargetType", 0}, {"NormType", 0},
};
// Fails the build when the table and the column count differ.
static_assert(std::size(kColumns) == medialist::kColumnCount);

// What the estimate in "转换大小" rests on, and what the row's size target says.
// A joined row's parts, one line each: the file, the length it gives and its edit.
QString joinedTip(const medialist::MediaRow& row) {
    // A header with the part count, then one numbered line per part: its path, its duration to
    // convert and, when edited, two spaces and the edit's summary.
    QStringList lines{QStringLiteral("合并为一个文件（%1 段）：").arg(row.parts.size())};
    for (size_t i = 0; i < row.parts.size(); ++i) {
        const medialist::MediaRow& part = row.parts[i];
        const QString edit = conversion::editSummary(part.settings.edit);
        lines << QStringLiteral("%1. %2  %3%4")
                     .arg(i + 1)
                     .arg(part.inputPath,
                          conversion::durationText(medialist::durationToConvertUs(part)),
                          edit.isEmpty() ? QString() : QStringLiteral("  ") + edit);
    }
    return lines.join(QLatin1Char('\n'));
}

// Chooses the tip by rate mode. A size target gives its refusal when it has one, else the target.
// Quality tells of a failed sample, a sample still pending, or the quality the estimate rests on.
// A bitrate estimate gets a tip only when there are bytes.
QString estimateTip(const medialist::MediaRow& row) {
    const conversion::RateSettings& rate = row.settings.rate;
    const auto bytes = medialist::estimatedBytes(row);
    switch (rate.mode) {
    case conversion::RateMode::TargetSize: {
        const QString refusal = conversion::sizeTargetRefusal(
            row.settings, medialist::sourceFactsOf(row.probe), conversion::SizeUnit::List);
        if (!refusal.isEmpty())
            return refusal;
        return QStringLiteral("预计大小。目标大小 %1（1MB = 1,048,576 字节），转换后的文件不会"
                              "超过它")
            .arg(conversion::sizeText(rate.targetBytes));
    }
    case conversion::RateMode::Quality:
        // A sample counts as failed only if it was made for the same picture settings; one made
        // for other settings falls through to the waiting text.
        if (!bytes && row.sample && row.sample->videoBitrate <= 0 &&
            conversion::samePicture(row.sample->settings, row.settings))
            return QStringLiteral("试转换没有成功，无法估计文件大小");
        if (!bytes)
            return QStringLiteral("正在试转换一小段，估计文件大小……");
        return QStringLiteral("预计大小，按试转换的几小段估计（固定画质 %1）").arg(rate.quality);
    case conversion::RateMode::Bitrate:
        // Falls out of the switch to the shared line below.
        break;
    }
    return bytes ? QStringLiteral("预计大小，按比特率和时长估计") : QString();
}

} // namespace

FileListModel::FileListModel(medialist::MediaList* list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {
    using medialist::MediaList;
    // Each of the list's about-to and done signals opens and closes the matching model bracket, so
    // they must arrive in pairs and in that order.
    connect(list, &MediaList::rowsAboutToBeInserted, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(list, &MediaList::rowsInserted, this, [this] { endInsertRows(); });
    connect(list, &MediaList::rowsAboutToBeRemoved, this,
            [this](int first, int last) { beginRemoveRows({}, first, last); });
    connect(list, &MediaList::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(list, &MediaList::aboutToBeCleared, this, [this] { beginResetModel(); });
    connect(list, &MediaList::cleared, this, [this] { endResetModel(); });
    connect(list, &MediaList::rowsChanged, this,
            [this](int first, int last, medialist::RowParts parts) {
                // a progress report touches only the four columns it writes, an estimate one
                const bool progressOnly = parts == medialist::RowPart::Progress;
                const bool estimateOnly = parts == medialist::RowPart::Estimate;
                // A progress change spans Progress to ConvertedSize and an estimate ConvertedSize
                // alone; any other set of parts, or a mix, repaints the whole row range.
                const int left = progressOnly   ? columnOf(S::Progress)
                                 : estimateOnly ? columnOf(S::ConvertedSize)
                                                : 0;
                const int right = progressOnly || estimateOnly ? columnOf(S::ConvertedSize)
                                                               : medialist::kColumnCount - 1;
                emit dataChanged(index(first, left), index(last, right));
            });
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: valid parents have no children.
    return parent.isValid() ? 0 : list_->size();
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : medialist::kColumnCount;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    // Rows past the list's end give nothing.
    if (!index.isValid() || index.row() >= list_->size())
        return {};
    const medialist::MediaRow& row = list_->at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return medialist::columnText(row, index.column());
    case Qt::DecorationRole:
        // an edited row (cut, cropped, turned, another sound track, subtitles) is marked
        if (index.column() == 0 && row.joined())
            return glyphs::small(glyphs::Small::Join, false);
        // Checked after the joined test, so a joined row shows only the join mark.
        if (index.column() == 0 && row.settings.edit.edited())
            return glyphs::small(glyphs::Small::Edit, false);
        return {};
    case Qt::ToolTipRole:
        // the caption column is narrow: its tip shows the whole path, and what an edit does
        if (index.column() == 0 && row.joined())
            return joinedTip(row);
        // Reached only for rows that are not joined: the path, with the edit's summary on a second
        // line when there is one.
        if (index.column() == 0) {
            const QString edit = conversion::editSummary(row.settings.edit);
            return edit.isEmpty() ? row.inputPath
                                  : row.inputPath + QStringLiteral("\n已编辑：") + edit;
        }
        // a row that failed says why
        if (index.column() == columnOf(S::Progress) && row.progress.failed)
            return row.progress.failure;
        if (index.column() == columnOf(S::ConvertedSize) && medialist::showsEstimate(row))
            return estimateTip(row);
        return {};
    // Greyed only while an estimate is shown or a sample is awaited.
    case Qt::ForegroundRole:
        // an estimate reads lighter than a size the row has written
        if (index.column() == columnOf(S::ConvertedSize) && medialist::showsEstimate(row) &&
            (medialist::estimatedBytes(row) || medialist::awaitsSample(row)))
            return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
        return {};
    case kProgressRole:
        // Empty while the percent is unknown, so no bar value is given.
        if (index.column() == columnOf(S::Progress)) {
            if (const auto percent = medialist::progressPercent(row.progress))
                return *percent;
        }
        return {};
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display captions; vertical headers get nothing.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= medialist::kColumnCount)
        return {};
    // Captions are stored as UTF-8 bytes.
    return QString::fromUtf8(kColumns[section].caption);
}

int FileListModel::columnWidth(int column) {
    // Out of range gives 0, the same as hidden.
    return column >= 0 && column < medialist::kColumnCount ? kColumns[column].width : 0;
}
