// Writes chenfan-cli's manual page and its bash completion from the program's own help text, so
// that neither can disagree with what `chenfan-cli --help` says. Run by the build.
//
//   make_cli_docs VERSION MAN_PAGE COMPLETION

#include "CliArguments.h"
#include "Presets.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>
#include <set>

namespace {

struct Option {
    QString term;        // "-f CODE", "-r, --recursive"
    QString description; // the help's lines joined
};

struct Help {
    QStringList synopsis;   // each form of the command, its lines as the help breaks them
    QList<Option> options;  // in the help's order
    QStringList paragraphs; // the help's other text
    QList<std::pair<QString, QString>> exitCodes;
};

bool isAscii(QChar c) {
    return c.unicode() < 0x80;
}

// Lines of a paragraph joined: Chinese runs on without a blank, words of Latin letters get one.
void appendLine(QString& text, const QString& line) {
    const QString next = line.trimmed();
    if (text.isEmpty() || next.isEmpty()) {
        text += next;
        return;
    }
    if (isAscii(text.back()) && isAscii(next.front()))
        text += QLatin1Char(' ');
    text += next;
}

// The help text as --help prints it: a "用法：" section with the command's forms, option lines
// ("  -f CODE      text", continued by deeper lines) and paragraphs; then "退出码：" with one
// line per status.
Help parseHelp(const QString& text) {
    Help help;
    enum class Section { None, Usage, ExitCodes } section = Section::None;
    enum class Last { Nothing, Synopsis, Option, Paragraph } last = Last::Nothing;
    static const QRegularExpression optionLine(QStringLiteral("^  (-\\S.*?)\\s{2,}(\\S.*)$"));
    static const QRegularExpression exitLine(QStringLiteral("^  (\\d+)\\s+(\\S.*)$"));
    for (const QString& line : text.split(u'\n')) {
        if (line == QStringLiteral("用法：")) {
            section = Section::Usage;
            continue;
        }
        if (line == QStringLiteral("退出码：")) {
            section = Section::ExitCodes;
            continue;
        }
        if (line.trimmed().isEmpty()) {
            last = Last::Nothing;
            continue;
        }
        if (section == Section::ExitCodes) {
            const auto m = exitLine.match(line);
            if (m.hasMatch())
                help.exitCodes.append({m.captured(1), m.captured(2)});
            else if (!help.exitCodes.isEmpty())
                appendLine(help.exitCodes.last().second, line);
            continue;
        }
        if (line.startsWith(QStringLiteral("  chenfan-cli"))) {
            help.synopsis << line.trimmed();
            last = Last::Synopsis;
        } else if (last == Last::Synopsis && line.startsWith(QStringLiteral("    "))) {
            help.synopsis.last() += QLatin1Char('\n') + line.mid(2);
        } else if (const auto m = optionLine.match(line); m.hasMatch()) {
            help.options.append({m.captured(1).trimmed(), m.captured(2).trimmed()});
            last = Last::Option;
        } else if (last == Last::Option && line.startsWith(QStringLiteral("    "))) {
            appendLine(help.options.last().description, line);
        } else if (last == Last::Paragraph) {
            appendLine(help.paragraphs.last(), line);
        } else {
            help.paragraphs << line.trimmed();
            last = Last::Paragraph;
        }
    }
    return help;
}

// Text for roff: backslashes and hyphens escaped, a line never starting with a control
// character. Chinese has no blanks to break lines at: after each wide character roff may break
// the line ("\\:" breaks without a hyphen).
QString roff(const QString& text) {
    QString out;
    for (QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\e");
        else if (c == u'-')
            out += QStringLiteral("\\-");
        else
            out += c;
        if (c.unicode() >= 0x2E80)
            out += QStringLiteral("\\:");
    }
    if (out.startsWith(u'.') || out.startsWith(u'\''))
        out.prepend(QStringLiteral("\\&"));
    return out;
}

QString manPage(const Help& help, const QString& version) {
    QString m;
    m += QStringLiteral(".\\\" Made from chenfan-cli --help by the build; do not edit.\n");
    m += QStringLiteral(".TH CHENFAN\\-CLI 1 \"\" \"chenfan %1\" \"User Commands\"\n").arg(version);
    m += QStringLiteral(".ad l\n"); // Chinese lines are broken, not stretched to the margin
    // whatis(1) reads "name \\- description" from this line as it stands.
    m += QStringLiteral(".SH NAME\nchenfan\\-cli \\- 晨帆FLV视频转换器的命令行转换程序 "
                        "(command\\-line converter of Chenfan FLV Video Converter)\n");
    m += QStringLiteral(".SH SYNOPSIS\n.nf\n");
    for (const QString& form : help.synopsis)
        for (const QString& line : form.split(u'\n'))
            m += roff(line) + QLatin1Char('\n');
    m += QStringLiteral(".fi\n.SH DESCRIPTION\n");
    m += roff(QStringLiteral("chenfan-cli 使用与窗口程序相同的格式、预置选项和输出文件命名规则，"
                             "在命令行中成批转换视频和音频文件。")) +
         QLatin1Char('\n');
    for (const QString& p : help.paragraphs)
        m += QStringLiteral(".PP\n") + roff(p) + QLatin1Char('\n');
    m += QStringLiteral(".SH OPTIONS\n");
    for (const Option& o : help.options)
        m += QStringLiteral(".TP\n.B %1\n%2\n").arg(roff(o.term), roff(o.description));
    m += QStringLiteral(".SH \"EXIT STATUS\"\n");
    for (const auto& [code, text] : help.exitCodes)
        m += QStringLiteral(".TP\n.B %1\n%2\n").arg(code, roff(text));
    m += QStringLiteral(".SH EXAMPLES\n");
    const QList<std::pair<QString, QString>> examples{
        {QStringLiteral("列出全部格式及其代码："), QStringLiteral("chenfan-cli --list-formats")},
        {QStringLiteral("把一个文件夹及其子文件夹中的文件转换为 MP4（格式 1001），两个同时转换；"
                        "中断后再次运行同一命令只转换剩下的文件："),
         QStringLiteral("chenfan-cli -r --skip-existing -j 2 -f 1001 -o /srv/out /srv/videos")},
        {QStringLiteral("三台机器共同转换同一个共享文件夹，每台取一份（K 为 1、2、3）："),
         QStringLiteral("chenfan-cli -r --skip-existing --shard K/3 -f 1001 -o /srv/out "
                        "/srv/videos")},
        {QStringLiteral("先查看将要生成的文件，不转换："),
         QStringLiteral("chenfan-cli -r --dry-run -f 1001 -o /srv/out /srv/videos")},
    };
    for (const auto& [what, command] : examples)
        m += QStringLiteral(".PP\n%1\n.IP\n.nf\n%2\n.fi\n").arg(roff(what), roff(command));
    return m;
}

QString shellWords(const std::set<QString>& words) {
    QStringList list(words.begin(), words.end());
    return list.join(QLatin1Char(' '));
}

// Every flag the help names, and which of them take a value (the word after them).
void flagsOf(const Help& help, std::set<QString>& flags, std::set<QString>& valued,
             std::set<QString>& literalValues) {
    static const QRegularExpression flagWithValue(
        QStringLiteral("(?:^|[\\s\\[|,])(--?[A-Za-z][-A-Za-z]*)(?:[ =]([A-Za-z/]+))?"));
    auto scan = [&](const QString& text) {
        auto it = flagWithValue.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            flags.insert(m.captured(1));
            const QString value = m.captured(2);
            if (!value.isEmpty() && !value.startsWith(u'-')) {
                valued.insert(m.captured(1));
                if (value == value.toLower() && !value.contains(u'/'))
                    literalValues.insert(m.captured(1) + QLatin1Char('=') + value);
            }
        }
    };
    for (const QString& form : help.synopsis)
        for (const QString& part : form.split(QLatin1Char('[')))
            scan(part.section(u']', 0, 0));
    for (const Option& o : help.options)
        for (const QString& alternative : o.term.split(QStringLiteral(", ")))
            scan(alternative);
}

