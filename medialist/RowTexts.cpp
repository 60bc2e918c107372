/*
 * Texts and file lists for the window: the open dialog's filter table, given as raw entries and as
 * Qt name filters, the files of a folder that match a mask, and the notice shown when a restore
 * left rows out. The functions share only the filter table and keep no state.
 */
#include "RowTexts.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <array>

namespace medialist {

namespace {
// Each entry is a description and its patterns separated by ';'. openDialogFilters hands the table
// out as it is, and openDialogNameFilters reshapes it for Qt.
constexpr std::array<FilterEntry, 42> kFilters{{
    {"所有文件格式 (*.*)", "*.*"},
    {"支持的视频/音频文件格式",
     "*.AVI;*.ASF;*.asx;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;*."
     "RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.SWF;*.FLAC;*.M4A;*.MID;*.MKA;"
     "*.MP2;*.MPA;*.MPC;*.APE;*.OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;*.DV;*.m4v;*.3g2;*.mkv;*.dv;*"
     ".yuv;*.h261;*.h264;*.mjpeg;*.dif;*.m4v;*.3gpp;*.3gp2;*.qt"},
    {"支持的视频文件格式",
     "*.AVI;*.ASF;*.asx;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;*."
     "RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.SWF;*.WV;*.TTA;*.AC3;*.DTS;*.DV;*.m4v;*.3g2;*.mkv;*.dv;*."
     "yuv;*.h261;*.h264;*.mjpeg;*.dif;*.m4v;*.3gpp;*.3gp2;*.qt"},
    {"支持的音频文件格式", "*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*."
                           "MPC;*.APE;*.OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3"},
    {"AVI文件 (*.avi)", "*.avi"},
    {"Real视频文件格式 (*.rm;*.rmvb)", "*.rm;*.rmvb"},
    {"MP4视频格式 (*.mp4;*.m4v)", "*.mp4;*.m4v"},
    {"MPEG视频格式 (*.mpg;*.mpeg)", "*.mpg;*.mpeg"},
    {"DVD视频格式 (*.vob)", "*.vob"},
    {"VCD/SVCD视频格式 (*.dat;*.mpg)", "*.dat;*.mpg"},
    {"ASF微软视频格式 (*.asf)", "*.asf"},
    {"WMV微软视频格式 (*.wmv)", "*.wmv"},
    {"手机3GPP文件格式 (*.3gp;*.3gpp)", "*.3gp;*.3gpp"},
    {"手机3GPP2文件格式 (*.3g2;*.3gp2)", "*.3g2;*.3gp2"},
    {"Flash动画格式 (*.swf)", "*.swf"},
    {"Flash视频格式 (*.flv)", "*.flv"},
    {"MKV视频媒体格式 (*.mkv)", "*.mkv"},
    {"Quick Time视频文件格式 (*.mov;*.qt)", "*.mov;*.qt"},
    {"DV数字视频文件格式 (*.dv;*.dif)", "*.dv;*.dif"},
    {"Raw h261类型文件 (*.h261)", "*.h261"},
    {"Raw h264类型文件 (*.h264)", "*.h264"},
    {"YUV类型文件 (*.yuv)", "*.yuv"},
    {"GIF图片动画格式 (*.gif)", "*.gif"},
    {"MJPEG视频格式(*.mjpg;*.mjpeg)", "*.mjpg;*.mjpeg"},
    {"TS视频格式 (*.ts)", "*.ts"},
    {"WMV高清HD视频格式 (*.xwmv)", "*.xwmv"},
    {"微软数字视频格式( *.dvr-ms)", "*.dvr-ms"},
    {"iTunes视频格式 (*.m4v)", "*.m4v"},
    {"MP3音频格式 (*.mp3)", "*.mp3"},
    {"CD音频格式 (*.cda)", "*.cda"},
    {"WMA微软音频格式 (*.wma)", "*.wma"},
    {"WAVE音频格式 (*.wav)", "*.wav"},
    {"REAL音频格式 (*.ra;*.ram)", "*.ra;*.ram"},
    {"MP4音频格式 (*.m4a;*.mp4)", "*.m4a;*.mp4"},
    {"AAC高级音频格式 (*.aac)", "*.aac"},
    {"AC3音频格式 (*.ac3)", "*.ac3"},
    {"Monkey音频格式 (*.ape;*.cue)", "*.ape;*.cue"},
    {"Flac无损压缩音频格式　(*.flac)", "*.flac"},
    {"MPEG音频编码格式(*.mpa)", "*.mpa"},
    {"MPEG 2音频编码格式(*.mp2)", "*.mp2"},
    {"OGG音频编码格式(*.ogg)", "*.ogg"},
    {"AIFF音频编码格式(*.aif; *.aiff)", "*.aif; *.aiff"},
}};
} // namespace

std::span<const FilterEntry> openDialogFilters() {
    return kFilters;
}

QStringList openDialogNameFilters() {
    QStringList filters;
    for (const auto& f : kFilters) {
        QStringList patterns =
            QString::fromUtf8(f.patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // Trimming turns "*.aif; *.aiff" into two clean patterns.
        for (QString& p : patterns)
            p = p.trimmed();
        // Qt reads the patterns from the bracket that ends the filter, separated by blanks. A
        // description that ends with its own patterns in brackets gives that bracket up to
        // them, so the dialog shows the patterns once.
        QString description = QString::fromUtf8(f.description);
        // "AVI文件 (*.avi)" becomes "AVI文件", then "AVI文件 (*.avi)" again with Qt's blank separators.
        // "支持的音频文件格式" has no bracket and only gains one. A bracket at position 0 is kept, so the
        // description never becomes empty.
        if (description.endsWith(QLatin1Char(')'))) {
            const qsizetype open = description.lastIndexOf(QLatin1Char('('));
            if (open > 0)
                description = description.left(open).trimmed();
        }
        filters << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters;
}

// Empty for a path that is not a folder. Otherwise it lists only that folder's files, hidden and
// system ones too, with no subfolders, sorted by name and each joined to the folder.
QStringList GetFilenames(const QString& folder, const QString& mask) {
    QStringList found;
    const QFileInfo info(folder);
    if (!info.isDir())
        return found;
    QDir dir(folder);
    // "*.*" means every file, also one without an extension, as it does on Windows
    dir.setNameFilters({mask == QLatin1String("*.*") ? QStringLiteral("*") : mask});
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    dir.setSorting(QDir::Name);
    QString base = folder;
    // A folder that already ends in a separator gets none more, so "C:/v/" and "a.avi" give
    // "C:/v/a.avi".
    if (!base.endsWith(QDir::separator()) && !base.endsWith(QLatin1Char('/')))
        base += QDir::separator();
    for (const QString& name : dir.entryList())
        found << base + name;
    return found;
}

// Builds a one-line text for the window and a longer tooltip, both empty when nothing vanished and
// no row was refused; namesListed caps the tooltip's lines in each group.
ListNotice restoreNotice(const QStringList& vanished, const std::vector<RefusedRow>& refused,
                         int namesListed) {
    QStringList texts, tips;
    if (!vanished.isEmpty()) {
        QStringList shown;
        // Up to three file names go in the text: with five vanished it lists three, the last
        // followed by 等, and counts 5; shown is never empty here, so last() is valid.
        for (const QString& p : vanished.mid(0, 3))
            shown << QFileInfo(p).fileName();
        if (vanished.size() > shown.size())
            shown.last() += QStringLiteral("等");
        texts << QStringLiteral("有 %1 个文件已不在原处，没有恢复：%2")
                     .arg(vanished.size())
                     .arg(shown.join(QStringLiteral("、")));
        for (const QString& p : vanished.mid(0, namesListed))
            tips << QDir::toNativeSeparators(p);
        // The tooltip gives full native paths, then one line with the whole count when some were
        // left out.
        if (vanished.size() > namesListed)
            tips << QStringLiteral("……等 %1 个文件").arg(vanished.size());
    }
    if (!refused.empty()) {
        QStringList rows;
        // Up to five row numbers go in the text, marked with 等 when more were refused.
        for (std::size_t i = 0; i < refused.size() && i < 5; ++i)
            rows << QStringLiteral("第%1行").arg(refused[i].number);
        if (refused.size() > 5)
            rows.last() += QStringLiteral("等");
        texts << QStringLiteral("有 %1 行的输出文件名会写到输出目录以外，没有恢复：%2")
                     .arg(refused.size())
                     .arg(rows.join(QStringLiteral("、")));
        const int count = static_cast<int>(refused.size());
        for (int i = 0; i < count && i < namesListed; ++i) {
            const RefusedRow& r = refused[static_cast<std::size_t>(i)];
            // Each refused row in the tooltip shows its number, its input path and the output name
            // that was refused.
            tips << QStringLiteral("第%1行：%2 → %3")
                        .arg(r.number)
                        .arg(QDir::toNativeSeparators(r.input), r.outputName);
        }
        if (count > namesListed)
            tips << QStringLiteral("……等 %1 行").arg(count);
    }
    // Groups are joined by a full-width semicolon in the text and by line breaks in the tooltip.
    return {texts.join(QStringLiteral("；")), tips.join(QLatin1Char('\n'))};
}

} // namespace medialist
