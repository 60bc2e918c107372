#include "TaskPipeline.h"

#include "Decoder.h"
#include "Demuxer.h"
#include "Encoder.h"
#include "EngineError.h"
#include "EngineLog.h"
#include "FileIdentity.h"
#include "FilterChain.h"
#include "JoinedSource.h"
#include "Muxer.h"
#include "OutputPlan.h"
#include "PicturePath.h"
#include "PipelineScheduler.h"
#include "PipelineStages.h"
#include "PreviewScaler.h"
#include "QualitySample.h"
#include "SegmentedEncodeStage.h"
#include "SizeTarget.h"
#include "StageQueue.h"
#include "StreamSettings.h"
#include "SubtitleTrackStage.h"
#include "TaskControl.h"
#include "TaskPlan.h"
#include "ThreadPriority.h"
#include "Timestamps.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <memory>

namespace engine {
namespace {

constexpr qint64 kProgressIntervalMs = 100; // at most about ten reports a second
constexpr qint64 kPreviewIntervalMs = 250;  // a few preview pictures a second

// Queue depths between the stages: a few frames, so memory stays flat; more for audio, whose
// packets and frames are small and many, so that a badly interleaved input does not hold the
// demuxer back while the picture waits.
constexpr size_t kVideoPackets = 16, kAudioPackets = 64;
constexpr size_t kVideoFrames = 4, kAudioFrames = 16;
constexpr size_t kMuxPackets = 32;
// Subtitle packets are few and far between: each goes on at once (a queue of two wakes its
// reader for every packet), so it reaches the muxer near the sound and picture of its time.
constexpr size_t kSubtitlePackets = 2;

// One input stream on its way to one output stream.
struct Lane {
    bool video = false;
    int inputIndex = -1;
    int outputIndex = -1;
    AVRational streamTimeBase{1, 1};
    std::unique_ptr<Decoder> decoder;
    std::unique_ptr<FilterChain> filter;
    std::unique_ptr<Encoder> encoder;
    int64_t videoFrameStep = 1;         // one source frame in the stream's time base
    int64_t outputFrameStep = 0;        // one output frame in the stream's time base (video)
    AudioEncoderSettings audioSettings; // audio: what the encoder was opened with

    bool active() const { return decoder != nullptr; }
};

// Names the task's thread while it opens a codec, so that the threads the codec starts carry
// that name (top -H, the benchmark); the task's own name comes back afterwards.
class OpeningThreadName {
public:
    explicit OpeningThreadName(const char* name) { nameCurrentThread(name); }
    ~OpeningThreadName() { nameCurrentThread("task"); }
    OpeningThreadName(const OpeningThreadName&) = delete;
    OpeningThreadName& operator=(const OpeningThreadName&) = delete;
};

} // namespace

CodecThreads codecThreadsFor(int cores, int parallelTasks) {
    CodecThreads t;
    cores = std::max(1, cores);
    parallelTasks = std::max(1, parallelTasks);
    if (parallelTasks == 1) {
        // Alone: the video encoder, the heaviest stage, sizes itself for the machine as the
        // ffmpeg program lets it; the decoder runs beside it on a core of its own where there
        // are few cores, with more of them where there are many.
        t.videoEncoder = 0;
        t.videoDecoder = cores >= 4 ? cores / 2 : 1;
        t.filters = cores >= 4 ? 2 : 1;
        t.audioSegments = cores;
        return t;
    }
    // Together: the cores are shared out; each task's stages already fill more than one core.
    const int share = std::max(1, cores / parallelTasks);
    t.videoEncoder = share;
    t.videoDecoder = std::max(1, share / 2);
    t.audioSegments = share;
    return t;
}

int encoderCoresWanted(const char* encoder, int width, int height) {
    // Slice threads of these cost more in waking and joining than they win at their sizes, and
    // the task's stages already keep more than one core busy beside them.
    static const char* const kOneCore[] = {"mpeg4", "libxvid", "msmpeg4v2", "msmpeg4",
                                           "wmv1",  "wmv2",    "flv",       "h263",
                                           "h263p", "rv10",    "rv20"};
    for (const char* name : kOneCore) {
        if (std::strcmp(encoder, name) == 0)
            return 1;
    }
    // MPEG-1/2 up to the disc formats' smaller pictures (VCD, SVCD).
    constexpr int kSmallArea = 480 * 576;
    if ((std::strcmp(encoder, "mpeg1video") == 0 || std::strcmp(encoder, "mpeg2video") == 0) &&
        width > 0 && height > 0 && width * height <= kSmallArea)
        return 1;
    return 0;
}

CodecThreads codecThreadsGranted(CodecThreads t, int cores, int wanted, int granted) {
    if (granted <= 0)
        return t;
    // Every core to an encoder that can use any number: its own choice, as when it is alone.
    t.videoEncoder = wanted == 0 && granted >= cores ? 0 : granted;
    t.audioSegments = granted;
    return t;
}

struct TaskPipeline::Run {
    Run(TaskPipeline& pipeline, SizeTarget* sizeTarget)
        : p(pipeline), sized(sizeTarget), codecs(pipeline.spec_.threads) {
        if (sized)
            pass = sized->upcoming();
    }

