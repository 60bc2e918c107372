#include "EngineProbe.h"

#include "EngineFacts.h"

#include "FFmpegVCL.h"
#include "ThreadPriority.h"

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
    r.facts = conversion::sourceFactsOf(probe.Streams());
    return r;
}
