/*
 * Opens a media file once and keeps what it learned for the getters: duration, size, whether it
 * has video and audio, the stream summary and the info text. LoadFile resets these fields before
 * opening, so after a failure the getters report no streams and a duration of -1, not the previous
 * file's values; only the size and the error message are filled. Each outcome, success with an
 * empty message or failure with its text, is also handed to probememory::remember under the file
 * name.
 */
#include "Demuxer.h"
#include "EngineError.h"
#include "FFmpegVCL.h"
#include "MediaInfoText.h"
#include "ProbeMemory.h"

#include <QFileInfo>

namespace engine {

struct TAVProbe::Impl {
    QString lastError;
    QString infoText;
    int64_t durationUs = -1;
    int64_t fileSize = 0;
    bool hasVideo = false;
    bool hasAudio = false;
    SourceStreams streams;
};

TAVProbe::TAVProbe() : d(std::make_unique<Impl>()) {}
TAVProbe::~TAVProbe() = default;

bool TAVProbe::LoadFile(const QString& fileName, const QString& forcedFormat) {
    d->infoText.clear();
    d->durationUs = -1;
    d->hasVideo = d->hasAudio = false;
    d->streams = {};
    // Taken before the file is opened, so FileSize reports it even when LoadFile fails.
    d->fileSize = QFileInfo(fileName).size();
    try {
        TInputOptions options;
        options.FileFormat = forcedFormat;
        const Demuxer demux(fileName, options);
        // A file of subtitles or data only would give a task that cannot convert anything.
        if (demux.bestVideoStream() < 0 && demux.bestAudioStream() < 0) {
            d->lastError = QStringLiteral("文件“%1”中没有可以转换的视频或音频").arg(fileName);
            probememory::remember(fileName, d->lastError);
            return false;
        }
        d->durationUs = demux.durationUs();
        d->hasVideo = demux.bestVideoStream() >= 0;
        d->hasAudio = demux.bestAudioStream() >= 0;
        // The frame rate and the audio parameters are written after this assignment, which would
        // otherwise replace them.
        d->streams = describeSourceStreams(demux.context(), demux.bestVideoStream());
        if (d->hasVideo) {
            const AVRational rate = demux.guessedFrameRate(demux.bestVideoStream());
            // A rate with a zero or negative numerator or denominator is stored as 0 rather than
            // converted.
            d->streams.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
        }
        if (d->hasAudio) {
            const AVCodecParameters* par = demux.stream(demux.bestAudioStream())->codecpar;
            d->streams.sampleRate = par->sample_rate;
            d->streams.channels = par->ch_layout.nb_channels;
        }
        d->infoText = mediaInfoText(demux.context(), fileName);
        d->lastError.clear();
        probememory::remember(fileName, {});
        return true;
    } catch (const EngineError& e) {
        d->lastError = e.message();
        probememory::remember(fileName, d->lastError);
        return false;
    }
}

int64_t TAVProbe::FileStreamInfo() const {
    return d->durationUs;
}
QString TAVProbe::FileInfoText() const {
    return d->infoText;
}
int64_t TAVProbe::FileSize() const {
    return d->fileSize;
}
bool TAVProbe::HasVideo() const {
    return d->hasVideo;
}
bool TAVProbe::HasAudio() const {
    return d->hasAudio;
}
const SourceStreams& TAVProbe::Streams() const {
    return d->streams;
}
QString TAVProbe::LastErrMsg() const {
    return d->lastError;
}

} // namespace engine