    TaskPipeline& p;
    SizeTarget* sized; // null for a task of one pass
    PassPlan pass;
    std::unique_ptr<Demuxer> demux;
    OutputPlan plan;
    std::unique_ptr<Muxer> mux; // destroyed after the lanes: removes an unfinished file
    // The renderer of burned-in subtitles, which the picture's filters draw with.
    std::unique_ptr<SubtitleBurn> subtitleBurn;
    Lane video, audio;
    // What the output keeps of the source besides its sound and picture: subtitle tracks
    // (after the lanes' streams), then the cover (last, written once before the stages run).
    std::vector<std::unique_ptr<SubtitleTrack>> subtitleTracks;
    int coverOutput = -1;
    // A joined task: the stage that reads its parts, and the picture and sound it gives.
    std::unique_ptr<JoinedSource> joined;
    JoinedPicture joinedPicture;
    JoinedSound joinedSound;
    PreviewScaler preview;
    QElapsedTimer clock;
    int64_t totalUs = -1;
    CodecThreads codecs; // the task's own, or what the task's share of the cores gives

    // Progress, written by the muxer's thread while the stages run, then by this thread.
    qint64 lastProgressMs = -kProgressIntervalMs;
    int64_t currentUs = 0;
    const EncodeStage* videoEncodeStage = nullptr;
    // The preview, on the video encoder's thread.
    qint64 lastPreviewMs = -kPreviewIntervalMs;

    const QString& input() const { return p.spec_.inputFile; }
    const QString& output() const { return p.spec_.outputFile; }
    const CodecThreads& threads() const { return codecs; }

    void log(TLogLevel level, const QString& line) const {
        enginelog::write(level, QStringLiteral("任务 %1：%2").arg(p.spec_.taskIndex).arg(line));
    }

    void report(bool force) {
        const qint64 now = clock.elapsed();
        if (!force && now - lastProgressMs < kProgressIntervalMs)
            return;
        lastProgressMs = now;
        TProgressInfo info;
        info.TaskIndex = p.spec_.taskIndex;
        info.Pass = pass.pass;
        info.PassCount = pass.passCount;
        info.TotalDuration = totalUs;
        info.CurrentDuration = std::max<int64_t>(0, currentUs);
        if (totalUs > 0)
            info.CurrentDuration = std::min(info.CurrentDuration, totalUs);
        info.CurrentSize = mux ? mux->bytesWritten() : 0;
        if (videoEncodeStage) {
            const int64_t frames = videoEncodeStage->framesEncoded();
            info.FrameNumber = static_cast<int>(frames);
            if (now > 0)
                info.FPS = static_cast<int>(frames * 1000 / now);
        }
        if (info.CurrentDuration > 0)
            info.BitRate =
                static_cast<float>(info.CurrentSize * 8.0 / 1000.0 / (info.CurrentDuration / 1e6));
        p.observer_.progress(info);
    }

