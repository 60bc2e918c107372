/*
 * Runs a planned batch on one TFFmpegVCL from the calling thread's event loop. addTasks probes
 * each input, refuses size targets that cannot fit and registers the tasks with the engine,
 * mapping engine task indexes back to plan positions. runBatch calls it once for the whole plan as
 * a check, then again for each round when there are several. Each round runs in its own
 * QEventLoop, fed by the engine's progress and terminate signals and by the interrupt watcher. The
 * per-plan Outcome records then decide the exit status.
 */
#include "BatchConversion.h"

#include "EngineFacts.h"
#include "FFmpegVCL.h"
#include "Interrupts.h"
#include "SizeEstimate.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

#include <algorithm>

namespace cli {
namespace {

// done keeps a second terminate report for the same task from counting. converted is set only for
// a finished run without an exception.
struct Outcome {
    bool done = false;
    bool converted = false;
};

// Hands the tasks of `round` (or all of them for round -1) to the engine; `indexes` receives,
// per engine task index, the position in `plan`.
bool addTasks(engine::TFFmpegVCL& vcl, const std::vector<PlannedTask>& plan, int round,
              std::vector<std::size_t>& indexes, ProgressReport& report) {
    // Clearing first means each call registers only the tasks it is given, and engine indexes
    // restart for them.
    vcl.ClearTasks();
    indexes.clear();
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const PlannedTask& t = plan[i];
        // Round -1 takes every task.
        if (round >= 0 && t.round != round)
            continue;
        engine::TInputOptions in = t.inputOptions;
        in.FileName = t.input;
        // The engine opens inputs only when their tasks run; the batch checks them all first.
        engine::TAVProbe probe;
        // The probe also supplies the facts for the size check below.
        const bool opens = probe.LoadFile(t.input);
        // AddTask is tried only on an input the probe opened, and the error text comes from
        // whichever of the two failed.
        const int task = opens ? vcl.AddTask(t.input, in) : -1;
        if (task < 0) {
            report.message(QStringLiteral("chenfan-cli: 无法打开输入文件 %1：%2")
                               .arg(QDir::toNativeSeparators(t.input),
                                    opens ? vcl.LastErrMsg() : probe.LastErrMsg()));
            return false;
        }
        // A size target this input cannot meet stops the batch before anything is written.
        const conversion::SourceFacts source = conversion::sourceFactsOf(probe);
        if (const QString why = conversion::sizeTargetRefusal(t.settings, source); !why.isEmpty()) {
            report.message(QStringLiteral("chenfan-cli: 无法转换 %1：%2")
                               .arg(QDir::toNativeSeparators(t.input), why));
            return false;
        }
        if (!vcl.SetOutputFile(task, t.output, t.options)) {
            report.message(QStringLiteral("chenfan-cli: 无法转换 %1：%2")
                               .arg(QDir::toNativeSeparators(t.input), vcl.LastErrMsg()));
            return false;
        }
        if (static_cast<std::size_t>(task) >= indexes.size())
            indexes.resize(static_cast<std::size_t>(task) + 1, plan.size());
        indexes[static_cast<std::size_t>(task)] = i;
    }
    return true;
}

} // namespace

