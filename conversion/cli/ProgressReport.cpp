/*
 * Turns engine progress into lines on the error stream, and output paths into lines on the output
 * stream. PlainReport prints a line whenever a file's whole percent changes. TerminalReport
 * redraws a block of live lines in place with ANSI cursor controls. Both hold a reference to the
 * plan and read it by plan position, so the plan must outlive the report. Columns are counted per
 * code point: controls and combining marks take none, the wide blocks take two. progressLine fits
 * each line to the width by shrinking the bar, eliding the middle of the name and cutting the end.
 */
#include "ProgressReport.h"

#include "ListTexts.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <string>

namespace cli {
namespace {

// The bar starts at 20 columns and gives columns up, down to 6, so that the name can get 12.
constexpr int kBarWidth = 20;
constexpr int kNarrowestBar = 6;
constexpr int kNarrowestName = 12;
// After a file's first report, progress redraws at most once in this many milliseconds.
constexpr int64_t kRedrawIntervalMs = 100;
constexpr int64_t kSpeedSettleMs = 500; // no speed before the file has run this long
const QString kEllipsis = QStringLiteral("...");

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
    // C0 and C1 control characters take no column.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return 0;
    // Non-spacing and enclosing marks and format characters take no column of their own.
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
    const QList<uint> ucs4 = text.toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

QString fromCodePoints(const std::u32string& s) {
    return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size()));
}

// The longest start of `text` that fits in `columns`.
std::u32string leading(const std::u32string& text, int columns) {
    // Stops at the first character that overflows, so a wide character is never split and the
    // result may be one column short.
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
    // A negative width gives an empty text.
    return fromCodePoints(leading(codePoints(text), std::max(columns, 0)));
}

int percentOf(const engine::TProgressInfo& info) {
    // An unknown total gives -1, which the lines show as N/A.
    if (info.TotalDuration <= 0)
        return -1;
    // every pass of a task of several weighs the same
    return static_cast<int>(
        std::clamp<int64_t>(engine::taskDoneUs(info) * 100 / info.TotalDuration, 0, 100));
}

QString speedText(double speed) {
    if (speed < 0)
        return QStringLiteral("--");
    // From 99.95 up, the speed is rounded to a whole number: 99.95 gives "100x", while 3.46 gives
    // "3.5x".
    if (speed >= 99.95)
        return QStringLiteral("%1x").arg(static_cast<int64_t>(speed + 0.5));
    return QString::number(speed, 'f', 1) + QLatin1Char('x');
}

} // namespace

int displayWidth(QStringView text) {
    int width = 0;
    for (char32_t c : codePoints(text))
        width += widthOf(c);
    return width;
}

QString middleElided(const QString& text, int columns) {
    // Text that fits is returned as it is. Four columns or fewer leave no room for "..." plus a
    // character, so the text is simply cut.
    if (displayWidth(text) <= columns)
        return text;
    const int ellipsisWidth = static_cast<int>(kEllipsis.size());
    if (columns <= ellipsisWidth + 1)
        return cutToWidth(text, columns);
    const std::u32string all = codePoints(text);
    // A 30-column name in 20 columns: room is 17, and the tail takes up to 8 columns from the end.
    // The head gets 17 minus what the tail used, so a wide character that did not fit the tail
    // gives its column to the head.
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

QString printable(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Works per UTF-16 unit and turns each control into '?', so a file name cannot move the
        // cursor or upset the count of live lines.
        out += (u < 0x20 || (u >= 0x7F && u < 0xA0)) ? QChar(u'?') : c;
    }
    return out;
}

