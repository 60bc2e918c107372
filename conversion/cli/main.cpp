// chenfan-cli: converts files with the catalogue's formats and presets from a shell.
#include "CliArguments.h"
#include "ProgressReport.h"
#include "Terminal.h"

#ifdef CHENFAN_CLI_WITH_ENGINE
#include "BatchConversion.h"
#include "EditChecks.h"
#include "FFmpegVCL.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

#include <cstdio>

// Runs one invocation: it parses the words after the program name, answers the informational
// commands at once, and for Convert checks the edit flags, plans one task per input file, chooses
// a progress report and returns the batch's exit status.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("chenfan-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CHENFAN_VERSION));

    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments();
    // The first entry is the program itself, so the parser sees only the words the user typed.
    args.removeFirst();

    const cli::ParseResult parsed = cli::parseArguments(args, QDir::currentPath());
    // A parse failure prints the parser's reason and ends with ExitCannotStart before any command
    // runs.
    if (!parsed.arguments) {
        err << "chenfan-cli: " << parsed.error << Qt::endl;
        return cli::ExitCannotStart;
    }
    const cli::Arguments& a = *parsed.arguments;
    // Help, Version and the two lists write their text to the output stream and return
    // ExitConverted; only Convert falls through.
    switch (a.command) {
    case cli::Command::Help:
        out << cli::usageText() << Qt::flush;
        return cli::ExitConverted;
    case cli::Command::Version:
        out << cli::versionText() << Qt::flush;
        return cli::ExitConverted;
    case cli::Command::ListFormats:
        out << cli::formatListText() << Qt::flush;
        return cli::ExitConverted;
    case cli::Command::ListPresets:
        out << cli::presetListText(a.code) << Qt::flush;
        return cli::ExitConverted;
    case cli::Command::Convert:
        break;
    }

    // Stays empty when the build has no engine or no edit flag was given, so the planner then
    // receives an empty vector.
    std::vector<conversion::EditSettings> edits;
#ifdef CHENFAN_CLI_WITH_ENGINE
    if (a.convert.edited()) {
        // Every input is checked against the edit flags before the first file converts.
        const cli::CheckedEdits checked = cli::checkEdits(
            a.convert, [&err](const QString& line) { err << "chenfan-cli: " << line << Qt::endl; });
        if (!checked.error.isEmpty()) {
            err << "chenfan-cli: " << checked.error << Qt::endl;
            return cli::ExitCannotStart;
        }
        edits = checked.perFile;
    }
#endif
    const auto plan = cli::planConversions(a.convert, edits);
    // A plan shorter than the file list means the format code produced no settings for some file,
    // so nothing is converted at all.
    if (plan.size() != static_cast<std::size_t>(a.convert.files.size())) {
        err << "chenfan-cli: 无法为格式 " << a.convert.code << " 生成转换设置" << Qt::endl;
        return cli::ExitCannotStart;
    }
#ifdef CHENFAN_CLI_WITH_ENGINE
    // Each sink flushes after every text, as TextSink requires, so a progress line shows at once.
    const cli::TextSink toOut = [&out](const QString& text) { out << text << Qt::flush; };
    const cli::TextSink toErr = [&err](const QString& text) { err << text << Qt::flush; };
    std::unique_ptr<cli::ProgressReport> report;
    std::unique_ptr<engine::TFFLogger> logger;
    // The test looks at the error stream, the stream whose width the terminal report reads.
    if (platform::isCursorTerminal(platform::StandardStream::Error)) {
        QElapsedTimer clock;
        clock.start();
        report = cli::makeTerminalReport(
            plan, toOut, toErr, [clock] { return clock.elapsed(); },
            [] { return platform::terminalColumns(platform::StandardStream::Error); });
        // FFmpeg would write its log straight to the terminal, through the progress lines;
        // its errors are shown above them instead, the rest is left out.
        logger = std::make_unique<engine::TFFLogger>();
        // The lambda holds `report` by reference; `logger` is declared after it and so is
        // destroyed before it, and the connection's context is the logger itself, so no log call
        // can reach a destroyed report.
        QObject::connect(logger.get(), &engine::TFFLogger::OnLog, logger.get(),
                         [&report](quint64, int level, const QString& message) {
                             // Only messages at llError or below reach the report; every other
                             // FFmpeg message is dropped.
                             if (level <= engine::llError)
                                 report->message(QStringLiteral("ffmpeg: ") + message);
                         });
    } else {
        // A pipe or log file gets the plain report and no FFmpeg logger.
        report = cli::makePlainReport(plan, toOut, toErr);
    }
    return cli::runBatch(plan, a.convert.jobs, *report);
#else
    // A build without the engine can still show help, the version and the lists; only conversion
    // ends here.
    err << "chenfan-cli: 此版本构建时没有转换引擎，不能转换文件" << Qt::endl;
    return cli::ExitCannotStart;
#endif
}
