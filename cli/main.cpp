// chenfan-cli: converts files with the catalogue's formats and presets from a shell.
#include "CliArguments.h"
#include "ConversionPlan.h"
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

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("chenfan-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CHENFAN_VERSION));

    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();

    const cli::ParseResult parsed = cli::parseArguments(args, QDir::currentPath());
    if (!parsed.arguments) {
        err << "chenfan-cli: " << parsed.error << Qt::endl;
        return cli::ExitCannotStart;
    }
    const cli::Arguments& a = *parsed.arguments;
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

    const cli::ConvertRequest& request = a.convert;
    cli::Plan plan = cli::makePlan(request);
    if (!plan.ready) {
        err << "chenfan-cli: 无法为格式 " << request.code << " 生成转换设置" << Qt::endl;
        return cli::ExitCannotStart;
    }
#ifdef CHENFAN_CLI_WITH_ENGINE
    // FFmpeg would write its log (English) straight to standard error, through our own lines
    // (the probes and samples before a run, the progress lines during it); the reasons of our
    // own messages say what went wrong. With -v its errors and warnings are shown among the
    // progress lines.
    engine::TFFLogger logger;
    if (cli::needsInputChecks(request)) {
        // Edits and a size target are checked against every input before the first converts.
        const QString problem = cli::checkInputs(request, plan, [&err](const QString& line) {
            err << "chenfan-cli: " << line << Qt::endl;
        });
        if (!problem.isEmpty()) {
            err << "chenfan-cli: " << problem << Qt::endl;
            return cli::ExitCannotStart;
        }
    }
    cli::applyJoin(request, plan);
    if (request.dryRun) {
        // Each line as soon as its size is known: a sample takes a moment.
        const bool refused = cli::writePlan(
            plan, request, [&out](const QString& line) { out << line << Qt::flush; },
            [&plan](const cli::PlannedInput& input) { return cli::expectedBytes(plan, input); });
        return refused ? cli::ExitSomeFailed : cli::ExitConverted;
    }
    // The output folder is made only now, when nothing refused the run.
    if (!QDir().mkpath(request.outputFolder)) {
        err << "chenfan-cli: 无法创建输出文件夹：" << request.outputFolder << Qt::endl;
        return cli::ExitCannotStart;
    }
    const cli::TextSink toOut = [&out](const QString& text) { out << text << Qt::flush; };
    const cli::TextSink toErr = [&err](const QString& text) { err << text << Qt::flush; };
    QElapsedTimer clock;
    clock.start();
    const cli::Clock elapsed = [clock] { return clock.elapsed(); };
    std::unique_ptr<cli::ProgressReport> report;
    if (request.jsonProgress)
        report = cli::makeJsonReport(plan.inputs, toOut, toErr, elapsed);
    else if (platform::isCursorTerminal(platform::StandardStream::Error))
        report = cli::makeTerminalReport(plan.inputs, toOut, toErr, elapsed, [] {
            return platform::terminalColumns(platform::StandardStream::Error);
        });
    else
        report = cli::makePlainReport(plan.inputs, toOut, toErr);
    if (request.verbose)
        QObject::connect(&logger, &engine::TFFLogger::OnLog, &logger,
                         [&report](quint64, int level, const QString& message) {
                             if (level <= engine::llWarning)
                                 report->log(QStringLiteral("ffmpeg: ") + message);
                         });
    return cli::runBatch(plan, {request.jobs, request.skipExisting}, *report);
#else
    if (request.dryRun) {
        const bool refused =
            cli::writePlan(plan, request, [&out](const QString& line) { out << line; });
        out.flush();
        return refused ? cli::ExitSomeFailed : cli::ExitConverted;
    }
    err << "chenfan-cli: 此版本构建时没有转换引擎，不能转换文件" << Qt::endl;
    return cli::ExitCannotStart;
#endif
}