    void openVideo(int index) {
        AVStream* st = demux->stream(index);
        video.video = true;
        video.inputIndex = index;
        video.streamTimeBase = st->time_base;
        // The codecs' own threads start with the name of the thread that opens them.
        const OpeningThreadName decoding("vdec+");
        video.decoder = std::make_unique<Decoder>(st, threads().videoDecoder, input());
        const AVCodecContext* dec = video.decoder->context();

        PicturePath path = picturePath(task(), plan, *demux, index, dec, p.spec_.input.TimeStart,
                                       input(), output());
        for (const QString& n : path.notes)
            log(llInfo, n);

        const OpeningThreadName encoding("venc+");
        video.encoder = std::make_unique<Encoder>(path.settings, globalHeader(),
                                                  threads().videoEncoder, output());
        const VideoTarget& target = path.target;
        subtitleBurn = std::move(path.subtitles);
        video.filter =
            std::make_unique<VideoFilterChain>(target, st->time_base, threads().filters, input());
        video.videoFrameStep =
            std::max<int64_t>(1, av_rescale_q(1, av_inv_q(target.sourceFrameRate), st->time_base));
        video.outputFrameStep =
            std::max<int64_t>(1, av_rescale_q(1, av_inv_q(target.frameRate), st->time_base));
        video.outputIndex = mux->addStream(video.encoder->context());
    }

    void openAudio(int index) {
        AVStream* st = demux->stream(index);
        audio.inputIndex = index;
        audio.streamTimeBase = st->time_base;
        const OpeningThreadName decoding("adec+");
        audio.decoder = std::make_unique<Decoder>(st, threads().audio, input());
        const AVCodecContext* dec = audio.decoder->context();

        AudioSource src;
        src.sampleRate = dec->sample_rate;
        src.channels = dec->ch_layout.nb_channels;
        src.format = dec->sample_fmt;
        QStringList notes;
        const AudioEncoderSettings settings = fitAudio(plan, src, &notes);
        for (const QString& n : notes)
            log(llInfo, n);

        const OpeningThreadName encoding("aenc+");
        audio.encoder =
            std::make_unique<Encoder>(settings, globalHeader(), threads().audio, output());
        audio.audioSettings = settings;
        AudioTarget target = encoderSound(settings);
        if (task().trimmed())
            target.spanFilter = soundSpanFilter(task().lengthUs);
        audio.filter =
            std::make_unique<AudioFilterChain>(target, st->time_base, threads().filters, input());
        audio.outputIndex = mux->addStream(audio.encoder->context());
    }

    const TaskPlan& task() const { return *p.plan_; }

    // Tags, chapters, the tracks' languages, subtitle tracks and the cover: set on the output
    // before its header, after the lanes' streams.
    void keepMetadata() {
        const KeptMetadata& kept = task().kept;
        for (const QString& n : kept.notes)
            log(llInfo, n);
        AVFormatContext* out = mux->context();
        writeKeptTags(out, kept);
        if (video.active())
            writeStreamTags(out->streams[video.outputIndex], kept.videoTags);
        if (audio.active())
            writeStreamTags(out->streams[audio.outputIndex], kept.audioTags);
        // The span's own length cuts the tracks; an untrimmed task keeps every line.
        const int64_t spanUs = task().lengthUs;
        for (const KeptSubtitle& s : kept.subtitles) {
            // A track whose text cannot be converted is left out; the conversion goes on.
            const unsigned before = out->nb_streams;
            try {
                subtitleTracks.push_back(std::make_unique<SubtitleTrack>(
                    demux->stream(s.inputIndex), s, out, spanUs, output()));
            } catch (const EngineError& e) {
                if (out->nb_streams != before)
                    throw;
                log(llWarning,
                    QStringLiteral("字幕流 %1 未保留：%2").arg(s.inputIndex).arg(e.message()));
                continue;
            }
            demux->useAlso(s.inputIndex);
        }
        if (kept.coverStream >= 0)
            coverOutput = addCover(out, demux->stream(kept.coverStream), kept.coverAsAttachment);
    }

