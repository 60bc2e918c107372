/*
 * Reports conversion progress and outcomes in three styles behind the ProgressReport interface.
 * ReportBase counts each outcome in ended, keeps failure reasons for the summary, and then passes
 * the outcome to the subclass's show. PlainReport writes a line each time a file's whole
 * percentage changes. TerminalReport keeps a live block of one line per running file and redraws
 * it with ANSI cursor moves. JsonReport writes one JSON object per event. Each report writes a
 * converted file's output path to the out sink and everything else to err, and line widths are
 * counted in terminal columns per code point.
 */
#include "ProgressReport.h"

#include "ListTexts.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

namespace cli {
namespace {

// The bar's width before any shrinking. progressLine narrows it, down to kNarrowestBar, to leave
// kNarrowestName columns for the name.
constexpr int kBarWidth = 20;
constexpr int kNarrowestBar = 6;
constexpr int kNarrowestName = 12;
// Progress of a file already shown redraws at most this often. New files, messages and outcomes
// redraw at once.
constexpr int64_t kRedrawIntervalMs = 100;
constexpr int64_t kSpeedSettleMs = 500; // no speed before the file has run this long
const QString kEllipsis = QStringLiteral("...");

// The ranges are tested in turn; a code point outside all of them counts as one column.
bool isWide(char32_t c) {
    // The wide and fullwidth blocks that terminals draw in two columns.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

int widthOf(char32_t c) {
    // C0 and C1 control characters take no column, and neither do non-spacing marks, enclosing
    // marks or format characters. So a combining accent adds 0 to its base letter.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return 0;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return 0;
    default:
        return isWide(c) ? 2 : 1;
    }
}

std::u32string codePoints(QStringView text) {
    // toUcs4 joins surrogate pairs, so each element is one code point and gets one width lookup.
    const QList<uint> ucs4 = text.toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

QString fromCodePoints(const std::u32string& s) {
    return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size()));
}

// The longest start of `text` that fits in `columns`.
std::u32string leading(const std::u32string& text, int columns) {
    std::u32string out;
    int used = 0;
    for (char32_t c : text) {
        used += widthOf(c);
        if (used > columns)
            break;
        out += c;
    }
    return out;
}

QString cutToWidth(const QString& text, int columns) {
    // A negative column count is treated as 0, which gives an empty string.
    return fromCodePoints(leading(codePoints(text), std::max(columns, 0)));
}

// Returns -1 when the total is unknown. Otherwise it is the done time over the total, clamped to
// 0..100: 45 s done of 60 s gives 75.
int percentOf(const engine::TProgressInfo& info) {
    if (info.TotalDuration <= 0)
        return -1;
    // every pass of a task of several weighs the same
    return static_cast<int>(
        std::clamp<int64_t>(engine::taskDoneUs(info) * 100 / info.TotalDuration, 0, 100));
}

// A negative speed means unknown. From 99.95 up, the speed is rounded to a whole number, because
// one decimal would print 100.0x: 123.4 gives 123x. Below that it keeps one decimal: 2.34 gives
// 2.3x.
QString speedText(double speed) {
    if (speed < 0)
        return QStringLiteral("--");
    if (speed >= 99.95)
        return QStringLiteral("%1x").arg(static_cast<int64_t>(speed + 0.5));
    return QString::number(speed, 'f', 1) + QLatin1Char('x');
}

} // namespace

// The sum of the widths of the code points: four CJK characters take 8 columns.
int displayWidth(QStringView text) {
    int width = 0;
    for (char32_t c : codePoints(text))
        width += widthOf(c);
    return width;
}

// The room left after the ellipsis is split. The tail gets half, rounded down, taken from the end;
// the head gets the rest plus whatever the tail could not use, such as half of a wide character.
// With 20 columns, the room is 17, the tail at most 8 and the head at least 9.
QString middleElided(const QString& text, int columns) {
    if (displayWidth(text) <= columns)
        return text;
    const int ellipsisWidth = static_cast<int>(kEllipsis.size());
    // At 4 columns or fewer there is no room for the ellipsis plus a character on each side, so
    // the text is just cut.
    if (columns <= ellipsisWidth + 1)
        return cutToWidth(text, columns);
    const std::u32string all = codePoints(text);
    const int room = columns - ellipsisWidth;
    const int tailRoom = room / 2;
    std::u32string reversed(all.rbegin(), all.rend());
    std::u32string tail = leading(reversed, tailRoom);
    std::reverse(tail.begin(), tail.end());
    int tailWidth = 0;
    for (char32_t c : tail)
        tailWidth += widthOf(c);
    const std::u32string head = leading(all, room - tailWidth);
    return fromCodePoints(head) + kEllipsis + fromCodePoints(tail);
}

