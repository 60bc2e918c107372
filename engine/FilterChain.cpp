/*
 * Builds and runs libavfilter graphs of the form "source -> description -> sink" for one decoded
 * stream. FilterChain owns the graph and drives it: push checks each frame against the input the
 * graph was built for, rebuilds on a mismatch, feeds the frame, and pulls every ready output frame
 * into the caller's FrameSink. finish sends end of stream and drains the graph. VideoFilterChain
 * and AudioFilterChain supply the source arguments, the filter description and per-stream hooks.
 * probeVideoFilterOutput reuses the same builder once to read back a description's output size and
 * aspect.
 */
#include "FilterChain.h"

#include "Demuxer.h"
#include "EngineError.h"
#include "EngineLog.h"

#include <QByteArrayList>

#include <algorithm>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

namespace engine {
namespace {

// Formats the ratio as "num/den", as filter options expect; {30000, 1001} becomes "30000/1001".
QByteArray rational(AVRational r) {
    return QByteArray::number(r.num) + '/' + QByteArray::number(r.den);
}

// A graph "source -> description -> sink", configured. Throws EngineError (stage Filter).
FilterGraphPtr buildGraph(const char* sourceName, const QByteArray& sourceArgs,
                          const char* sinkName, const QByteArray& description, int threads,
                          const QString& fileName, AVFilterContext** source, AVFilterContext** sink,
                          const std::function<void(AVFilterContext*)>& configureSink = {}) {
    FilterGraphPtr graph(avfilter_graph_alloc());
    if (!graph)
        throw EngineError(Stage::Filter, QStringLiteral("内存不足"), fileName, AVERROR(ENOMEM));
    // libavfilter only honours nb_threads when it is set before any filter is added to the graph,
    // so it must come before the create calls.
    graph->nb_threads = threads;
    // The source gets its stream parameters from sourceArgs. The sink takes no options, and any
    // sink settings are applied through configureSink after configuration.
    int ret = avfilter_graph_create_filter(source, avfilter_get_by_name(sourceName), "in",
                                           sourceArgs.constData(), nullptr, graph.get());
    if (ret < 0)
        throw EngineError(
            Stage::Filter,
            QStringLiteral("无法建立滤镜输入（%1）").arg(QString::fromUtf8(sourceArgs)), fileName,
            ret);
    ret = avfilter_graph_create_filter(sink, avfilter_get_by_name(sinkName), "out", nullptr,
                                       nullptr, graph.get());
    if (ret < 0)
        throw EngineError(Stage::Filter, QStringLiteral("无法建立滤镜输出"), fileName, ret);

    // The description's open input is fed by the source, its open output feeds the sink.
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (!outputs || !inputs) {
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        throw EngineError(Stage::Filter, QStringLiteral("内存不足"), fileName, AVERROR(ENOMEM));
    }
    // In libavfilter's view, the source's output pad is an open output labelled "in" and the
    // sink's input pad is an open input labelled "out". The description's unlabelled ends connect
    // to these.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = *source;
    outputs->pad_idx = 0;
    outputs->next = nullptr;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = *sink;
    inputs->pad_idx = 0;
    inputs->next = nullptr;
    ret =
        avfilter_graph_parse_ptr(graph.get(), description.constData(), &inputs, &outputs, nullptr);
    // The parser may consume or rewrite both lists, so they are freed on both success and failure
    // before the result is checked.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (ret < 0)
        throw EngineError(Stage::Filter,
                          QStringLiteral("滤镜“%1”无法使用").arg(QString::fromUtf8(description)),
                          fileName, ret);
    ret = avfilter_graph_config(graph.get(), nullptr);
    if (ret < 0)
        throw EngineError(Stage::Filter,
                          QStringLiteral("滤镜“%1”无法配置").arg(QString::fromUtf8(description)),
                          fileName, ret);
    // The sink's link exists only now.
    if (configureSink)
        configureSink(*sink);
    return graph;
}

} // namespace

// Gives the text used in the abuffer arguments and in sameInput. An unspecified order or a
// non-positive channel count falls back to the default layout for the count, with 0 treated as 2.
// For example, 6 unordered channels describe as "5.1".
QByteArray layoutText(const AVChannelLayout& layout) {
    AVChannelLayout ordered{};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC || layout.nb_channels <= 0)
        av_channel_layout_default(&ordered, layout.nb_channels > 0 ? layout.nb_channels : 2);
    else
        av_channel_layout_copy(&ordered, &layout);
    // The description is truncated to fit the 128-byte buffer. Uninitialising the copy frees any
    // custom channel map it holds.
    char buf[128] = {};
    av_channel_layout_describe(&ordered, buf, sizeof buf);
    av_channel_layout_uninit(&ordered);
    return QByteArray(buf);
}