    // The cover's one packet, right after the header: MP3 and FLAC hold the sound back until
    // their pictures came.
    void writeCover() {
        const KeptMetadata& kept = task().kept;
        if (coverOutput < 0 || kept.coverAsAttachment)
            return;
        const AVStream* cover = demux->stream(kept.coverStream);
        PacketPtr pkt = makePacket();
        if (!pkt || av_packet_ref(pkt.get(), &cover->attached_pic) < 0)
            throw std::bad_alloc();
        pkt->pts = pkt->dts = 0;
        pkt->duration = 0;
        pkt->flags |= AV_PKT_FLAG_KEY;
        mux->write(pkt.get(), coverOutput, cover->time_base);
    }

    // The sound the audio lane's encoder takes: its rate, format, channels and frame size, at
    // the record's volume.
    AudioTarget encoderSound(const AudioEncoderSettings& settings) const {
        AudioTarget target;
        target.sampleRate = settings.sampleRate;
        target.format = settings.format;
        target.layout = layoutText(audio.encoder->context()->ch_layout);
        target.volume = plan.volume;
        target.frameSize = audio.encoder->fixedFrameSize();
        return target;
    }

    // The container's wish, also for a pass that only measures: the picture's encoder sets
    // up the same stream in every pass.
    bool globalHeader() const { return plan.muxer->flags & AVFMT_GLOBALHEADER; }

    // The task's share of the run's cores, by what its encoders can use.
    void takeCores(int videoIn, bool useAudio) {
        int wanted = 1;
        if (videoIn >= 0) {
            const AVCodecParameters* par = demux->stream(videoIn)->codecpar;
            wanted = encoderCoresWanted(plan.videoEncoder->name,
                                        plan.width > 0 ? plan.width : par->width,
                                        plan.height > 0 ? plan.height : par->height);
        } else if (useAudio && std::strcmp(plan.audioEncoder->name, "libmp3lame") == 0) {
            wanted = 0; // encoded in segments at once (segmentsAudio)
        }
        const int granted = p.observer_.takeCores(wanted);
        codecs = codecThreadsGranted(p.spec_.threads, std::max(1, QThread::idealThreadCount()),
                                     wanted, granted);
    }

    void maybePreview(const AVFrame* frame) {
        if (!p.observer_.previewWanted())
            return;
        const qint64 now = clock.elapsed();
        if (now - lastPreviewMs < kPreviewIntervalMs)
            return;
        lastPreviewMs = now;
        const QImage image = preview.toImage(frame);
        if (!image.isNull())
            p.observer_.previewFrame(image);
    }

    // LAME encodes on one thread and is most of an audio conversion's work: a task without
    // video that may use more cores encodes its MP3 in segments at once.
    bool segmentsAudio(const Lane& lane) const {
        return !lane.video && !video.active() && threads().audioSegments > 1 &&
               std::strcmp(lane.encoder->context()->codec->name, "libmp3lame") == 0;
    }

    // Another encoder of the audio lane's settings; called on the segment stage's thread.
    std::unique_ptr<Encoder> openAudioEncoder(bool globalHeader) const {
        return std::make_unique<Encoder>(audio.audioSettings, globalHeader, threads().audio,
                                         output());
    }

    SegmentLayout audioSegmentLayout() const {
        const AVCodecContext* ctx = audio.encoder->context();
        int64_t frames = -1;
        if (totalUs > 0 && ctx->frame_size > 0)
            frames = av_rescale(totalUs, ctx->sample_rate, int64_t(AV_TIME_BASE) * ctx->frame_size);
        return segmentLayoutFor(frames, threads().audioSegments);
    }