int runBatch(const std::vector<PlannedTask>& plan, int jobs, ProgressReport& report) {
    engine::TFFmpegVCL vcl;
    if (!vcl.AVLibLoaded() &&
        !vcl.LoadAVLib(QCoreApplication::applicationDirPath() + QStringLiteral("/LibAV"))) {
        report.message(QStringLiteral("chenfan-cli: 无法加载 FFmpeg 库：%1").arg(vcl.LastErrMsg()));
        return ExitCannotStart;
    }

    // Every task is checked first: nothing is converted when one of them cannot be. A single
    // round then runs as checked; several rounds are handed over one after another.
    std::vector<std::size_t> indexes;
    // With a single round, the tasks registered by this check are the ones Start runs. With
    // several rounds, each round registers its own tasks again.
    if (!addTasks(vcl, plan, -1, indexes, report))
        return ExitCannotStart;

    // rounds is one more than the highest round, so rounds 0, 0, 1 give 2. An empty plan gives 0,
    // skips the loop and returns ExitConverted.
    const int rounds =
        plan.empty()
            ? 0
            : 1 + std::max_element(plan.begin(), plan.end(), [](const auto& a, const auto& b) {
                      return a.round < b.round;
                  })->round;
    std::vector<Outcome> outcomes(plan.size());

    // Ctrl+C or SIGTERM stops the engine, which removes the files it had not finished.
    platform::InterruptWatcher interrupts;
    // Zero means no interrupt. Otherwise it holds the signal number, which also stops any further
    // rounds.
    int interruptedBy = 0;

    for (int round = 0; round < rounds && interruptedBy == 0; ++round) {
        if (rounds > 1 && !addTasks(vcl, plan, round, indexes, report))
            return ExitCannotStart;

        QEventLoop loop;
        // Drops reports whose engine index is out of range or maps to no plan position.
        auto planIndex = [&](int task) -> std::optional<std::size_t> {
            if (task < 0 || static_cast<std::size_t>(task) >= indexes.size() ||
                indexes[static_cast<std::size_t>(task)] >= plan.size())
                return std::nullopt;
            return indexes[static_cast<std::size_t>(task)];
        };
        const auto progress = QObject::connect(&vcl, &engine::TFFmpegVCL::OnProgress, &loop,
                                               [&](const engine::TProgressInfo& info) {
                                                   if (const auto i = planIndex(info.TaskIndex))
                                                       report.progress(*i, info);
                                               });
        const auto terminate = QObject::connect(
            &vcl, &engine::TFFmpegVCL::OnTerminate, &loop, [&](const engine::TTerminateInfo& info) {
                // A negative task index ends this round's event loop.
                if (info.TaskIndex < 0) {
                    loop.quit();
                    return;
                }
                const auto i = planIndex(info.TaskIndex);
                // A task already marked done is ignored, so its outcome and its report lines are
                // written only once.
                if (!i || outcomes[*i].done)
                    return;
                outcomes[*i].done = true;
                outcomes[*i].converted = info.Finished && !info.Exception;
                report.ended(*i, outcomes[*i].converted);
                const QString input = QDir::toNativeSeparators(plan[*i].input);
                if (outcomes[*i].converted)
                    report.output(QDir::toNativeSeparators(plan[*i].output));
                else if (info.Exception)
                    report.message(QStringLiteral("chenfan-cli: 转换失败 %1：%2")
                                       .arg(input, info.ExceptionMsg));
                else
                    report.message(QStringLiteral("chenfan-cli: 转换未完成 %1").arg(input));
            });
        const auto interrupt = QObject::connect(
            &interrupts, &platform::InterruptWatcher::interrupted, &loop, [&](int signalNumber) {
                // A second signal during the same stop is ignored.
                if (interruptedBy != 0)
                    return;
                interruptedBy = signalNumber;
                vcl.Stop(true); // no report of this run arrives after this
                loop.quit();
            });

        vcl.Start(jobs);
        loop.exec();
        // Each round's handlers capture that round's loop. They are disconnected before the next
        // round connects its own.
        QObject::disconnect(progress);
        QObject::disconnect(terminate);
        QObject::disconnect(interrupt);
    }

    if (interruptedBy != 0) {
        report.message(QStringLiteral("chenfan-cli: 已中断，未完成的输出文件已删除"));
        return platform::InterruptWatcher::exitStatusFor(interruptedBy);
    }
    // A task the engine never reported counts as failed and gets its own line. Any failure gives
    // ExitSomeFailed.
    bool all = true;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (!outcomes[i].done)
            report.message(QStringLiteral("chenfan-cli: 引擎没有报告结果 %1")
                               .arg(QDir::toNativeSeparators(plan[i].input)));
        all = all && outcomes[i].converted;
    }
    return all ? ExitConverted : ExitSomeFailed;
}

} // namespace cli
