/*
 * Checks a conversion request's inputs against their media before anything converts, and estimates
 * the size of each output. checkInputs probes each planned input. It gives each auto-cropped input
 * its own edit, checks the edit settings and every span against the streams, and checks a size
 * target for each input, for each input over its spans, or once over the summed length of all
 * inputs of a join. The first refusal comes back as one line naming the file. In a join, any bad
 * input refuses. Otherwise an input that has a problem or does not open is passed over, so it
 * fails alone later. expectedBytes probes one planned input again and, for a joined input, sums
 * the lengths of its parts before estimating.
 */
#include "EditChecks.h"

#include "Analysis.h"
#include "EngineError.h"
#include "EngineFacts.h"
#include "FFmpegVCL.h"
#include "SizeEstimate.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace cli {

// Spans and joins count here too: both need each input's length probed before a size target can be
// judged.
bool needsInputChecks(const ConvertRequest& req) {
    return req.edited() || req.rate.mode == conversion::RateMode::TargetSize ||
           !req.spans.empty() || !req.joinFile.isEmpty();
}

namespace {

// The settings and facts a joined file (or one of spans) is sized by: the first input's, with
// the length of the whole.
struct WholeLength {
    // Copied from the first input that reaches the size check. Its start and end are zeroed when
    // it is made, so lengthUs, not that input's trim, sets the duration.
    conversion::RowSettings settings;
    conversion::SourceFacts facts;
    int64_t lengthUs = 0; // -1: unknown
};

// Puts the summed length into a copy of the first input's facts, so the target is judged against
// the whole output rather than one part. A lengthUs of -1 goes through as the duration.
QString wholeRefusal(const WholeLength& whole) {
    conversion::SourceFacts facts = whole.facts;
    facts.durationUs = whole.lengthUs;
    return conversion::sizeTargetRefusal(whole.settings, facts);
}

} // namespace

QString checkInputs(const ConvertRequest& req, Plan& plan,
                    const std::function<void(const QString&)>& note) {
    // One line: the path with native separators, a full-width colon, then the reason.
    auto refuse = [](const QString& file, const QString& why) {
        return QStringLiteral("%1：%2").arg(QDir::toNativeSeparators(file), why);
    };
    // Checked once, before the loop, because the same subtitle file applies to every input. A file
    // that does not read refuses the whole request.
    if (req.edit.hasSubtitles() && !req.edit.subtitleFile.isEmpty()) {
        // One file for all inputs: it must read as subtitles.
        engine::SubtitleSource subtitles;
        subtitles.file = req.edit.subtitleFile;
        subtitles.charset = req.edit.subtitleCharset;
        try {
            engine::checkSubtitles(subtitles);
        } catch (const engine::EngineError& e) {
            return refuse(req.edit.subtitleFile,
                          QStringLiteral("无法使用这个字幕文件：%1").arg(e.message()));
        }
    }
    const bool joining = !req.joinFile.isEmpty();
    std::optional<WholeLength> whole;
    if (joining) {
        if (plan.inputs.empty())
            return QStringLiteral("没有可以合并的文件");
        // An existing join target stops the run before any input is probed, unless overwriting or
        // skipping existing outputs was asked for.
        if (QFileInfo::exists(req.joinFile) && !req.overwrite && !req.skipExisting)
            return refuse(req.joinFile, QStringLiteral("输出文件已存在（用 --overwrite 覆盖）"));
    }
    for (PlannedInput& input : plan.inputs) {
        // A join cannot be made without every one of its inputs.
        if (!input.problem.isEmpty()) {
            if (joining)
                return refuse(input.input, input.problem);
            continue; // fails on its own when its turn comes
        }
        const QString& file = input.input;
        // Absolute paths are compared first. Canonical paths are compared only when the target
        // exists, since canonicalFilePath is empty for a missing file; this second test catches
        // links and other aliases of the same file.
        if (joining &&
            (QFileInfo(file).absoluteFilePath() == QFileInfo(req.joinFile).absoluteFilePath() ||
             (QFileInfo::exists(req.joinFile) &&
              QFileInfo(file).canonicalFilePath() == QFileInfo(req.joinFile).canonicalFilePath())))
            return refuse(file, QStringLiteral("合并的输出文件不能是输入文件"));
        engine::TAVProbe probe;
        if (!probe.LoadFile(file)) {
            if (joining)
                return refuse(file, probe.LastErrMsg());
            continue; // no media: it fails alone when its turn comes, as without these checks
        }
        const conversion::SourceFacts facts = conversion::sourceFactsOf(probe);
        // The crop found goes into a copy of the request's edit stored on this input alone, so
        // req.edit stays as given for the other inputs.
        if (req.cropAuto) {
            if (facts.picture.isEmpty())
                return refuse(file, QStringLiteral("文件中没有视频画面，不能裁剪"));
            try {
                const engine::BlackBorders borders = engine::detectBlackBorders(file);
                if (borders.found()) {
                    conversion::EditSettings own = req.edit;
                    own.crop = borders.content;
                    input.edit = own;
                } else if (note) {
                    note(QStringLiteral("%1：没有发现黑边，不裁剪")
                             .arg(QDir::toNativeSeparators(file)));
                }
            } catch (const engine::EngineError& e) {
                return refuse(file, QStringLiteral("无法检测黑边：%1").arg(e.message()));
            }
        }
        const conversion::RowSettings settings = settingsOf(plan, input);
        const QString problem =
            conversion::editProblem(settings.edit, probe.FileStreamInfo(), facts);
        if (!problem.isEmpty())
            return refuse(file, problem);
        // The length this input gives: its spans', or its own trim's.
        int64_t length = conversion::durationToConvertUs(probe.FileStreamInfo(), settings.edit);
        if (!req.spans.empty())
            length = 0;
        for (const ConvertRequest::Span& span : req.spans) {
            conversion::EditSettings spanned = settings.edit;
            spanned.startUs = span.startUs;
            spanned.endUs = span.endUs;
            // Each span is checked as its own start and end, on top of the input's other edit
            // settings.
            const QString why = conversion::editProblem(spanned, probe.FileStreamInfo(), facts);
            if (!why.isEmpty())
                return refuse(file, why);
            const int64_t us = conversion::durationToConvertUs(probe.FileStreamInfo(), spanned);
            // A span with zero or unknown length turns the sum into -1, and -1 stays -1. For
            // example, spans of 10 s and 0 s give -1, not 10 s.
            length = length >= 0 && us > 0 ? length + us : -1;
        }
        // No join and no spans: the target is judged against this input's own facts and trim.
        if (!joining && req.spans.empty()) {
            if (const QString why = conversion::sizeTargetRefusal(settings, facts); !why.isEmpty())
                return refuse(file, why);
            continue;
        }
        // A size target holds for the whole file: the spans of this input, or every input.
        if (!whole) {
            whole = WholeLength{settings, facts, 0};
            whole->settings.edit.startUs = whole->settings.edit.endUs = 0;
        }
        // The same -1 rule as for spans: inputs of 60 s and 30 s give 90 s, but one unknown length
        // makes the whole unknown.
        whole->lengthUs = whole->lengthUs >= 0 && length > 0 ? whole->lengthUs + length : -1;
        if (!joining) {
            if (const QString why = wholeRefusal(*whole); !why.isEmpty())
                return refuse(file, why);
            whole.reset();
        }
    }
    // A join's target is judged once, after every input has been added, and the refusal names the
    // join's output.
    if (joining && whole) {
        if (const QString why = wholeRefusal(*whole); !why.isEmpty())
            return refuse(req.joinFile, why);
    }
    return {};
}