    // The stages of the open lanes, run until every stream has ended. Returns the packets the
    // muxer wrote per output stream.
    std::vector<int64_t> runStages() {
        PipelineScheduler scheduler(p.control_, p.spec_.priority);
        StageQueue& toMux = scheduler.addQueue(kMuxPackets);
        std::vector<DemuxStage::Route> routes;
        std::vector<std::unique_ptr<DecodeStage>> decoders;
        std::vector<std::unique_ptr<FilterStage>> filters;
        std::vector<std::unique_ptr<EncodeStage>> encoders;
        std::unique_ptr<SegmentedEncodeStage> segmented;
        std::vector<std::string> laneNames, encoderNames; // of the stages' threads: "v", "a"
        int streams = 0;
        for (Lane* lane : {&video, &audio}) {
            if (!lane->active())
                continue;
            ++streams;
            laneNames.push_back(lane->video ? "v" : "a");
            StageQueue& packets = scheduler.addQueue(lane->video ? kVideoPackets : kAudioPackets);
            StageQueue& decoded = scheduler.addQueue(lane->video ? kVideoFrames : kAudioFrames);
            StageQueue& filtered = scheduler.addQueue(lane->video ? kVideoFrames : kAudioFrames);
            routes.push_back({lane->inputIndex, &packets});
            decoders.push_back(
                std::make_unique<DecodeStage>(*lane->decoder, lane->video, lane->streamTimeBase,
                                              lane->videoFrameStep, totalUs, packets, decoded));
            if (task().trimmed()) {
                const int64_t length = task().lengthUs;
                decoders.back()->keepSpan(
                    task().startUs > 0 ? 0 : AV_NOPTS_VALUE,
                    length > 0 ? av_rescale_q(length, ts::kMicroseconds, lane->streamTimeBase)
                               : AV_NOPTS_VALUE);
            }
            filters.push_back(std::make_unique<FilterStage>(
                *lane->filter, lane->video ? lane->outputFrameStep : 0, decoded, filtered));
            if (segmentsAudio(*lane)) {
                const bool globalHeader = mux->wantsGlobalHeader();
                segmented = std::make_unique<SegmentedEncodeStage>(
                    *lane->encoder, [this, globalHeader] { return openAudioEncoder(globalHeader); },
                    audioSegmentLayout(), lane->outputIndex, scheduler, filtered, toMux);
                continue;
            }
            EncodeStage::FrameWatcher watch;
            if (lane->video)
                watch = [this](const AVFrame* f) { maybePreview(f); };
            encoders.push_back(std::make_unique<EncodeStage>(*lane->encoder, lane->outputIndex,
                                                             filtered, toMux, std::move(watch)));
            encoderNames.push_back(laneNames.back());
            if (lane->video)
                videoEncodeStage = encoders.back().get();
        }
        const int timedStreams = streams;
        for (const auto& track : subtitleTracks) {
            ++streams;
            StageQueue& packets = scheduler.addQueue(kSubtitlePackets);
            routes.push_back({track->inputIndex(), &packets});
            scheduler.addStage([&track = *track, &packets, &toMux] { track.run(packets, toMux); },
                               "subtitles");
        }
        DemuxStage demuxStage(*demux, routes);
        MuxStage muxStage(*mux, streams, toMux, [this](int64_t endUs) {
            if (endUs != AV_NOPTS_VALUE)
                currentUs = std::max(currentUs, endUs);
            report(false);
        });
        muxStage.timeOnlyFirst(timedStreams);

        scheduler.addStage([&] { demuxStage.run(); }, "demux");
        for (size_t i = 0; i < decoders.size(); ++i)
            scheduler.addStage([&stage = decoders[i]] { stage->run(); }, laneNames[i] + "dec");
        for (size_t i = 0; i < filters.size(); ++i)
            scheduler.addStage([&stage = filters[i]] { stage->run(); }, laneNames[i] + "filter");
        for (size_t i = 0; i < encoders.size(); ++i)
            scheduler.addStage([&stage = encoders[i]] { stage->run(); }, encoderNames[i] + "enc");
        if (segmented)
            scheduler.addStage([&segmented] { segmented->run(); }, "aenc-segments");
        scheduler.addStage([&] { muxStage.run(); }, "mux");
        scheduler.run();
        if (segmented)
            log(llInfo, QStringLiteral("MP3 分段同时编码：%1 处拼接，%2 处由前一段接续")
                            .arg(segmented->joins())
                            .arg(segmented->fallbacks()));

        std::vector<int64_t> written;
        for (int i = 0; i < streams; ++i)
            written.push_back(muxStage.packetsWritten(i));
        return written;
    }

