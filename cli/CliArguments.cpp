/*
 * Turns the command-line arguments into a ParseResult: help, version, the format list, one
 * format's presets, or a conversion request whose every value has been checked against the
 * catalogue. Conversion flags are first collected in one pass, taking --name=value or the
 * following argument as the value. They are then checked in a fixed order, so the first error
 * found is the one reported. It also produces the help, version, format and preset listings.
 * planConversions turns a request into planned tasks, using the same task options a batch window
 * hands the engine.
 */
#include "CliArguments.h"

#include "ConversionPlan.h"
#include "Formats.h"
#include "OutputNaming.h"
#include "PresetChoice.h"
#include "TaskOptions.h"
#include "TimeCode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace cli {

using catalogue::PresetKind;

namespace {

// Upper bound for -j, checked once every argument is read.
constexpr int kMaxJobs = 64;

// At most nine ASCII digits, so toInt never overflows: the largest accepted is 999999999. Signs,
// spaces and an empty text fail, while leading zeros pass.
bool isDecimal(const QString& s) {
    if (s.isEmpty() || s.size() > 9)
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

std::optional<int> liveCode(const QString& text) {
    if (!isDecimal(text))
        return std::nullopt;
    // Leading zeros are accepted, so "0100" names format 100 while "015" is 15 and is no live
    // format.
    const int code = text.toInt();
    if (!catalogue::findFormat(code))
        return std::nullopt;
    return code;
}

// The path itself, or the nearest folder above it, when that is a file (then no folder can be
// made there); empty when the folder exists or can be made.
QString fileInPlaceOfFolder(const QString& absolutePath) {
    // Walks up the parents until one exists. For /a/b/c where /a/b is a file, /a/b/c is missing,
    // then /a/b exists as a file and is returned.
    for (QString path = absolutePath; !path.isEmpty();) {
        const QFileInfo info(path);
        if (info.exists())
            return info.isDir() ? QString() : path;
        const QString parent = info.path();
        // At the root QFileInfo::path() gives the path back, which ends the walk.
        if (parent == path)
            break;
        path = parent;
    }
    return {};
}

QString unknownCode(const QString& text) {
    return QStringLiteral("未知的格式代码“%1”（用 --list-formats 查看全部格式）").arg(text);
}

// The flags for whole folders, going on after an interruption, shards and scripts. A switch
// sets its field of `req` and answers true; any other argument is not one of them.
bool takeLibrarySwitch(const QString& arg, ConvertRequest& req) {
    if (arg == QStringLiteral("-r") || arg == QStringLiteral("--recursive"))
        req.recursive = true;
    else if (arg == QStringLiteral("--skip-existing"))
        req.skipExisting = true;
    else if (arg == QStringLiteral("--dry-run"))
        req.dryRun = true;
    else if (arg == QStringLiteral("-v") || arg == QStringLiteral("--verbose"))
        req.verbose = true;
    else
        return false;
    return true;
}

// The value flags of this group; both take their value through takeLibraryValue.
bool isLibraryValueFlag(const QString& name) {
    return name == QStringLiteral("--shard") || name == QStringLiteral("--progress");
}

// Sets the field of a flag that isLibraryValueFlag named; the error, or empty.
QString takeLibraryValue(const QString& name, const QString& value, ConvertRequest& req) {
    constexpr int kMaxShards = 1000000;
    if (name == QStringLiteral("--shard")) {
        const qsizetype slash = value.indexOf(u'/');
        const QString k = value.left(slash), n = value.mid(slash + 1);
        // "2/5" gives shard 2 of 5, while "0/5", "6/5", "5" or a signed number fails.
        if (slash < 0 || !isDecimal(k) || !isDecimal(n) || k.toInt() < 1 || k.toInt() > n.toInt() ||
            n.toInt() > kMaxShards)
            return QStringLiteral("--shard 需要 K/N（1 ≤ K ≤ N ≤ %1），而不是“%2”")
                .arg(kMaxShards)
                .arg(value);
        req.shardIndex = k.toInt();
        req.shardCount = n.toInt();
        return {};
    }
    // Only --progress reaches here, since isLibraryValueFlag admits just the two names; json and
    // human are the only values.
    if (value == QStringLiteral("json") || value == QStringLiteral("human")) {
        req.jsonProgress = value == QStringLiteral("json");
        return {};
    }
    return QStringLiteral("--progress 只接受 json 或 human，而不是“%1”").arg(value);
}

// One --span START-END into the request; the reason when it is no span.
QString readSpan(const QString& value, ConvertRequest& req) {
    const QString bad =
        QStringLiteral("--span 需要 开始-结束 形式的一段时间（时间写法同 --start），而不是“%1”")
            .arg(value);
    const qsizetype dash = value.indexOf(u'-');
    // The dash must be the only one and must not lead: "1:00-2:30" splits at the dash, while "-5"
    // and "1-2-3" fail.
    if (dash <= 0 || dash != value.lastIndexOf(u'-'))
        return bad;
    // Each side is trimmed, so "1:00 - 2:30" works, and each is read like --start.
    const auto start = conversion::parseTimeCode(value.left(dash).trimmed());
    const auto end = conversion::parseTimeCode(value.mid(dash + 1).trimmed());
    if (!start || !end)
        return bad;
    // A span that ends where it starts, as "90-90", is refused; spans are appended in the order
    // given.
    if (*end <= *start)
        return QStringLiteral("--span %1：开始时间必须早于结束时间").arg(value);
    req.spans.push_back({*start, *end});
    return {};
}

// The categories' captions by format code, for listing.
QString categoryCaptionOf(int code) {
    // Linear scan of all categories; a code found in none gives an empty caption.
    for (const auto& c : catalogue::categories())
        for (const auto& f : c.formats)
            if (f.code == code)
                return QString::fromUtf8(c.caption);
    return {};
}

// One edit flag into the request; the reason when its value is no such value. Whether it fits
// each input is checked once the inputs are probed (EditChecks.h).
QString readEditFlag(const QString& name, const QString& value, ConvertRequest& req) {
    conversion::EditSettings& e = req.edit;
    if (name == QStringLiteral("--start") || name == QStringLiteral("--end")) {
        // --start and --end are not compared here, since either can come first; that check follows
        // all arguments.
        const auto us = conversion::parseTimeCode(value);
        if (!us)
            return QStringLiteral("%1 需要秒数或 [[时:]分:]秒[.毫秒] 形式的时间，而不是“%2”")
                .arg(name, value);
        // --end 0 is refused because the later check reads an end of 0 or less as no end at all.
        if (name == QStringLiteral("--start"))
            e.startUs = *us;
        else if (*us <= 0)
            return QStringLiteral("--end 的时间必须大于 0");
        else
            e.endUs = *us;
        return {};
    }
    if (name == QStringLiteral("--crop")) {
        // auto clears any explicit rectangle, and an explicit one later clears auto, so the last
        // --crop wins.
        if (value == QStringLiteral("auto")) {
            req.cropAuto = true;
            e.crop = QRect();
            return {};
        }
        const QStringList parts = value.split(u':');
        std::array<int, 4> n{};
        bool ok = parts.size() == 4;
        for (qsizetype i = 0; ok && i < 4; ++i) {
            ok = isDecimal(parts[i]);
            n[static_cast<std::size_t>(i)] = ok ? parts[i].toInt() : 0;
        }
        // X and Y may be 0 but width and height may not: "640:360:0:60" becomes a 640×360
        // rectangle at (0, 60).
        if (!ok || n[0] <= 0 || n[1] <= 0)
            return QStringLiteral(
                       "--crop 需要 宽:高:X:Y（非负整数，宽和高大于 0）或 auto，而不是“%1”")
                .arg(value);
        e.crop = QRect(n[2], n[3], n[0], n[1]);
        req.cropAuto = false;
        return {};
    }
    if (name == QStringLiteral("--rotate")) {
        // Only the three exact texts pass, so "0", "360" and "+90" are refused.
        if (value != QStringLiteral("90") && value != QStringLiteral("180") &&
            value != QStringLiteral("270"))
            return QStringLiteral("--rotate 只能是 90、180 或 270，而不是“%1”").arg(value);
        e.rotate = value.toInt();
        return {};
    }
    if (name == QStringLiteral("--flip")) {
        // Each --flip sets one direction, so giving both h and v sets both.
        if (value == QStringLiteral("h"))
            e.flipHorizontal = true;
        else if (value == QStringLiteral("v"))
            e.flipVertical = true;
        else
            return QStringLiteral("--flip 只能是 h（水平）或 v（垂直），而不是“%1”").arg(value);
        return {};
    }
    if (name == QStringLiteral("--audio-track")) {
        if (!isDecimal(value) || value.toInt() < 1)
            return QStringLiteral("--audio-track 需要从 1 开始的音轨序号，而不是“%1”").arg(value);
        e.audioTrack = value.toInt();
        return {};
    }
    // --subtitles: a stream's number, else a file.
    if (isDecimal(value)) {
        if (value.toInt() < 1)
            return QStringLiteral("--subtitles 的字幕流序号从 1 开始，而不是“%1”").arg(value);
        e.subtitleStream = value.toInt();
        e.subtitleFile.clear();
        return {};
    }
    // The file must exist and be readable now; its absolute path is stored.
    const QFileInfo info(value);
    if (!info.isFile() || !info.isReadable())
        return QStringLiteral("无法读取字幕文件：%1").arg(value);
    e.subtitleFile = info.absoluteFilePath();
    e.subtitleStream = 0;
    return {};
}

} // namespace

// Maps each preset kind to its long flag; the same function recognises those flags in
// parseArguments and names them in listings.
QString presetFlag(PresetKind kind) {
    switch (kind) {
    case PresetKind::FrameSize:
        return QStringLiteral("--frame-size");
    case PresetKind::VideoBitrate:
        return QStringLiteral("--video-bitrate");
    case PresetKind::FrameRate:
        return QStringLiteral("--frame-rate");
    case PresetKind::AudioBitrate:
        return QStringLiteral("--audio-bitrate");
    case PresetKind::SampleRate:
        return QStringLiteral("--sample-rate");
    case PresetKind::Aspect:
        return QStringLiteral("--aspect");
    }
    // Reached only for a value outside the six kinds, which then matches no flag.
    return {};
}

QString usageText() {
    return QStringLiteral(
        "用法：\n"
        "  chenfan-cli --list-formats\n"
        "  chenfan-cli --list-presets CODE\n"
        "  chenfan-cli -f CODE [-o DIR] [-j N] [--overwrite] [--no-metadata]\n"
        "              [--frame-size TEXT] [--video-bitrate TEXT] [--frame-rate TEXT]\n"
        "              [--audio-bitrate TEXT] [--sample-rate TEXT] [--aspect TEXT]\n"
        "              [--target-size SIZE|--quality N]\n"
        "              [--start TIME] [--end TIME] [--span START-END]... [--join FILE]\n"
        "              [--crop W:H:X:Y|auto] [--rotate 90|180|270] [--flip h|v]\n"
        "              [--audio-track N] [--subtitles FILE|N] [-r] [--skip-existing]\n"
        "              [--shard K/N] [--progress json] [--dry-run] [-v] FILE|DIR...\n"
        "  chenfan-cli --version\n"
        "  chenfan-cli --help\n"
        "\n"
        "  -f CODE      输出格式代码（见 --list-formats）\n"
        "  -o DIR       输出目录，默认为当前目录；不存在时在转换开始时创建\n"
        "  -j N         同时转换的文件数，默认 1\n"
        "  --overwrite  直接覆盖输出文件（默认自动重命名：name_1、name_2……）\n"
        "  --no-metadata  不保留源文件的标签（标题、歌手、专辑、拍摄日期和地点等）、封面、\n"
        "               章节和字幕轨；默认全部保留（便于分享时不带拍摄地点）\n"
        "  --target-size SIZE  目标大小：输出文件不会超过这个大小，例如 8M、25MB、700k、1.5G\n"
        "               （k、M、G 按 1000 计；KiB、MiB、GiB 按 1024 计）。视频按需要分两遍编码；\n"
        "               目标太小时不转换任何文件，并说明最小可行的大小\n"
        "  --quality N  固定画质：0（最好）到 51（最差），按 x264 的 crf 标度，23 为常用值；\n"
        "               其他编码器换算成各自相当的设置\n"
        "  --version    显示版本号\n"
        "  -h, --help   显示本帮助\n"
        "  预置选项的取值必须与 --list-presets CODE 列出的条目完全一致，例如 \"1200 kbps\"。\n"
        "\n"
        "  编辑（对每个文件）：\n"
        "  --start TIME     从此时间开始转换；TIME 为秒数或 [[时:]分:]秒[.毫秒]，如 90、1:30.5\n"
        "  --end TIME       转换到此时间为止\n"
        "  --span START-END 只保留这一段（时间写法同 --start），可重复：各段按给出的顺序\n"
        "                   接成一个文件，段与段之间的部分不要；不能与 --start/--end 同时使用\n"
        "  --join FILE      把所有输入按给出的顺序（文件夹中的文件按名称排序）合并为一个输出\n"
        "                   文件 FILE；画面、帧率和声音统一为第一个文件的（或预置选项的），\n"
        "                   形状不同的画面加黑边；MP4、MOV、MKV 输出每个文件（或片段）一个章节\n"
        "  --crop W:H:X:Y   裁剪画面（按转正后的画面，宽、高和位置为偶数）；auto 自动去除黑边\n"
        "  --rotate DEG     在源文件自身方向之上再顺时针旋转 90、180 或 270 度\n"
        "  --flip h|v       旋转之后水平（h）或垂直（v）翻转，可重复\n"
        "  --audio-track N  转换第 N 条音轨（从 1 开始）\n"
        "  --subtitles FILE|N  把字幕文件（.srt/.ass/.ssa）或第 N 个字幕流烧录到画面中\n"
        "  编辑参数在转换开始之前对照每个输入文件检查，有误时不写出任何文件。\n"
        "  -r, --recursive  输入为文件夹时，也转换其子文件夹中的文件\n"
        "  --skip-existing  输出文件已存在时跳过该输入：中断（Ctrl+C、kill、断电）后再次运行\n"
        "                   同一命令，只转换剩下的文件；不能与 --overwrite 同时使用\n"
        "  --shard K/N      只转换 N 份中的第 K 份（按输入相对路径的哈希分配）：N 台机器\n"
        "                   运行同一命令、K 取 1 到 N，每个输入恰好转换一次\n"
        "  --progress json  进度以 JSON 输出到标准错误，每行一个对象（事件 start、progress、\n"
        "                   done、failed、skipped，最后是 summary）\n"
        "  --dry-run        只列出转换计划（输入 → 输出）和格式，不转换任何文件；每个输入后\n"
        "                   给出预计大小（如 ≈12.3MB），最后一行是合计。固定画质（--quality）\n"
        "                   的预计大小来自几秒钟的试编码，每个文件需要稍等片刻\n"
        "  -v, --verbose    在标准错误上显示 FFmpeg 自己的日志（错误和警告）\n"
        "\n"
        "  输入可以是文件或文件夹：文件夹中的文件（隐藏文件除外）都作为输入，输出文件保持\n"
        "  它们相对于该文件夹的子文件夹结构，放在输出目录下（子文件夹按需创建）。不是媒体\n"
        "  文件、找不到或无法读取的输入各占标准错误的一行并计为失败，其余文件照常转换。\n"
        "  输出文件先写入同一文件夹中的隐藏临时文件（.名称.part-XXXXXX.扩展名），完成后才\n"
        "  改为正式名称；被强行结束的转换留下的临时文件，由下一次写入该文件夹的转换删除。\n"
        "\n"
        "  在终端上每个文件显示一行进度（进度条、百分比、速度为实时的倍数、剩余时间）；\n"
        "  输出不是终端时，每当百分比变化输出一行“[序号/总数] 百分比 文件”。\n"
        "  转换完成的文件路径输出到标准输出，进度和错误输出到标准错误；最后总结转换、跳过\n"
        "  和失败的数目，并列出每个失败的输入及原因。\n"
        "\n"
        "退出码：\n"
        "  0    全部输入转换成功（或已跳过）；或已输出列表、帮助、版本号\n"
        "  1    至少有一个输入转换失败，或不是可转换的文件\n"
        "  2    参数有误，或转换无法开始（没有转换任何文件）\n"
        "  130  被 Ctrl+C 中断（SIGTERM 为 143）；未完成的输出文件已删除\n");
}

QString versionText() {
    return QStringLiteral("chenfan-cli %1\n").arg(QCoreApplication::applicationVersion());
}

QString formatListText() {
    // One line per format in catalogue order, with code, category caption and title separated by
    // tabs.
    QString out;
    for (const auto& c : catalogue::categories())
        for (const auto& f : c.formats)
            out += QStringLiteral("%1\t%2\t%3\n")
                       .arg(f.code)
                       .arg(QString::fromUtf8(c.caption), QString::fromUtf8(f.title));
    return out;
}

QString presetListText(int code) {
    const catalogue::PresetAssignment* a = catalogue::presetAssignment(code);
    // A code with no preset assignment gives an empty text.
    if (!a)
        return {};
    const auto* format = catalogue::findFormat(code);
    QString out = QStringLiteral("%1\t%2\t%3\n")
                      .arg(code)
                      .arg(categoryCaptionOf(code), QString::fromUtf8(format->title));
    for (PresetKind kind : catalogue::kPresetFillOrder) {
        // A video drop-down of an audio-only format is marked as unchangeable but still listed
        // with its entries.
        const bool locked =
            a->videoListsDisabled &&
            std::find(catalogue::kVideoPresetKinds.begin(), catalogue::kVideoPresetKinds.end(),
                      kind) != catalogue::kVideoPresetKinds.end();
        // Each kind's heading carries its label, its flag and the lock note.
        out += QStringLiteral("\n%1 %2%3\n")
                   .arg(catalogue::presetLabel(kind), presetFlag(kind),
                        locked ? QStringLiteral("（该格式不可更改）") : QString());
        const auto& list = a->lists[static_cast<std::size_t>(catalogue::index(kind))];
        // The default entry is marked with * and the others with a space, so entries line up.
        for (std::size_t i = 0; i < list.entries.size(); ++i)
            out += QStringLiteral("%1 %2\n").arg(static_cast<int>(i) == list.defaultPosition
                                                     ? QStringLiteral("*")
                                                     : QStringLiteral(" "),
                                                 QString::fromUtf8(list.entries[i]));
    }
    return out;
}

ParseResult parseArguments(const QStringList& args, const QString& currentFolder) {
    // Every error becomes a result with no arguments and the message.
    auto fail = [](const QString& message) { return ParseResult{std::nullopt, message}; };

    // An empty list is an error, not help.
    if (args.isEmpty())
        return fail(QStringLiteral("没有给出任何参数（用 --help 查看用法）"));

    Arguments result;
    // Help is looked for in the whole list before anything else, so -h or --help anywhere, even
    // after -- or as a flag's value, asks for help.
    if (args.contains(QStringLiteral("-h")) || args.contains(QStringLiteral("--help"))) {
        result.command = Command::Help;
        return {result, {}};
    }
    // --version, --list-formats and --list-presets count only as the first argument and admit no
    // others beside their own value.
    if (args.first() == QStringLiteral("--version")) {
        if (args.size() != 1)
            return fail(QStringLiteral("--version 不接受其他参数"));
        result.command = Command::Version;
        return {result, {}};
    }
    if (args.first() == QStringLiteral("--list-formats")) {
        if (args.size() != 1)
            return fail(QStringLiteral("--list-formats 不接受其他参数"));
        result.command = Command::ListFormats;
        return {result, {}};
    }
    if (args.first() == QStringLiteral("--list-presets")) {
        if (args.size() != 2)
            return fail(QStringLiteral("--list-presets 需要且只需要一个格式代码"));
        const auto code = liveCode(args[1]);
        if (!code)
            return fail(unknownCode(args[1]));
        result.command = Command::ListPresets;
        result.code = *code;
        return {result, {}};
    }

    // Conversion: collect first, check afterwards, so every check knows the format.
    QString codeText;
    bool haveCode = false;
    QString folder = currentFolder;
    QString jobsText = QStringLiteral("1");
    bool overwrite = false;
    std::optional<QString> targetSizeText, qualityText;
    // One optional text per preset kind, indexed by index(kind); kinds left unset keep the
    // format's default position.
    std::array<std::optional<QString>, catalogue::kPresetKindCount> presetTexts;
    QStringList files;
    ConvertRequest& req = result.convert;
    // Flags whose value readEditFlag reads; --span and --join are handled on their own.
    static const QStringList kEditFlags{
        QStringLiteral("--start"),    QStringLiteral("--end"),  QStringLiteral("--crop"),
        QStringLiteral("--rotate"),   QStringLiteral("--flip"), QStringLiteral("--audio-track"),
        QStringLiteral("--subtitles")};
    QString joinText;

    // After --, every argument is an input, even one starting with a dash.
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // A lone - is an input, not a flag.
        if (optionsEnded || !arg.startsWith(u'-') || arg == QStringLiteral("-")) {
            files << arg;
            continue;
        }
        if (arg == QStringLiteral("--")) {
            optionsEnded = true;
            continue;
        }
        if (arg == QStringLiteral("--overwrite")) {
            overwrite = true;
            continue;
        }
        if (arg == QStringLiteral("--no-metadata")) {
            req.keepMetadata = false;
            continue;
        }
        // These switches take no value, so they are tested before the name=value split.
        if (takeLibrarySwitch(arg, result.convert))
            continue;
        // Listing commands only work as the first argument, so one found among conversion flags is
        // an error.
        if (arg == QStringLiteral("--list-formats") || arg == QStringLiteral("--list-presets") ||
            arg == QStringLiteral("--version"))
            return fail(QStringLiteral("%1 不能与转换参数一起使用").arg(arg));

        QString name = arg;
        std::optional<QString> value;
        // Only long flags take the --name=value form: "--frame-rate=25" gives the name
        // --frame-rate and the value 25, while "-f=5" stays one unknown name.
        if (arg.startsWith(QStringLiteral("--"))) {
            const qsizetype eq = arg.indexOf(u'=');
            if (eq > 0) {
                name = arg.left(eq);
                value = arg.mid(eq + 1);
            }
        }
        const bool known =
            name == QStringLiteral("-f") || name == QStringLiteral("-o") ||
            name == QStringLiteral("-j") || kEditFlags.contains(name) ||
            name == QStringLiteral("--span") || name == QStringLiteral("--join") ||
            name == QStringLiteral("--target-size") || name == QStringLiteral("--quality") ||
            isLibraryValueFlag(name) ||
            std::any_of(catalogue::kPresetFillOrder.begin(), catalogue::kPresetFillOrder.end(),
                        [&](PresetKind k) { return presetFlag(k) == name; });
        // Unknown flags fail at once, before any value is taken.
        if (!known)
            return fail(QStringLiteral("未知的选项“%1”（用 --help 查看用法）").arg(arg));
        // Without =, the next argument is the value whatever it looks like, so "-o -x" sets the
        // folder to -x.
        if (!value) {
            if (i + 1 >= args.size())
                return fail(QStringLiteral("选项 %1 缺少取值").arg(name));
            value = args[++i];
        }
        // A repeated -f, -o, -j, --join, --target-size, --quality or preset flag keeps its last
        // value. Edits follow readEditFlag's rules and spans accumulate.
        if (name == QStringLiteral("-f")) {
            codeText = *value;
            haveCode = true;
        } else if (name == QStringLiteral("-o")) {
            folder = *value;
        } else if (name == QStringLiteral("-j")) {
            jobsText = *value;
        } else if (kEditFlags.contains(name)) {
            const QString problem = readEditFlag(name, *value, req);
            if (!problem.isEmpty())
                return fail(problem);
        } else if (name == QStringLiteral("--span")) {
            const QString problem = readSpan(*value, req);
            if (!problem.isEmpty())
                return fail(problem);
        } else if (name == QStringLiteral("--join")) {
            if (value->isEmpty())
                return fail(QStringLiteral("--join 需要一个输出文件名"));
            joinText = *value;
        } else if (name == QStringLiteral("--target-size")) {
            targetSizeText = *value;
        } else if (name == QStringLiteral("--quality")) {
            qualityText = *value;
        } else if (isLibraryValueFlag(name)) {
            if (const QString error = takeLibraryValue(name, *value, result.convert);
                !error.isEmpty())
                return fail(error);
        } else {
            for (PresetKind k : catalogue::kPresetFillOrder)
                if (presetFlag(k) == name)
                    presetTexts[static_cast<std::size_t>(catalogue::index(k))] = *value;
        }
    }