QString progressLine(const ProgressFacts& f, int columns) {
    using State = ProgressFacts::State;
    const QString head = QStringLiteral("[%1/%2] ").arg(f.number).arg(f.total);
    // A finished file shows 100% whatever its last report said.
    const int percent = f.state == State::Done ? 100 : f.percent;
    const QString percentText =
        percent < 0 ? QStringLiteral(" N/A") : QStringLiteral("%1%").arg(percent, 3);
    QString after;
    switch (f.state) {
    case State::Running:
        // While running, the line shows the time left. With no known percent, it shows the media
        // time converted so far.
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
        // At 50%, a 20-column bar fills 10 columns with '#'.
        const int filled = percent < 0 ? 0 : percent * barWidth / 100;
        return QStringLiteral(" [%1%2] %3 %4")
            .arg(QString(filled, u'#'), QString(barWidth - filled, u'-'), percentText, after);
    };

    int barWidth = kBarWidth;
    int nameRoom = columns - displayWidth(head) - displayWidth(tailWith(barWidth));
    // With the name's room at 8, the bar shrinks by 4 to 16 columns and the room is worked out
    // again. The bar never goes below 6.
    if (nameRoom < kNarrowestName) {
        barWidth = std::max(kNarrowestBar, barWidth - (kNarrowestName - nameRoom));
        nameRoom = columns - displayWidth(head) - displayWidth(tailWith(barWidth));
    }
    // On a very narrow terminal the name keeps its dozen columns and the end of the line goes.
    nameRoom = std::max(nameRoom, std::min(kNarrowestName, columns - displayWidth(head)));
    const QString line =
        head + middleElided(printable(f.name), std::max(nameRoom, 0)) + tailWith(barWidth);
    // Whatever is still too wide, the end of the tail included, is cut off.
    return cutToWidth(line, columns);
}

namespace {

class PlainReport final : public ProgressReport {
public:
    // shown_ starts at -1, so the first known percent of each file is always printed.
    PlainReport(const std::vector<PlannedTask>& plan, TextSink out, TextSink err)
        : plan_(plan), shown_(plan.size(), -1), out_(std::move(out)), err_(std::move(err)) {}

    void progress(std::size_t file, const engine::TProgressInfo& info) override {
        const int percent = percentOf(info);
        // Only changes of the whole percent are printed, and an unknown percent never is.
        if (percent < 0 || percent == shown_[file])
            return;
        shown_[file] = percent;
        err_(QStringLiteral("[%1/%2] %3% %4\n")
                 .arg(file + 1)
                 .arg(plan_.size())
                 .arg(percent)
                 .arg(QDir::toNativeSeparators(plan_[file].input)));
    }
    // Nothing is printed here: runBatch follows each end with an output or message call.
    void ended(std::size_t, bool) override {}
    void message(const QString& line) override { err_(line + QLatin1Char('\n')); }
    void output(const QString& line) override { out_(line + QLatin1Char('\n')); }

private:
    const std::vector<PlannedTask>& plan_;
    std::vector<int> shown_;
    TextSink out_;
    TextSink err_;
};

// The screen holds, from the top: lines that are final (finished files, messages), then the
// live block of one line per running file, then the cursor at the start of the next line.
// Every redraw moves the cursor up to the live block, erases to the end of the screen, writes
// the new final lines and then the live block again. Live lines never wrap (they are cut to
// the width), so the number of lines to move up is the number of live lines drawn.
class TerminalReport final : public ProgressReport {
public:
    TerminalReport(const std::vector<PlannedTask>& plan, TextSink out, TextSink err, Clock clock,
                   Columns columns)
        : plan_(plan), files_(plan.size()), out_(std::move(out)), err_(std::move(err)),
          clock_(std::move(clock)), columns_(std::move(columns)) {}

    // A file's first report starts it and draws at once. Later reports redraw only when 100 ms
    // have passed since the last draw.
    void progress(std::size_t file, const engine::TProgressInfo& info) override {
        const int64_t now = clock_();
        FileState& f = files_[file];
        f.last = info;
        if (!f.started) {
            begin(file, now);
            draw(now);
            return;
        }
        if (now - lastDrawMs_ >= kRedrawIntervalMs)
            draw(now);
    }

    void ended(std::size_t file, bool converted) override {
        const int64_t now = clock_();
        // A file that ends without any progress report is started here, so its line has a start
        // time and zero elapsed.
        if (!files_[file].started)
            begin(file, now);
        // The file leaves the live block, and its final line goes above the block at the draw
        // below.
        live_.erase(std::remove(live_.begin(), live_.end(), file), live_.end());
        finals_.push_back(lineOf(
            file, now, converted ? ProgressFacts::State::Done : ProgressFacts::State::Failed));
        draw(now);
    }

    void message(const QString& line) override {
        finals_.push_back(printable(line));
        draw(clock_());
    }

    void output(const QString& line) override {
        // The output stream may be this terminal too: its line goes below the final lines and
        // above the live block, which is drawn again after it.
        QString text = eraseLiveBlock();
        for (const QString& l : finals_)
            text += l + QLatin1Char('\n');
        finals_.clear();
        err_(text);
        out_(line + QLatin1Char('\n'));
        draw(clock_());
    }

private:
    struct FileState {
        bool started = false;
        int64_t startMs = 0;
        engine::TProgressInfo last;
    };