QString completion(const Help& help) {
    std::set<QString> flags, valued, literal;
    flagsOf(help, flags, valued, literal);
    std::set<QString> presetFlags;
    for (catalogue::PresetKind k : catalogue::kPresetFillOrder)
        presetFlags.insert(cli::presetFlag(k));
    std::set<QString> otherValued;
    for (const QString& f : valued)
        if (f != QStringLiteral("-f") && f != QStringLiteral("--list-presets") &&
            f != QStringLiteral("-o") && !presetFlags.count(f))
            otherValued.insert(f);

    QString literalCases;
    for (const QString& l : literal) {
        const QString flag = l.section(u'=', 0, 0);
        literalCases +=
            QStringLiteral("    %1)\n        COMPREPLY=($(compgen -W \"%2\" -- \"$cur\"))\n"
                           "        return ;;\n")
                .arg(flag, l.section(u'=', 1));
        otherValued.erase(flag);
    }
    QStringList presetAlternatives(presetFlags.begin(), presetFlags.end());
    QStringList otherAlternatives(otherValued.begin(), otherValued.end());

    QString s = QStringLiteral(
        "# bash completion for chenfan-cli. Made from chenfan-cli --help by the build; do not "
        "edit.\n"
        "# Format codes and preset entries come from the program itself (--list-formats,\n"
        "# --list-presets CODE), so they are always those of the installed program.\n"
        "_chenfan_cli() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\n"
        "    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
        "    local program=${COMP_WORDS[0]}\n"
        "    COMPREPLY=()\n"
        "    case $prev in\n"
        "    -f | --list-presets)\n"
        "        COMPREPLY=($(compgen -W \"$(\"$program\" --list-formats 2>/dev/null | cut -f1)\" "
        "-- \"$cur\"))\n"
        "        return ;;\n"
        "    -o)\n"
        "        compopt -o filenames 2>/dev/null\n"
        "        COMPREPLY=($(compgen -d -- \"$cur\"))\n"
        "        return ;;\n"
        "%1"
        "    %2)\n"
        "        # The entries of the format given with -f, each one word however many blanks\n"
        "        # it holds.\n"
        "        local code= i\n"
        "        for ((i = 1; i < COMP_CWORD - 1; i++)); do\n"
        "            [[ ${COMP_WORDS[i]} == -f ]] && code=${COMP_WORDS[i + 1]}\n"
        "        done\n"
        "        [[ -n $code ]] || return\n"
        "        local IFS=$'\\n' entries k\n"
        "        entries=$(\"$program\" --list-presets \"$code\" 2>/dev/null |\n"
        "            awk -v flag=\" $prev\" 'index($0, flag) { inside = 1; next }\n"
        "                /^$/ { inside = 0 } inside { print substr($0, 3) }')\n"
        "        COMPREPLY=($(compgen -W \"$entries\" -- \"$cur\"))\n"
        "        for k in \"${!COMPREPLY[@]}\"; do\n"
        "            COMPREPLY[k]=$(printf '%q' \"${COMPREPLY[k]}\")\n"
        "        done\n"
        "        return ;;\n"
        "%3"
        "    esac\n"
        "    if [[ $cur == -* ]]; then\n"
        "        COMPREPLY=($(compgen -W \"%4\" -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    compopt -o filenames 2>/dev/null\n"
        "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
        "}\n"
        "complete -F _chenfan_cli chenfan-cli\n");
    const QString otherCase =
        otherAlternatives.isEmpty()
            ? QString()
            : QStringLiteral("    %1)\n        return ;;\n").arg(otherAlternatives.join(" | "));
    return s.arg(literalCases, presetAlternatives.join(QStringLiteral(" | ")), otherCase,
                 shellWords(flags));
}

bool write(const QString& path, const QString& text) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "make_cli_docs: cannot write %s\n", qPrintable(path));
        return false;
    }
    f.write(text.toUtf8());
    return f.commit();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: make_cli_docs VERSION MAN_PAGE COMPLETION\n");
        return 2;
    }
    const Help help = parseHelp(cli::usageText());
    if (help.synopsis.isEmpty() || help.options.isEmpty() || help.exitCodes.isEmpty()) {
        std::fprintf(stderr, "make_cli_docs: the help text no longer has the expected shape\n");
        return 1;
    }
    return write(args[2], manPage(help, args[1])) && write(args[3], completion(help)) ? 0 : 1;
}
