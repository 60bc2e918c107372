/*
 * Checks a convert request's edit flags against every input before anything converts, and gives
 * each input its own EditSettings. That is the request's settings, with a detected crop put in
 * when --crop auto is asked for. The first failure stops the check, leaving one error line and an
 * empty per-file list.
 */
#include "EditChecks.h"

#include "CropDetect.h"
#include "EngineError.h"
#include "EngineFacts.h"
#include "FFmpegVCL.h"
#include "SubtitleSource.h"

#include <QDir>

namespace cli {

CheckedEdits checkEdits(const ConvertRequest& req,
                        const std::function<void(const QString&)>& note) {
    CheckedEdits out;
    // Clearing perFile means a failure never leaves settings for the files checked before it. The
    // lambda returns a copy of the result.
    auto refuse = [&out](const QString& file, const QString& why) {
        out.error = QStringLiteral("%1：%2").arg(QDir::toNativeSeparators(file), why);
        out.perFile.clear();
        return out;
    };
    // The shared subtitle file is checked once, before any input is probed.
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
    for (const QString& file : req.files) {
        engine::TAVProbe probe;
        if (!probe.LoadFile(file))
            return refuse(file, QStringLiteral("无法打开输入文件：%1").arg(probe.LastErrMsg()));
        // Each input starts from a copy of the request's edits, so one file's detected crop does
        // not carry over to the next.
        conversion::EditSettings edit = req.edit;
        const conversion::SourceFacts facts = conversion::sourceFactsOf(probe);
        if (req.cropAuto) {
            if (facts.picture.isEmpty())
                return refuse(file, QStringLiteral("文件中没有视频画面，不能裁剪"));
            try {
                const engine::BlackBorders borders = engine::detectBlackBorders(file);
                // When no bars are found, the crop stays as the request gave it, and note is
                // called only if one was passed.
                if (borders.found())
                    edit.crop = borders.content;
                else if (note)
                    note(QStringLiteral("%1：没有发现黑边，不裁剪")
                             .arg(QDir::toNativeSeparators(file)));
            } catch (const engine::EngineError& e) {
                return refuse(file, QStringLiteral("无法检测黑边：%1").arg(e.message()));
            }
        }
        // editProblem sees the crop actually chosen, so a detected crop is checked just like a
        // given one.
        const QString problem = conversion::editProblem(edit, probe.FileStreamInfo(), facts);
        if (!problem.isEmpty())
            return refuse(file, problem);
        out.perFile.push_back(edit);
    }
    return out;
}

} // namespace cli