// Works on UTF-16 units and replaces each C0 and C1 control character with '?'. Names holding
// newlines or escape bytes therefore print on one line and send no terminal sequences of their
// own.
QString printable(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        out += (u < 0x20 || (u >= 0x7F && u < 0xA0)) ? QChar(u'?') : c;
    }
    return out;
}

// Lays out "[n/total] name [bar] percent rest". The name gets whatever columns the fixed parts
// leave and is shortened in the middle.
QString progressLine(const ProgressFacts& f, int columns) {
    using State = ProgressFacts::State;
    const QString head = QStringLiteral("[%1/%2] ").arg(f.number).arg(f.total);
    // A finished file shows 100% even if its last report said less.
    const int percent = f.state == State::Done ? 100 : f.percent;
    const QString percentText =
        percent < 0 ? QStringLiteral(" N/A") : QStringLiteral("%1%").arg(percent, 3);
    QString after;
    switch (f.state) {
    case State::Running:
        // Running: the speed padded to 5 columns, then the time left. When the total is unknown,
        // it shows the media time converted so far instead.
        after = QStringLiteral("%1 %2")
                    .arg(speedText(f.speed), 5)
                    .arg(f.percent < 0
                             ? QStringLiteral("已转换 ") +
                                   conversion::SecToDate(f.convertedUs / 1000000)
                             : QStringLiteral("剩余 ") +
                                   (f.secondsLeft < 0 ? QStringLiteral("--:--:--")
                                                      : conversion::SecToDate(f.secondsLeft)));
        break;
    case State::Done:
        after = QStringLiteral("%1 用时 %2")
                    .arg(speedText(f.speed), 5)
                    .arg(conversion::SecToDate(std::max<int64_t>(f.secondsTaken, 0)));
        break;
    case State::Failed:
        after = QStringLiteral("失败");
        break;
    }
    auto tailWith = [&](int barWidth) {
        // Filled cells are rounded down: 55% of 20 cells gives 11.
        const int filled = percent < 0 ? 0 : percent * barWidth / 100;
        return QStringLiteral(" [%1%2] %3 %4")
            .arg(QString(filled, u'#'), QString(barWidth - filled, u'-'), percentText, after);
    };

    int barWidth = kBarWidth;
    int nameRoom = columns - displayWidth(head) - displayWidth(tailWith(barWidth));
    // The bar shrinks by the name's shortfall, but never below kNarrowestBar. With 8 columns left
    // for the name, the bar loses 4 cells, going from 20 to 16.
    if (nameRoom < kNarrowestName) {
        barWidth = std::max(kNarrowestBar, barWidth - (kNarrowestName - nameRoom));
        nameRoom = columns - displayWidth(head) - displayWidth(tailWith(barWidth));
    }
    // On a very narrow terminal the name keeps its dozen columns and the end of the line goes.
    nameRoom = std::max(nameRoom, std::min(kNarrowestName, columns - displayWidth(head)));
    const QString line =
        head + middleElided(printable(f.name), std::max(nameRoom, 0)) + tailWith(barWidth);
    // The final cut keeps the line within the width even when the name kept its minimum at the
    // cost of the tail.
    return cutToWidth(line, columns);
}

namespace {

using Outcome = ProgressReport::Outcome;

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// What every report keeps: the counts and the reasons of the failures for the summary.
class ReportBase : public ProgressReport {
public:
    ReportBase(const std::vector<PlannedInput>& plan, TextSink out, TextSink err)
        : plan_(plan), out_(std::move(out)), err_(std::move(err)) {}

    // Each outcome is counted once here, and a failure keeps its reason for the summary, before
    // show draws it.
    void ended(std::size_t file, Outcome outcome, const QString& reason) override {
        switch (outcome) {
        case Outcome::Converted:
            ++converted_;
            break;
        case Outcome::Skipped:
            ++skipped_;
            break;
        case Outcome::Failed:
            ++failed_;
            failures_.emplace_back(file, reason);
            break;
        }
        show(file, outcome, reason);
    }

protected:
    // Called once per ended file, after the counts have been updated.
    virtual void show(std::size_t file, Outcome outcome, const QString& reason) = 0;