    void begin(std::size_t file, int64_t now) {
        files_[file].started = true;
        files_[file].startMs = now;
        live_.push_back(file);
    }

    // One column less than the terminal, and never below 1.
    int width() const { return std::max(columns_() - 1, 1); } // the last column never wraps

    QString lineOf(std::size_t file, int64_t now, ProgressFacts::State state) const {
        const FileState& f = files_[file];
        ProgressFacts facts;
        facts.number = static_cast<int>(file) + 1;
        facts.total = static_cast<int>(plan_.size());
        facts.name = QFileInfo(plan_[file].input).fileName();
        facts.state = state;
        facts.percent = percentOf(f.last);
        facts.convertedUs = f.last.CurrentDuration;
        const int64_t elapsedMs = now - f.startMs;
        if (state == ProgressFacts::State::Done) {
            // For a finished file, speed is the media time over wall time: 60 s of media in 20,000
            // ms gives 3.0. When the total is unknown, the converted duration stands in for it.
            const int64_t mediaUs =
                f.last.TotalDuration > 0 ? f.last.TotalDuration : f.last.CurrentDuration;
            // Rounds the time taken to the nearest second.
            facts.secondsTaken = (elapsedMs + 500) / 1000;
            if (elapsedMs > 0 && mediaUs > 0)
                facts.speed =
                    static_cast<double>(mediaUs) / 1000.0 / static_cast<double>(elapsedMs);
        } else if (const int64_t doneUs = engine::taskDoneUs(f.last);
                   elapsedMs >= kSpeedSettleMs && doneUs > 0) {
            // A running file at 30 s of media after 10,000 ms has speed 3.0. With a 120 s total,
            // the time left is (120 − 30) / 3 = 30 s.
            facts.speed = static_cast<double>(doneUs) / 1000.0 / static_cast<double>(elapsedMs);
            if (f.last.TotalDuration > 0)
                facts.secondsLeft = static_cast<int64_t>(
                    static_cast<double>(std::max<int64_t>(f.last.TotalDuration - doneUs, 0)) / 1e6 /
                        facts.speed +
                    0.5);
        }
        return progressLine(facts, width());
    }

    QString eraseLiveBlock() {
        QString text;
        if (drawn_ > 0)
            text = QStringLiteral("\r\x1b[%1A").arg(drawn_);
        text += QStringLiteral("\r\x1b[J");
        drawn_ = 0;
        return text;
    }

    void draw(int64_t now) {
        QString text = eraseLiveBlock();
        for (const QString& line : finals_)
            text += line + QLatin1Char('\n');
        // Final lines are written once and dropped, while the live lines are written again at
        // every redraw.
        finals_.clear();
        for (std::size_t file : live_)
            text += lineOf(file, now, ProgressFacts::State::Running) + QLatin1Char('\n');
        drawn_ = static_cast<int>(live_.size());
        lastDrawMs_ = now;
        err_(text);
    }

    const std::vector<PlannedTask>& plan_;
    std::vector<FileState> files_;
    std::vector<std::size_t> live_; // running files, in the order they started
    std::vector<QString> finals_;   // lines to write above the live block at the next redraw
    int drawn_ = 0;                 // live lines on the screen now
    int64_t lastDrawMs_ = 0;
    TextSink out_;
    TextSink err_;
    Clock clock_;
    Columns columns_;
};

} // namespace

// The sinks are moved into the report. The plan is only referenced, so it must outlive the report.
std::unique_ptr<ProgressReport> makePlainReport(const std::vector<PlannedTask>& plan, TextSink out,
                                                TextSink err) {
    return std::make_unique<PlainReport>(plan, std::move(out), std::move(err));
}

std::unique_ptr<ProgressReport> makeTerminalReport(const std::vector<PlannedTask>& plan,
                                                   TextSink out, TextSink err, Clock clock,
                                                   Columns columns) {
    // The clock and the column count are read again at every draw, so a resized terminal is
    // followed from the next redraw.
    return std::make_unique<TerminalReport>(plan, std::move(out), std::move(err), std::move(clock),
                                            std::move(columns));
}

} // namespace cli
