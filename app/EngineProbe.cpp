#include "EngineProbe.h"

#include "FFmpegVCL.h"
#include "ThreadPriority.h"

#include <QRegularExpression>

void readStreamKinds(const QString& infoText, bool* hasVideo, bool* hasAudio) {
    // The probe tells a file's streams only in its description; the media type that begins a
    // stream's part is FFmpeg's own name for it.
    static const QRegularExpression streamLine(QStringLiteral("#\\d+\\s*[：:]\\s*(Video|Audio):"));
    *hasVideo = *hasAudio = false;
    for (const QString& line : infoText.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = streamLine.match(line);
        if (!m.hasMatch())
            continue;
        if (m.capturedView(1) == QLatin1String("Video"))
            *hasVideo = true;
        else
            *hasAudio = true;
    }
}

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
    readStreamKinds(r.infoText, &r.hasVideo, &r.hasAudio);
    return r;
}