    // The encoders of a joined task, opened for the whole: the first part's picture and sound
    // (as the plan has them) stand for its source.
    void openJoined(bool useVideo, bool useAudio) {
        joined = std::make_unique<JoinedSource>(
            task(), p.control_.interruptCallback(), threads().videoDecoder, threads().filters,
            [this](TLogLevel level, const QString& line) { log(level, line); });
        if (!plan.videoFilters.isEmpty())
            log(llInfo, QStringLiteral("合并的文件不使用自定义视频滤镜"));
        QStringList notes;
        if (useVideo) {
            VideoSource src;
            src.width = task().shaped.width();
            src.height = task().shaped.height();
            src.frameRate = av_d2q(task().frameRate, 100000);
            VideoEncoderSettings settings = fitVideo(plan, src, output(), &notes);
            QString colourNote;
            applyColour(task().colour, settings, &colourNote);
            notes << colourNote;
            const OpeningThreadName encoding("venc+");
            video.video = true;
            video.encoder = std::make_unique<Encoder>(settings, globalHeader(),
                                                      threads().videoEncoder, output());
            joinedPicture.width = settings.width;
            joinedPicture.height = settings.height;
            joinedPicture.format = settings.format;
            joinedPicture.sampleAspect = settings.sampleAspect;
            joinedPicture.frameRate = settings.frameRate;
            joinedPicture.areaWidth = settings.pictureWidth;
            joinedPicture.areaHeight = settings.pictureHeight;
            video.outputIndex = mux->addStream(video.encoder->context());
        }
        if (useAudio) {
            AudioSource src;
            src.sampleRate = task().sampleRate;
            src.channels = task().channels;
            src.format = AV_SAMPLE_FMT_FLTP;
            const AudioEncoderSettings settings = fitAudio(plan, src, &notes);
            const OpeningThreadName encoding("aenc+");
            audio.encoder =
                std::make_unique<Encoder>(settings, globalHeader(), threads().audio, output());
            audio.audioSettings = settings;
            // The parts come resampled; this graph only sets the volume and cuts the
            // encoder's frames.
            const AudioTarget target = encoderSound(settings);
            audio.filter = std::make_unique<AudioFilterChain>(
                target, AVRational{1, settings.sampleRate}, threads().filters, output());
            joinedSound.sampleRate = settings.sampleRate;
            joinedSound.format = settings.format;
            joinedSound.layout = target.layout;
            audio.outputIndex = mux->addStream(audio.encoder->context());
        }
        for (const QString& n : notes)
            log(llInfo, n);
    }

