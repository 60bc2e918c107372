/*
 * Converts one task through the engine and waits for it. A local event loop runs until a terminate
 * report with a negative task index arrives or the timeout quits it, and the result is the
 * Finished flag of the last per-task report.
 */
#include "EngineConversion.h"

#include "FFmpegVCL.h"

#include <QEventLoop>
#include <QTimer>

bool convertWithEngine(const conversion::TaskOptions& t, int timeoutMs) {
    engine::TFFmpegVCL vcl;
    const int task = vcl.AddTask(t.input.FileName, t.input);
    if (task < 0 || !vcl.SetOutputFile(task, t.outputPath, t.output))
        return false;
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&vcl, &engine::TFFmpegVCL::OnTerminate, &loop,
                     [&](const engine::TTerminateInfo& info) {
                         // A report for a task only records its flag. If the timeout ends the loop
                         // first, no end-of-run report came and whatever was last recorded, false
                         // by default, is returned.
                         if (info.TaskIndex < 0)
                             loop.quit();
                         else
                             finished = info.Finished;
                     });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    vcl.Start(1);
    loop.exec();
    return finished;
}
