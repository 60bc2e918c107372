#include "BatchConversion.h"

#include "FFmpegVCL.h"
#include "InputTree.h"
#include "Interrupts.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace cli {
namespace {

using Outcome = ProgressReport::Outcome;

// Tasks handed to the engine at a time. Between two windows the engine runs dry for as long as
// the last file of a window takes: with a few hundred files per window that is a fraction of a
// percent of a long list, while the engine never holds more than a window's tasks.
std::size_t windowSize(int jobs) {
    return std::max<std::size_t>(256, static_cast<std::size_t>(jobs) * 32);
}

class Batch {
public:
    Batch(const Plan& plan, const BatchSettings& settings, ProgressReport& report)
        : plan_(plan), settings_(settings), report_(report) {}

    int run() {
        if (!vcl_.AVLibLoaded() &&
            !vcl_.LoadAVLib(QCoreApplication::applicationDirPath() + QStringLiteral("/LibAV"))) {
            report_.message(
                QStringLiteral("chenfan-cli: 无法加载 FFmpeg 库：%1").arg(vcl_.LastErrMsg()));
            return ExitCannotStart;
        }
        // Ctrl+C or SIGTERM stops the engine, which removes the files it had not finished.
        platform::InterruptWatcher interrupts;
        QObject::connect(&interrupts, &platform::InterruptWatcher::interrupted, &vcl_,
                         [this](int signalNumber) {
                             if (interruptedBy_ != 0)
                                 return;
                             interruptedBy_ = signalNumber;
                             vcl_.Stop(true); // no report of this run arrives after this
                             if (loop_)
                                 loop_->quit();
                         });
        QObject::connect(&vcl_, &engine::TFFmpegVCL::OnProgress, &vcl_,
                         [this](const engine::TProgressInfo& info) {
                             if (const auto i = planIndex(info.TaskIndex))
                                 report_.progress(*i, info);
                         });
        QObject::connect(&vcl_, &engine::TFFmpegVCL::OnTerminate, &vcl_,
                         [this](const engine::TTerminateInfo& info) { terminated(info); });

        while (next_ < plan_.inputs.size() && interruptedBy_ == 0) {
            fillWindow();
            if (interruptedBy_ == 0 && !indexes_.empty())
                runWindow();
        }

        if (interruptedBy_ != 0) {
            report_.finish(true);
            return platform::InterruptWatcher::exitStatusFor(interruptedBy_);
        }
        report_.finish(false);
        return anyFailed_ ? ExitSomeFailed : ExitConverted;
    }

private:
    void fail(std::size_t i, const QString& reason) {
        anyFailed_ = true;
        report_.ended(i, Outcome::Failed, reason);
    }

    // The next window of tasks, each made as the input's turn comes; inputs that cannot convert
    // or are skipped end here.
    void fillWindow() {
        vcl_.ClearTasks();
        indexes_.clear();
        QSet<QString> outputs; // of this window
        const std::size_t size = windowSize(settings_.jobs);
        while (next_ < plan_.inputs.size() && indexes_.size() < size) {
            const std::size_t i = next_;
            const PlannedInput& f = plan_.inputs[i];
            if (!f.problem.isEmpty()) {
                ++next_;
                fail(i, f.problem);
                continue;
            }
            const QString output = f.output();
            // Two inputs with one output (overwrite) never convert at the same time: the second
            // waits for the next window.
            if (outputs.contains(output))
                break;
            ++next_;
            if (const QString problem = inputProblem(f.input); !problem.isEmpty()) {
                fail(i, problem);
                continue;
            }
            // An output exists only whole (it is written under a temporary name and renamed).
            if (settings_.skipExisting && QFileInfo::exists(output)) {
                report_.ended(i, Outcome::Skipped, QStringLiteral("输出文件已存在"));
                continue;
            }
            if (!QDir().mkpath(f.outputFolder)) {
                fail(i, QStringLiteral("无法创建输出文件夹 %1").arg(f.outputFolder));
                continue;
            }
            conversion::TaskOptions options = taskOptionsOf(plan_, f);
            if (!f.joinParts.isEmpty()) {
                // The parts carry their spans and edits; the whole starts at its beginning.
                options.input.JoinParts = f.joinParts;
                options.input.TimeStart = -1;
                options.output.TimeLength = -1;
            }
            const int task = vcl_.AddTask(f.input, options.input);
            if (task < 0) {
                fail(i, vcl_.LastErrMsg());
                continue;
            }
            if (!vcl_.SetOutputFile(task, output, options.output)) {
                const QString why = vcl_.LastErrMsg();
                vcl_.RemoveTask(task);
                fail(i, why);
                continue;
            }
            if (static_cast<std::size_t>(task) >= indexes_.size())
                indexes_.resize(static_cast<std::size_t>(task) + 1, plan_.inputs.size());
            indexes_[static_cast<std::size_t>(task)] = i;
            outputs.insert(output);
        }
    }

    void runWindow() {
        ended_.assign(indexes_.size(), false);
        QEventLoop loop;
        loop_ = &loop;
        vcl_.Start(settings_.jobs);
        loop.exec();
        loop_ = nullptr;
        if (interruptedBy_ != 0)
            return;
        for (std::size_t task = 0; task < indexes_.size(); ++task)
            if (!ended_[task] && indexes_[task] < plan_.inputs.size())
                fail(indexes_[task], QStringLiteral("引擎没有报告结果"));
    }

    std::optional<std::size_t> planIndex(int task) const {
        if (task < 0 || static_cast<std::size_t>(task) >= indexes_.size() ||
            indexes_[static_cast<std::size_t>(task)] >= plan_.inputs.size())
            return std::nullopt;
        return indexes_[static_cast<std::size_t>(task)];
    }

    void terminated(const engine::TTerminateInfo& info) {
        if (info.TaskIndex < 0) {
            if (loop_)
                loop_->quit();
            return;
        }
        const auto i = planIndex(info.TaskIndex);
        const auto task = static_cast<std::size_t>(info.TaskIndex);
        if (!i || ended_[task])
            return;
        ended_[task] = true;
        if (info.Finished && !info.Exception)
            report_.ended(*i, Outcome::Converted);
        else
            fail(*i, info.Exception ? info.ExceptionMsg : QStringLiteral("转换未完成"));
    }

    const Plan& plan_;
    const BatchSettings& settings_;
    ProgressReport& report_;
    engine::TFFmpegVCL vcl_;
    std::size_t next_ = 0;             // the next input of the plan to hand over
    std::vector<std::size_t> indexes_; // per task of the window: its input's place in the plan
    std::vector<char> ended_;          // per task of the window
    QEventLoop* loop_ = nullptr;       // while a window runs
    int interruptedBy_ = 0;
    bool anyFailed_ = false;
};

} // namespace

int runBatch(const Plan& plan, const BatchSettings& settings, ProgressReport& report) {
    return Batch(plan, settings, report).run();
}

} // namespace cli