    // -f is the one flag a conversion cannot do without.
    if (!haveCode)
        return fail(
            QStringLiteral("需要用 -f CODE 指定输出格式（用 --list-formats 查看全部格式）"));
    // The code is checked only after every argument, so -f may stand anywhere.
    const auto code = liveCode(codeText);
    if (!code)
        return fail(unknownCode(codeText));

    // endUs > 0 means --end was given: --start 90 --end 60 fails here, while --start alone leaves
    // the end open.
    if (req.edit.endUs > 0 && req.edit.endUs <= req.edit.startUs)
        return fail(QStringLiteral("开始时间 %1 必须早于结束时间 %2")
                        .arg(conversion::timeCodeText(req.edit.startUs),
                             conversion::timeCodeText(req.edit.endUs)));
    if (!req.spans.empty() && req.edit.trimmed())
        return fail(QStringLiteral("--span 不能与 --start 或 --end 同时使用"));
    if (!joinText.isEmpty()) {
        const QFileInfo join(joinText);
        if (join.isDir())
            return fail(QStringLiteral("--join 需要一个文件名，而“%1”是一个文件夹").arg(joinText));
        // Stored absolute with native separators. A folder of that name is refused; a file that
        // does not exist yet is not.
        req.joinFile = QDir::toNativeSeparators(join.absoluteFilePath());
    }
    req.code = *code;
    // Positions start at the format's defaults, and each given text replaces its kind's position.
    // Texts must match an entry exactly, and a doubled entry resolves to its first position.
    req.presets = *catalogue::defaultPresetPositions(*code);
    for (PresetKind k : catalogue::kPresetFillOrder) {
        const auto& text = presetTexts[static_cast<std::size_t>(catalogue::index(k))];
        if (!text)
            continue;
        const int pos = catalogue::findPresetEntry(*code, k, *text);
        if (pos < 0)
            return fail(QStringLiteral("“%1”不是格式 %2 的%3选项（用 --list-presets %2 查看）")
                            .arg(*text)
                            .arg(*code)
                            .arg(catalogue::presetLabel(k).chopped(1)));
        req.presets[static_cast<std::size_t>(catalogue::index(k))] = pos;
    }