    // Empty when the input has no output name, as with a failed join.
    QString outputOf(std::size_t file) const {
        const PlannedInput& f = plan_[file];
        return f.outputName.isEmpty() ? QString() : native(f.output());
    }

    // The closing lines for people: an interruption, the counts, then each failure.
    QStringList summaryLines(bool interrupted) const {
        QStringList lines;
        if (interrupted)
            lines << QStringLiteral("chenfan-cli: 已中断，未完成的输出文件已删除");
        const std::size_t total = plan_.size();
        QString counts =
            QStringLiteral("chenfan-cli: 共 %1 个输入：转换 %2 个，跳过 %3 个，失败 %4 个")
                .arg(total)
                .arg(converted_)
                .arg(skipped_)
                .arg(failed_);
        if (skipped_ > 0)
            counts += QStringLiteral("（跳过的输出文件已存在）");
        // The inputs that never ended, such as after an interruption. With 10 in total, 4
        // converted, 1 skipped and 1 failed, 4 are left unprocessed.
        const std::size_t left = total - converted_ - skipped_ - failed_;
        if (left > 0)
            counts += QStringLiteral("，未处理 %1 个").arg(left);
        lines << counts;
        // Failures are listed in the order they happened, each made printable.
        for (const auto& [file, reason] : failures_)
            lines << printable(QStringLiteral("chenfan-cli:   失败 %1：%2")
                                   .arg(native(plan_[file].input), reason));
        return lines;
    }

    const std::vector<PlannedInput>& plan_;
    TextSink out_;
    TextSink err_;
    std::size_t converted_ = 0;
    std::size_t skipped_ = 0;
    std::size_t failed_ = 0;
    std::vector<std::pair<std::size_t, QString>> failures_;
};

// The line for people that a failure writes when it happens.
QString failureLine(const QString& input, const QString& reason) {
    return QStringLiteral("chenfan-cli: 转换失败 %1：%2").arg(native(input), reason);
}

class PlainReport final : public ReportBase {
public:
    using ReportBase::ReportBase;

    // Writes only when a file's whole percentage changes, so a file prints at most 101 progress
    // lines. A file of unknown duration prints none.
    void progress(std::size_t file, const engine::TProgressInfo& info) override {
        const int percent = percentOf(info);
        if (percent < 0)
            return;
        const auto shown = shown_.find(file);
        if (shown != shown_.end() && shown->second == percent)
            return;
        shown_[file] = percent;
        err_(QStringLiteral("[%1/%2] %3% %4\n")
                 .arg(file + 1)
                 .arg(plan_.size())
                 .arg(percent)
                 .arg(native(plan_[file].input)));
    }
    // Messages pass through as they are; log lines are made printable first.
    void message(const QString& line) override { err_(line + QLatin1Char('\n')); }
    void log(const QString& line) override { err_(printable(line) + QLatin1Char('\n')); }
    void finish(bool interrupted) override {
        err_(summaryLines(interrupted).join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }

private:
    void show(std::size_t file, Outcome outcome, const QString& reason) override {
        // The remembered percentage is dropped, so shown_ holds only files under way.
        shown_.erase(file);
        if (outcome == Outcome::Converted)
            out_(outputOf(file) + QLatin1Char('\n'));
        else if (outcome == Outcome::Failed)
            err_(failureLine(plan_[file].input, reason) + QLatin1Char('\n'));
    }

    std::unordered_map<std::size_t, int> shown_; // files under way: the percentage shown last
};

// The screen holds, from the top: lines that are final (finished files, messages), then the
// live block of one line per running file, then the cursor at the start of the next line.
// Every redraw moves the cursor up to the live block, erases to the end of the screen, writes
// the new final lines and then the live block again. Live lines never wrap (they are cut to
// the width), so the number of lines to move up is the number of live lines drawn.
class TerminalReport final : public ReportBase {
public:
    TerminalReport(const std::vector<PlannedInput>& plan, TextSink out, TextSink err, Clock clock,
                   Columns columns)
        : ReportBase(plan, std::move(out), std::move(err)), clock_(std::move(clock)),
          columns_(std::move(columns)) {}