// out_ is a single frame reused by every pull; it is unreferenced after each hand-off to the sink.
FilterChain::FilterChain(AVRational inputTimeBase, int threads, const QString& fileName)
    : inputTimeBase_(inputTimeBase), fileName_(fileName), threads_(threads), out_(makeFrame()) {}

void FilterChain::build() {
    // Only the first graph asks for output to start at time zero. Graphs rebuilt mid-stream
    // continue from the incoming timestamps.
    const QByteArray desc = description(graphsBuilt_ == 0);
    graph_ = buildGraph(sourceFilter(), sourceArgs(), sinkFilter(), desc, threads_, fileName_,
                        &source_, &sink_, [this](AVFilterContext* s) { configureSink(s); });
    ++graphsBuilt_;
}

void FilterChain::finish(int64_t endPts, const FrameSink& sink) {
    if (!graph_)
        return;
    // With no end time, a null frame signals a plain EOF. Otherwise close passes endPts, so a rate
    // filter can still give the last frame its duration.
    const int ret = endPts == AV_NOPTS_VALUE ? av_buffersrc_add_frame_flags(source_, nullptr, 0)
                                             : av_buffersrc_close(source_, endPts, 0);
    if (ret < 0)
        throw EngineError(Stage::Filter, QStringLiteral("滤镜无法结束"), fileName_, ret);
    pull(sink);
}