    // Giving both is refused before either value is parsed.
    if (targetSizeText && qualityText)
        return fail(QStringLiteral("--target-size 和 --quality 不能同时使用"));
    if (targetSizeText) {
        const auto bytes = conversion::parseTargetSize(*targetSizeText);
        if (!bytes)
            return fail(QStringLiteral("--target-size 需要一个大小，例如 8M、25MB、700k、1.5G 或 "
                                       "100MiB，而不是“%1”")
                            .arg(*targetSizeText));
        req.rate.mode = conversion::RateMode::TargetSize;
        req.rate.targetBytes = *bytes;
    }
    if (qualityText) {
        // isDecimal rules out negatives, so the accepted range is 0 to kWorstQuality.
        if (!isDecimal(*qualityText) || qualityText->toInt() > conversion::kWorstQuality)
            return fail(
                QStringLiteral("--quality 需要 0 到 51 之间的整数，而不是“%1”").arg(*qualityText));
        req.rate.mode = conversion::RateMode::Quality;
        req.rate.quality = qualityText->toInt();
    }

    // "0", "65", "+2" and "2 " all fail; the job count must lie between 1 and 64.
    if (!isDecimal(jobsText) || jobsText.toInt() < 1 || jobsText.toInt() > kMaxJobs)
        return fail(
            QStringLiteral("-j 需要 1 到 %1 之间的整数，而不是“%2”").arg(kMaxJobs).arg(jobsText));
    req.jobs = jobsText.toInt();