    // The stages of a joined task: the parts one after another, then the encoders and the
    // muxer as for one input. Returns the packets the muxer wrote per output stream.
    std::vector<int64_t> runJoinedStages() {
        PipelineScheduler scheduler(p.control_, p.spec_.priority);
        StageQueue& toMux = scheduler.addQueue(kMuxPackets);
        int streams = 0;
        std::unique_ptr<EncodeStage> videoEncode, audioEncode;
        std::unique_ptr<FilterStage> soundFilter;
        if (video.encoder) {
            ++streams;
            StageQueue& pictures = scheduler.addQueue(kVideoFrames);
            joined->setPicture(joinedPicture, &pictures);
            videoEncode =
                std::make_unique<EncodeStage>(*video.encoder, video.outputIndex, pictures, toMux,
                                              [this](const AVFrame* f) { maybePreview(f); });
            videoEncodeStage = videoEncode.get();
        }
        if (audio.encoder) {
            ++streams;
            StageQueue& sound = scheduler.addQueue(kAudioFrames);
            StageQueue& frames = scheduler.addQueue(kAudioFrames);
            joined->setSound(joinedSound, &sound);
            soundFilter = std::make_unique<FilterStage>(*audio.filter, 0, sound, frames);
            audioEncode =
                std::make_unique<EncodeStage>(*audio.encoder, audio.outputIndex, frames, toMux);
        }
        MuxStage muxStage(*mux, streams, toMux, [this](int64_t endUs) {
            if (endUs != AV_NOPTS_VALUE)
                currentUs = std::max(currentUs, endUs);
            report(false);
        });
        scheduler.addStage([this] { joined->run(); }, "parts");
        if (videoEncode)
            scheduler.addStage([&videoEncode] { videoEncode->run(); }, "venc");
        if (soundFilter)
            scheduler.addStage([&soundFilter] { soundFilter->run(); }, "afilter");
        if (audioEncode)
            scheduler.addStage([&audioEncode] { audioEncode->run(); }, "aenc");
        scheduler.addStage([&] { muxStage.run(); }, "mux");
        scheduler.run();
        std::vector<int64_t> written;
        for (int i = 0; i < streams; ++i)
            written.push_back(muxStage.packetsWritten(i));
        return written;
    }

