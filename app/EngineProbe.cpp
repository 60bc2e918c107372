#include "EngineProbe.h"

#include "EngineFacts.h"

#include "Analysis.h"
#include "EngineError.h"
#include "FFmpegVCL.h"
#include "TaskOptions.h"

medialist::ProbeResult probeWithEngine(const QString& path) {
    // Probing is background work: when the cores are busy, the window's thread comes first,
    // so that it paints and answers while an add runs (and takes the results sooner).
    static thread_local const bool lowered = engine::applyThreadPriority(engine::tpLowest);
    Q_UNUSED(lowered);
    using medialist::ProbeResult;
    ProbeResult r;
    engine::TAVProbe probe;
    if (!probe.LoadFile(path)) {
        r.outcome = ProbeResult::Outcome::Failed;
        r.error = probe.LastErrMsg();
        return r;
    }
    r.outcome = ProbeResult::Outcome::Opened;
    r.durationUs = probe.FileStreamInfo();
    r.sizeBytes = probe.FileSize();
    r.infoText = probe.FileInfoText();
    r.hasVideo = probe.HasVideo();
    r.hasAudio = probe.HasAudio();
    r.facts = conversion::sourceFactsOf(probe);
    return r;
}

std::optional<int64_t> sampleWithEngine(const QString& input,
                                        const conversion::RowSettings& settings,
                                        const std::atomic<bool>& cancel) {
    // Only an estimate: it takes the cores nobody else wants.
    static thread_local const bool lowered = engine::applyThreadPriority(engine::tpIdle);
    Q_UNUSED(lowered);
    const conversion::TaskOptions task = conversion::taskOptions(input, QString(), settings);
    try {
        return engine::sampleVideoBitrate(task.input, task.output, cancel);
    } catch (const engine::EngineError&) {
        return std::nullopt;
    } catch (const engine::TaskStopped&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