void FilterChain::push(AVFrame* frame, const FrameSink& sink) {
    // The first frame builds the graph. A later frame whose parameters differ replaces it after
    // the old graph is drained (video) or discarded (audio).
    if (!graph_ || !sameInput(frame)) {
        if (graph_) {
            enginelog::write(llInfo,
                             QStringLiteral("“%1”的流参数在中途改变，重建滤镜").arg(fileName_));
            // A failed EOF on the old graph is ignored, and the rebuild goes ahead without
            // draining.
            if (drainOnRebuild() && av_buffersrc_add_frame_flags(source_, nullptr, 0) >= 0)
                pull(sink);
        }
        // The new parameters are stored before build, because sourceArgs reads them.
        rememberInput(frame);
        build();
    }
    beforeFrame(frame, sink);
    // KEEP_REF makes the graph take its own reference, so the caller's frame stays valid. feed
    // passes no flags, so the graph takes over the frame's contents.
    const int ret = av_buffersrc_add_frame_flags(source_, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
    if (ret < 0)
        throw EngineError(Stage::Filter, QStringLiteral("滤镜不接受解码后的画面或声音"), fileName_,
                          ret);
    pull(sink);
}

void FilterChain::feed(AVFrame* frame, const FrameSink& sink) {
    const int ret = av_buffersrc_add_frame_flags(source_, frame, 0);
    if (ret < 0)
        throw EngineError(Stage::Filter, QStringLiteral("滤镜不接受解码后的画面或声音"), fileName_,
                          ret);
    pull(sink);
}

void FilterChain::pull(const FrameSink& sink) {
    // Read from the sink once per pull, so each output frame's pts is interpreted in this time
    // base.
    const AVRational tb = av_buffersink_get_time_base(sink_);
    for (;;) {
        const int ret = av_buffersink_get_frame(sink_, out_.get());
        // EAGAIN means the graph needs more input and EOF means it is fully drained; both end this
        // pull without error.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return;
        if (ret < 0)
            throw EngineError(Stage::Filter, QStringLiteral("滤镜处理出错"), fileName_, ret);
        sink(out_.get(), tb);
        // The frame is unreferenced right after the callback, so a sink that wants to keep a frame
        // must take its own reference.
        av_frame_unref(out_.get());
    }
}

// ---- video

VideoFilterChain::VideoFilterChain(const VideoTarget& target, AVRational inputTimeBase, int threads,
                                   const QString& fileName)
    : FilterChain(inputTimeBase, threads, fileName), target_(target) {}

bool VideoFilterChain::sameInput(const AVFrame* f) const {
    // Only size and pixel format trigger a rebuild; a change of sample aspect alone keeps the
    // existing graph.
    return f->width == width_ && f->height == height_ && f->format == format_;
}

void VideoFilterChain::rememberInput(const AVFrame* f) {
    width_ = f->width;
    height_ = f->height;
    format_ = f->format;
    // An unknown aspect (numerator 0) is passed to the buffer source as 1:1.
    sar_ = f->sample_aspect_ratio.num > 0 ? f->sample_aspect_ratio : AVRational{1, 1};
}

QByteArray VideoFilterChain::sourceArgs() const {
    return "video_size=" + QByteArray::number(width_) + 'x' + QByteArray::number(height_) +
           ":pix_fmt=" + QByteArray::number(format_) + ":time_base=" + rational(inputTimeBase_) +
           ":pixel_aspect=" + rational(sar_) + ":frame_rate=" + rational(target_.sourceFrameRate);
}

// The filter order is deinterlace, shape, user filters, then fps and scale in whichever order is
// cheaper, then picture filters, bars, setsar, format and tags. Ending with format guarantees the
// encoder's pixel format.
QByteArray VideoFilterChain::description(bool firstGraph) const {
    QByteArrayList parts;
    if (!target_.deinterlace.isEmpty())
        parts << target_.deinterlace;
    if (!target_.shapeFilters.isEmpty())
        parts << target_.shapeFilters;
    if (!target_.userFilters.isEmpty())
        parts << target_.userFilters.toUtf8();
    // From the first graph on, the output's clock starts at zero (missing frames at the start
    // repeat the first picture).
    QByteArray fps = "fps=fps=" + rational(target_.frameRate);
    if (firstGraph)
        fps += ":start_time=0";
    // Bars are added only when a picture size is set and it differs from the frame size.
    const bool barred =
        target_.pictureWidth > 0 && target_.pictureHeight > 0 &&
        (target_.pictureWidth != target_.width || target_.pictureHeight != target_.height);
    const int pictureWidth = barred ? target_.pictureWidth : target_.width;
    const int pictureHeight = barred ? target_.pictureHeight : target_.height;
    QByteArray scale = "scale=" + QByteArray::number(pictureWidth) + ':' +
                       QByteArray::number(pictureHeight) + target_.scaleOptions;
    if (!target_.afterScale.isEmpty())
        scale += ',' + target_.afterScale;
    // Dropping frames before scaling saves work; repeating them after scaling does.
    const bool fewerFrames = av_q2d(target_.frameRate) < av_q2d(target_.sourceFrameRate);
    if (fewerFrames)
        parts << fps << scale;
    else
        parts << scale << fps;
    if (!target_.pictureFilters.isEmpty())
        parts << target_.pictureFilters;
    if (barred) {
        // Even offsets keep the chroma of 4:2:0 pictures in place.
        parts << "pad=width=" + QByteArray::number(target_.width) +
                     ":height=" + QByteArray::number(target_.height) +
                     ":x=" + QByteArray::number((target_.width - pictureWidth) / 4 * 2) +
                     ":y=" + QByteArray::number((target_.height - pictureHeight) / 4 * 2) +
                     ":color=black";
    }
    // max=100000 allows the aspect ratio to keep terms up to 100000 when setsar reduces it.
    parts << "setsar=sar=" + rational(target_.sampleAspect) + ":max=100000";
    parts << QByteArray("format=pix_fmts=") + av_get_pix_fmt_name(target_.format);
    if (!target_.tags.isEmpty())
        parts << target_.tags;
    return parts.join(',');
}

// ---- audio

AudioFilterChain::AudioFilterChain(const AudioTarget& target, AVRational inputTimeBase, int threads,
                                   const QString& fileName)
    : FilterChain(inputTimeBase, threads, fileName), target_(target) {}

// The layout is compared by its text, so two layouts that describe the same way count as the same
// input.
bool AudioFilterChain::sameInput(const AVFrame* f) const {
    return f->sample_rate == sampleRate_ && f->format == format_ &&
           layoutText(f->ch_layout) == layout_;
}

void AudioFilterChain::rememberInput(const AVFrame* f) {
    // The check throws before any field is overwritten, so the stored input stays as it was.
    if (f->sample_rate > kMaxAudioSampleRate)
        throw EngineError(Stage::Filter,
                          QStringLiteral("声音的采样率 %1 Hz 超出可处理的范围（最高 %2 Hz）")
                              .arg(f->sample_rate)
                              .arg(kMaxAudioSampleRate),
                          fileName_);
    sampleRate_ = f->sample_rate;
    format_ = f->format;
    layout_ = layoutText(f->ch_layout);
}

QByteArray AudioFilterChain::sourceArgs() const {
    return "time_base=" + rational(inputTimeBase_) +
           ":sample_rate=" + QByteArray::number(sampleRate_) +
           ":sample_fmt=" + av_get_sample_fmt_name(static_cast<AVSampleFormat>(format_)) +
           ":channel_layout=" + layout_;
}

QByteArray AudioFilterChain::description(bool firstGraph) const {
    QByteArrayList parts;
    if (!target_.spanFilter.isEmpty())
        parts << target_.spanFilter;
    if (target_.volume != 1.0)
        parts << "volume=volume=" + QByteArray::number(target_.volume, 'f', 6);
    // async=1 lets aresample stretch or pad to follow timestamps. first_pts=0 in the first graph
    // pads the start from zero.
    QByteArray resample = "aresample=" + QByteArray::number(target_.sampleRate) + ":async=1";
    if (firstGraph)
        resample += ":first_pts=0";
    parts << resample;
    parts << QByteArray("aformat=sample_fmts=") + av_get_sample_fmt_name(target_.format) +
                 ":sample_rates=" + QByteArray::number(target_.sampleRate) +
                 ":channel_layouts=" + target_.layout;
    return parts.join(',');
}

// Frames without a pts or sample rate pass through untouched and leave nextPts_ unchanged.
void AudioFilterChain::beforeFrame(const AVFrame* frame, const FrameSink& sink) {
    if (frame->pts == AV_NOPTS_VALUE || frame->sample_rate <= 0)
        return;
    const AVRational perSample{1, frame->sample_rate};
    // Measures the gap in samples. For example, with time base 1/1000 at 48000 Hz, nextPts_ 0 and
    // pts 2500, the gap is 120000 samples. Two one-second silences are fed (nextPts_ becomes
    // 2000), and the remaining 24000 samples are left to aresample.
    int64_t gap = av_rescale_q(frame->pts - nextPts_, inputTimeBase_, perSample);
    while (gap > frame->sample_rate) {
        // Because the loop runs only while the gap exceeds one second, each silence frame is
        // exactly frame->sample_rate samples long.
        const int samples = static_cast<int>(std::min<int64_t>(gap, frame->sample_rate));
        FramePtr silence = makeFrame();
        if (!silence)
            throw EngineError(Stage::Filter, QStringLiteral("内存不足"), fileName_,
                              AVERROR(ENOMEM));
        silence->format = frame->format;
        silence->sample_rate = frame->sample_rate;
        silence->nb_samples = samples;
        int ret = av_channel_layout_copy(&silence->ch_layout, &frame->ch_layout);
        if (ret >= 0)
            ret = av_frame_get_buffer(silence.get(), 0);
        if (ret < 0)
            throw EngineError(Stage::Filter, QStringLiteral("内存不足"), fileName_, ret);
        av_samples_set_silence(silence->extended_data, 0, samples, frame->ch_layout.nb_channels,
                               static_cast<AVSampleFormat>(frame->format));
        silence->pts = nextPts_;
        feed(silence.get(), sink);
        nextPts_ += av_rescale_q(samples, perSample, inputTimeBase_);
        gap -= samples;
    }
    // Taking the maximum means a frame that overlaps already-covered time never moves nextPts_
    // backwards.
    nextPts_ =
        std::max(nextPts_, frame->pts + av_rescale_q(frame->nb_samples, perSample, inputTimeBase_));
}

// This is called only after avfilter_graph_config, when the sink's input link exists.
void AudioFilterChain::configureSink(AVFilterContext* sink) {
    // The sink then hands out frames of exactly this size (the last one may be shorter).
    if (target_.frameSize > 0)
        av_buffersink_set_frame_size(sink, static_cast<unsigned>(target_.frameSize));
}

// ---- probing a description

void probeVideoFilterOutput(const QString& description, int width, int height, AVPixelFormat format,
                            AVRational sar, int* outWidth, int* outHeight, AVRational* outSar,
                            const QString& fileName) {
    // Only the sink's width, height and sample aspect are read back; the graph is single-threaded
    // and freed on return.
    const QByteArray args =
        "video_size=" + QByteArray::number(width) + 'x' + QByteArray::number(height) +
        ":pix_fmt=" + QByteArray::number(format) +
        ":time_base=1/25:pixel_aspect=" + rational(sar.num > 0 ? sar : AVRational{1, 1});
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    FilterGraphPtr graph =
        buildGraph("buffer", args, "buffersink", description.toUtf8(), 1, fileName, &source, &sink);
    *outWidth = av_buffersink_get_w(sink);
    *outHeight = av_buffersink_get_h(sink);
    *outSar = av_buffersink_get_sample_aspect_ratio(sink);
}

} // namespace engine