    // A file seen for the first time is started and drawn at once. Later updates only store the
    // info, and redraw if 100 ms have passed since the last draw.
    void progress(std::size_t file, const engine::TProgressInfo& info) override {
        const int64_t now = clock_();
        const auto it = files_.find(file);
        if (it == files_.end()) {
            begin(file, now).last = info;
            draw(now);
            return;
        }
        it->second.last = info;
        if (now - lastDrawMs_ >= kRedrawIntervalMs)
            draw(now);
    }

    // Queued as a final line and drawn at once, above the live block.
    void message(const QString& line) override {
        finals_.push_back(printable(line));
        draw(clock_());
    }
    void log(const QString& line) override { message(line); }

    void finish(bool interrupted) override {
        for (const QString& line : summaryLines(interrupted))
            finals_.push_back(line);
        draw(clock_());
    }

private:
    struct FileState {
        int64_t startMs = 0;
        engine::TProgressInfo last;
    };

    // A skipped file leaves no line here. A failed one gets a last bar line, but only if it had
    // started, then its reason.
    void show(std::size_t file, Outcome outcome, const QString& reason) override {
        const int64_t now = clock_();
        const bool started = files_.count(file) > 0;
        if (outcome == Outcome::Skipped)
            return; // counted in the summary
        if (outcome == Outcome::Failed) {
            // A file that never started (not media, gone) gets its reason only.
            if (started)
                finals_.push_back(lineOf(file, now, ProgressFacts::State::Failed));
            forget(file);
            finals_.push_back(printable(failureLine(plan_[file].input, reason)));
            draw(now);
            return;
        }
        // A file that converted without ever reporting progress is started now, because lineOf
        // reads its state with at().
        if (!started)
            begin(file, now);
        finals_.push_back(lineOf(file, now, ProgressFacts::State::Done));
        forget(file);
        // The output stream may be this terminal too: its line goes below the final lines and
        // above the live block, which is drawn again after it.
        QString text = eraseLiveBlock();
        for (const QString& l : finals_)
            text += l + QLatin1Char('\n');
        finals_.clear();
        err_(text);
        out_(outputOf(file) + QLatin1Char('\n'));
        draw(now);
    }

    // Appending to live_ keeps live lines in start order, and files_[file] creates the state.
    FileState& begin(std::size_t file, int64_t now) {
        live_.push_back(file);
        FileState& f = files_[file];
        f.startMs = now;
        return f;
    }

    // Removes the file from both the map and the ordered list, so the live block no longer draws
    // it.
    void forget(std::size_t file) {
        files_.erase(file);
        live_.erase(std::remove(live_.begin(), live_.end(), file), live_.end());
    }

    int width() const { return std::max(columns_() - 1, 1); } // the last column never wraps

    // Speed is media time over wall time. While running, it is the done time over the elapsed
    // time; once done, it is the total (or the last position) over the elapsed time. 30 s of media
    // in 10 s gives 3.0x, and with a 60 s total, 30 s left at 3.0x gives 10 s left.
    QString lineOf(std::size_t file, int64_t now, ProgressFacts::State state) const {
        const FileState& f = files_.at(file);
        ProgressFacts facts;
        facts.number = static_cast<int>(file) + 1;
        facts.total = static_cast<int>(plan_.size());
        facts.name = QFileInfo(plan_[file].input).fileName();
        facts.state = state;
        facts.percent = percentOf(f.last);
        facts.convertedUs = f.last.CurrentDuration;
        const int64_t elapsedMs = now - f.startMs;
        if (state == ProgressFacts::State::Done) {
            const int64_t mediaUs =
                f.last.TotalDuration > 0 ? f.last.TotalDuration : f.last.CurrentDuration;
            // Rounded to the nearest second: 1499 ms gives 1 and 1500 ms gives 2.
            facts.secondsTaken = (elapsedMs + 500) / 1000;
            if (elapsedMs > 0 && mediaUs > 0)
                facts.speed =
                    static_cast<double>(mediaUs) / 1000.0 / static_cast<double>(elapsedMs);
        } else if (const int64_t doneUs = engine::taskDoneUs(f.last);
                   elapsedMs >= kSpeedSettleMs && doneUs > 0) {
            facts.speed = static_cast<double>(doneUs) / 1000.0 / static_cast<double>(elapsedMs);
            if (f.last.TotalDuration > 0)
                facts.secondsLeft = static_cast<int64_t>(
                    static_cast<double>(std::max<int64_t>(f.last.TotalDuration - doneUs, 0)) / 1e6 /
                        facts.speed +
                    0.5);
        }
        return progressLine(facts, width());
    }