    void execute() {
        clock.start();
        const TaskSpec& job = p.spec_;
        if (isSameFile(job.inputFile, job.outputFile))
            throw EngineError(Stage::Setup,
                              QStringLiteral("输出文件就是输入文件，转换不会覆盖输入文件"),
                              job.outputFile);
        for (const TJoinPart& part : job.input.JoinParts) {
            if (isSameFile(part.FileName, job.outputFile))
                throw EngineError(Stage::Setup,
                                  QStringLiteral("输出文件就是输入文件，转换不会覆盖输入文件"),
                                  job.outputFile);
        }

        demux = std::make_unique<Demuxer>(job.inputFile, job.input, p.control_.interruptCallback());
        if (!p.plan_) {
            PlanError why;
            auto planned =
                job.input.JoinParts.isEmpty()
                    ? planTask(job.input, job.output, job.outputFile, planSourceOf(*demux), &why)
                    : planJoinedTask(job.input, job.output, job.outputFile,
                                     joinedPlanSources(job.input, p.control_.interruptCallback()),
                                     &why);
            if (!planned)
                throw EngineError(Stage::Setup, why.why,
                                  why.input ? job.inputFile : job.outputFile);
            p.plan_ = std::make_unique<TaskPlan>(std::move(*planned));
            for (const QString& n : p.plan_->output.notes)
                log(llInfo, n);
        }
        // A trimmed span: progress counts the span, and reading ends after it.
        totalUs = task().durationUs;
        if (task().lengthUs > 0)
            demux->readUntil(task().lengthUs);
        // A task that must wait sets itself up first, in the shadow of those that convert. The
        // turn is the task's: a later pass of a size target keeps the one the first took.
        const bool started = p.hasTurn_ || p.observer_.takeTurnIfFree();
        p.hasTurn_ = started;
        if (started)
            report(true);

        plan = task().output;
        const bool useVideo = task().video;
        bool useAudio = task().audio;
        const int videoIn = useVideo ? demux->bestVideoStream() : -1;
        const int audioIn = useAudio ? demux->bestAudioStream() : -1;
        if (sized) {
            sized->shape(plan, task().sizeFacts, pass);
            if (pass.measureOnly) {
                useAudio = false;
                log(llInfo, QStringLiteral("第 %1 遍：测量画面").arg(pass.pass));
            } else if (pass.pass > 0) {
                log(llInfo, QStringLiteral("第 %1 遍：写出文件").arg(pass.pass));
            }
        }
        demux->useOnly(useVideo ? videoIn : -1, useAudio ? audioIn : -1);
        takeCores(useVideo ? videoIn : -1, useAudio);

        mux = pass.measureOnly ? Muxer::discarding(job.outputFile, &p.control_)
                               : std::make_unique<Muxer>(job.outputFile, plan.muxer, &p.control_);
        if (task().joined()) {
            openJoined(useVideo, useAudio);
            if (!pass.measureOnly)
                writeChapters(mux->context(), task().kept.chapters); // one a part
        } else {
            if (useVideo)
                openVideo(videoIn);
            if (useAudio)
                openAudio(audioIn);
            if (!pass.measureOnly)
                keepMetadata();
        }
        log(llInfo, QStringLiteral("“%1” → “%2”（%3：%4%5）")
                        .arg(job.inputFile, job.outputFile, plan.muxer->name,
                             useVideo ? QString::fromUtf8(plan.videoEncoder->name) : QString(),
                             useAudio ? QStringLiteral(" ") + plan.audioEncoder->name : QString()));
        mux->writeHeader(plan.muxerOptions);
        writeCover();

        if (!started) {
            p.observer_.waitForTurn();
            p.hasTurn_ = true;
            clock.restart();
            report(true);
        }
        const std::vector<int64_t> written = task().joined() ? runJoinedStages() : runStages();
        videoEncodeStage = nullptr;
        // What is left is quick and mostly waits on the disk: the next task may convert.
        if (!sized)
            p.observer_.workDone();

        const int64_t decoded = joined ? joined->framesDecoded()
                                       : (video.active() ? video.decoder->framesDecoded() : 0) +
                                             (audio.active() ? audio.decoder->framesDecoded() : 0);
        if (decoded == 0)
            throw EngineError(Stage::Decode, QStringLiteral("输入文件中的音视频数据无法解码"),
                              job.inputFile);
        // A stream that decoded but wrote nothing would give a file that does not play. (A
        // pass that only measures may write nothing: libvpx's first pass gives no packets.)
        for (const Lane* lane : {&video, &audio}) {
            const bool fed =
                lane->active() ? lane->decoder->framesDecoded() > 0 : joined && lane->encoder;
            if (fed && !pass.measureOnly && written.at(static_cast<size_t>(lane->outputIndex)) == 0)
                throw EngineError(Stage::Encode,
                                  lane->video ? QStringLiteral("没有写出任何视频画面")
                                              : QStringLiteral("没有写出任何音频"),
                                  job.inputFile);
        }
        if (pass.sizeLimit >= 0) {
            const int64_t bytes = mux->close();
            if (bytes > pass.sizeLimit)
                throw OutputTooLarge{bytes};
            mux->commit();
        } else {
            mux->finish();
        }
        report(true);
    }
};

TaskPipeline::TaskPipeline(TaskSpec job, TaskControl& control, TaskObserver& observer)
    : spec_(std::move(job)), control_(control), observer_(observer) {}

TaskPipeline::~TaskPipeline() = default;

void TaskPipeline::run() {
    if (spec_.output.RateMode == rmTargetSize) {
        SizeTarget target(spec_.output, spec_.outputFile, spec_.taskIndex);
        target.setQualitySampler([this](int quality) {
            if (!control_.waitWhilePaused())
                throw TaskStopped();
            // The plan is made by the first pass, before the size target asks for samples. A
            // joined task samples the first of its parts with a picture.
            TaskPlan sampled = *plan_;
            QString input = spec_.inputFile;
            for (const JoinedPart& part : plan_->parts) {
                if (part.plan.video) {
                    sampled = part.plan;
                    sampled.output = plan_->output;
                    input = part.input.FileName;
                    break;
                }
            }
            holdQuality(sampled.output, quality);
            return sampleVideoBitrate(input, sampled, control_.stopFlag());
        });
        target.run([this](SizeTarget& sized) { runPass(&sized); });
        return;
    }
    runPass(nullptr);
}

void TaskPipeline::runPass(SizeTarget* sized) {
    Run run(*this, sized);
    run.execute();
}

} // namespace engine