// Gives nothing when the planned input already has a problem or does not probe. It also gives
// nothing when any part of a join does not probe or has no positive length.
std::optional<int64_t> expectedBytes(const Plan& plan, const PlannedInput& input) {
    if (!input.problem.isEmpty())
        return std::nullopt;
    engine::TAVProbe probe;
    if (!probe.LoadFile(input.input))
        return std::nullopt;
    conversion::SourceFacts facts = conversion::sourceFactsOf(probe);
    conversion::RowSettings settings = settingsOf(plan, input);
    if (!input.joinParts.isEmpty()) {
        // A joined file: the first input's picture and sound for the length of every part.
        int64_t total = 0;
        for (const engine::TJoinPart& part : input.joinParts) {
            engine::TAVProbe each;
            if (!each.LoadFile(part.FileName))
                return std::nullopt;
            conversion::EditSettings span;
            // A negative start counts as 0. A start of 2 s with a TimeLength of 3 s gives an end
            // of 5 s; a TimeLength of 0 or less leaves the end at 0.
            span.startUs = std::max<int64_t>(0, part.TimeStart);
            span.endUs = part.TimeLength > 0 ? span.startUs + part.TimeLength : 0;
            const int64_t us = conversion::durationToConvertUs(each.FileStreamInfo(), span);
            if (us <= 0)
                return std::nullopt;
            total += us;
        }
        facts.durationUs = total;
        // The trim is zeroed so that the summed duration, not the first input's own trim, is what
        // gets sized.
        settings.edit.startUs = settings.edit.endUs = 0;
    }
    std::optional<int64_t> sampled;
    // A sample encode runs only when needsSample asks for one. Any exception from it means no
    // estimate at all, rather than an estimate without the sample.
    if (conversion::needsSample(settings, facts)) {
        const conversion::TaskOptions task = taskOptionsOf(plan, input);
        const std::atomic<bool> goOn{false};
        try {
            sampled = engine::sampleVideoBitrate(task.input, task.output, goOn);
        } catch (const std::exception&) {
            return std::nullopt; // EngineError, TaskStopped: no sample, no size
        }
    }
    return conversion::estimatedBytes(settings, facts, sampled);
}

} // namespace cli