    // Moves to column 0 and up drawn_ lines to the top of the live block, then erases to the end
    // of the screen. With nothing drawn, it only clears from the cursor down.
    QString eraseLiveBlock() {
        QString text;
        if (drawn_ > 0)
            text = QStringLiteral("\r\x1b[%1A").arg(drawn_);
        text += QStringLiteral("\r\x1b[J");
        drawn_ = 0;
        return text;
    }

    // The erase, the final lines and the live lines are built as one string and written with a
    // single err call. drawn_ then holds the live line count, so the next erase moves up exactly
    // that far.
    void draw(int64_t now) {
        QString text = eraseLiveBlock();
        for (const QString& line : finals_)
            text += line + QLatin1Char('\n');
        finals_.clear();
        for (std::size_t file : live_)
            text += lineOf(file, now, ProgressFacts::State::Running) + QLatin1Char('\n');
        drawn_ = static_cast<int>(live_.size());
        lastDrawMs_ = now;
        err_(text);
    }

    std::unordered_map<std::size_t, FileState> files_; // files under way
    std::vector<std::size_t> live_;                    // the same, in the order they started
    std::vector<QString> finals_; // lines to write above the live block at the next redraw
    int drawn_ = 0;               // live lines on the screen now
    // The time of the last draw, which progress compares with kRedrawIntervalMs.
    int64_t lastDrawMs_ = 0;
    Clock clock_;
    Columns columns_;
};

// One JSON object on one line, its members in the order they are added (the event first, for
// people reading a log too).
class JsonLine {
public:
    // The event member is added first, so every line starts with it.
    explicit JsonLine(const char* event) { add("event", QString::fromLatin1(event)); }

    JsonLine& add(const char* key, const QString& value) {
        member(key);
        text_ += quoted(value);
        return *this;
    }
    JsonLine& add(const char* key, int64_t value) {
        member(key);
        text_ += QString::number(value);
        return *this;
    }
    JsonLine& add(const char* key, bool value) {
        member(key);
        text_ += value ? QStringLiteral("true") : QStringLiteral("false");
        return *this;
    }
    // A number with two decimals, or null when `known` is false.
    JsonLine& addNumber(const char* key, double value, bool known) {
        member(key);
        text_ += known ? QString::number(value, 'f', 2) : QStringLiteral("null");
        return *this;
    }
    // Closes the object and ends the line. The constructor has always added a member, so the
    // opening brace is present.
    QString line() const { return text_ + QStringLiteral("}\n"); }

private:
    void member(const char* key) {
        // The first member opens the object, and each later one is preceded by a comma.
        text_ += text_.isEmpty() ? QStringLiteral("{") : QStringLiteral(",");
        text_ += quoted(QString::fromLatin1(key)) + QLatin1Char(':');
    }

    // RFC 8259: the quote, the backslash and the control characters escaped; everything else
    // as it is (the stream is UTF-8).
    static QString quoted(const QString& s) {
        QString out = QStringLiteral("\"");
        for (QChar c : s) {
            switch (c.unicode()) {
            case u'"':
                out += QStringLiteral("\\\"");
                break;
            case u'\\':
                out += QStringLiteral("\\\\");
                break;
            case u'\n':
                out += QStringLiteral("\\n");
                break;
            case u'\r':
                out += QStringLiteral("\\r");
                break;
            case u'\t':
                out += QStringLiteral("\\t");
                break;
            default:
                if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.isSurrogate())
                    out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                else
                    out += c;
            }
        }
        return out + QLatin1Char('"');
    }

    QString text_;
};

class JsonReport final : public ReportBase {
public:
    JsonReport(const std::vector<PlannedInput>& plan, TextSink out, TextSink err, Clock clock)
        : ReportBase(plan, std::move(out), std::move(err)), clock_(std::move(clock)) {}