    // A folder that does not exist yet is made when the conversion starts, as batch engines
    // expect of an output folder; only a file in its place (or above it) is refused here.
    if (folder.isEmpty())
        return fail(QStringLiteral("-o 需要一个文件夹"));
    const QFileInfo folderInfo(folder);
    if (const QString file = fileInPlaceOfFolder(folderInfo.absoluteFilePath()); !file.isEmpty())
        return fail(QStringLiteral("-o 指定的是一个文件，不是文件夹：%1").arg(file));
    // Stored absolute with native separators, the same form as the --join file.
    req.outputFolder = QDir::toNativeSeparators(folderInfo.absoluteFilePath());
    req.overwrite = overwrite;
    // Checked after both flags are read, so their order on the line does not matter.
    if (req.overwrite && req.skipExisting)
        return fail(QStringLiteral("--skip-existing 与 --overwrite 不能同时使用"));

    // Inputs are stored as given and not checked here.
    if (files.isEmpty())
        return fail(QStringLiteral("没有给出要转换的文件"));
    req.files = files;
    result.command = Command::Convert;
    return {result, {}};
}

// Builds the plan and lists one task per input that has no problem, in plan order; inputs with a
// problem produce no task.
std::vector<PlannedTask> planConversions(const ConvertRequest& req) {
    const Plan plan = makePlan(req);
    std::vector<PlannedTask> tasks;
    QHash<QString, int> uses; // output path -> tasks planned for it so far
    for (const PlannedInput& f : plan.inputs) {
        if (!f.problem.isEmpty())
            continue;
        // What the window's Start hands the engine for a row of these settings.
        const conversion::TaskOptions options = taskOptionsOf(plan, f);
        PlannedTask t;
        t.input = f.input;
        t.settings = settingsOf(plan, f);
        t.output = options.outputPath;
        t.inputOptions = options.input;
        t.options = options.output;
        // round counts earlier tasks with the same output: two inputs writing a.mp4 get rounds 0
        // and 1, and a third gets 2.
        t.round = uses[t.output]++;
        tasks.push_back(std::move(t));
    }
    return tasks;
}

} // namespace cli