    // A file's first progress also writes a start event, with its 1-based number and the total.
    void progress(std::size_t file, const engine::TProgressInfo& info) override {
        const int64_t now = clock_();
        auto it = files_.find(file);
        if (it == files_.end()) {
            it = files_.emplace(file, FileState{now, -2, {}}).first;
            err_(about("start", file)
                     .add("file", static_cast<int64_t>(file) + 1)
                     .add("total", static_cast<int64_t>(plan_.size()))
                     .line());
        }
        // A file of unknown duration reports each whole second of media instead.
        it->second.last = info;
        const int percent = percentOf(info);
        // Percentage steps run from 0 to 100. Steps for an unknown duration start at 1000 plus
        // whole seconds, so the two never collide, and the initial -2 matches neither. 42.7 s
        // converted gives step 1042.
        const int64_t step = percent >= 0 ? percent : 1000 + info.CurrentDuration / 1000000;
        if (step == it->second.shownStep)
            return;
        it->second.shownStep = step;
        err_(withProgress(about("progress", file), file, now).line());
    }

    void message(const QString& line) override {
        err_(JsonLine("message").add("message", line).line());
    }
    void log(const QString& line) override { err_(JsonLine("log").add("message", line).line()); }

    void finish(bool interrupted) override {
        err_(JsonLine("summary")
                 .add("total", static_cast<int64_t>(plan_.size()))
                 .add("converted", static_cast<int64_t>(converted_))
                 .add("skipped", static_cast<int64_t>(skipped_))
                 .add("failed", static_cast<int64_t>(failed_))
                 .add("interrupted", interrupted)
                 .line());
    }

private:
    struct FileState {
        int64_t startMs = 0;
        int64_t shownStep = -2;
        engine::TProgressInfo last;
    };

    // Every per-file event names the input, and names the output too when it has one.
    JsonLine about(const char* event, std::size_t file) const {
        JsonLine line(event);
        line.add("input", native(plan_[file].input));
        const QString output = outputOf(file);
        if (!output.isEmpty())
            line.add("output", output);
        return line;
    }

    // Speed is media time over wall time, reported only once kSpeedSettleMs has passed, unless the
    // file is done. When done, it uses the total duration if known: 90 s of media in 30000 ms
    // gives 3.00.
    JsonLine withProgress(JsonLine line, std::size_t file, int64_t now, bool done = false) {
        const FileState& f = files_[file];
        const int percent = done ? 100 : percentOf(f.last);
        const int64_t elapsedMs = now - f.startMs;
        const int64_t mediaUs =
            done && f.last.TotalDuration > 0 ? f.last.TotalDuration : f.last.CurrentDuration;
        const bool knownSpeed =
            elapsedMs > 0 && mediaUs > 0 && (done || elapsedMs >= kSpeedSettleMs);
        if (percent >= 0)
            line.add("percent", static_cast<int64_t>(percent));
        else
            line.addNumber("percent", 0, false);
        line.addNumber("speed",
                       knownSpeed
                           ? static_cast<double>(mediaUs) / 1000.0 / static_cast<double>(elapsedMs)
                           : 0.0,
                       knownSpeed);
        return line;
    }

    // Unlike the terminal report, a skipped file gets its own event, with its reason as the
    // message.
    void show(std::size_t file, Outcome outcome, const QString& reason) override {
        switch (outcome) {
        case Outcome::Converted: {
            // done forces a percentage of 100 and a speed, even before the settle time.
            err_(withProgress(about("done", file), file, clock_(), true).line());
            out_(outputOf(file) + QLatin1Char('\n'));
            break;
        }
        case Outcome::Failed:
            err_(about("failed", file).add("message", reason).line());
            break;
        case Outcome::Skipped:
            err_(about("skipped", file).add("message", reason).line());
            break;
        }
        // The state is dropped on every outcome, so files_ holds only files under way.
        files_.erase(file);
    }

    std::unordered_map<std::size_t, FileState> files_; // files under way
    Clock clock_;
};

} // namespace

// Each report holds the plan by reference, so the plan must outlive it.
std::unique_ptr<ProgressReport> makePlainReport(const std::vector<PlannedInput>& plan, TextSink out,
                                                TextSink err) {
    return std::make_unique<PlainReport>(plan, std::move(out), std::move(err));
}

std::unique_ptr<ProgressReport> makeTerminalReport(const std::vector<PlannedInput>& plan,
                                                   TextSink out, TextSink err, Clock clock,
                                                   Columns columns) {
    return std::make_unique<TerminalReport>(plan, std::move(out), std::move(err), std::move(clock),
                                            std::move(columns));
}

std::unique_ptr<ProgressReport> makeJsonReport(const std::vector<PlannedInput>& plan, TextSink out,
                                               TextSink err, Clock clock) {
    return std::make_unique<JsonReport>(plan, std::move(out), std::move(err), std::move(clock));
}

} // namespace cli
