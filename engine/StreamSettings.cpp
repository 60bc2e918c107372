/*
 * Turns an output plan and the properties of a decoded source into the settings an encoder is
 * opened with. Each value the chosen codec or container cannot take is moved to the nearest one it
 * can, and a note is appended for the user for each change that matters. fitVideo settles pixel
 * format, frame size, frame rate, sample aspect (possibly with a smaller picture placed in bars),
 * rate control and codec tag; fitAudio settles sample rate, channel count and sample format. A
 * positive plan value wins over the source's, and fixed defaults cover values that neither side
 * knows. The only hard failure is an H.263 frame size outside its fixed list.
 */
#include "StreamSettings.h"

#include "DisplayAspect.h"
#include "EngineError.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cstdlib>
#include <cstring>
#include <vector>

namespace engine {
namespace {

// Whole-number rates print as integers, others with three decimals: 25/1 gives "25", 30000/1001
// gives "29.970".
QString rateText(AVRational r) {
    return r.den == 1 ? QString::number(r.num) : QString::number(av_q2d(r), 'f', 3);
}

// Rounds to the nearest multiple, with halves going up, and never gives less than one step: 719
// with step 2 gives 720, and 5 with step 16 rounds to 0 and so gives 16.
int nearestMultiple(int value, int step) {
    const int rounded = (value + step / 2) / step * step;
    return rounded < step ? step : rounded;
}

// Order of choice: the source format when the codec lists none, then YUV420P if listed (even when
// the source's own format is listed too), then the source format, and otherwise libavcodec's least
// lossy match from the list.
AVPixelFormat choosePixelFormat(const AVCodec* codec, AVPixelFormat source) {
    if (!codec->pix_fmts)
        return source;
    // 4:2:0 plays everywhere; prefer it to keeping an exotic source format.
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == AV_PIX_FMT_YUV420P)
            return *f;
    }
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == source)
            return *f;
    }
    return avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, source, 0, nullptr);
}

// The only frame sizes an H.263 encode may use; fitVideo rejects any other size instead of
// rounding it.
struct FrameSize {
    int width, height;
};
constexpr FrameSize kH263Sizes[] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};

// Precondition: `allowed` is not empty. On a tie the larger value wins: with {44100, 22050,
// 11025}, a wanted 33075 is 11025 from both 44100 and 22050, and the result is 44100.
int nearestOf(const std::vector<int>& allowed, int wanted) {
    int best = allowed.front();
    for (int v : allowed) {
        const int d = std::abs(v - wanted), bestD = std::abs(best - wanted);
        if (d < bestD || (d == bestD && v > best))
            best = v;
    }
    return best;
}

} // namespace

VideoEncoderSettings fitVideo(const OutputPlan& plan, const VideoSource& src,
                              const QString& fileName, QStringList* notes) {
    VideoEncoderSettings s;
    s.codec = plan.videoEncoder;
    const QString name = QString::fromUtf8(s.codec->name);
    // The format is settled before the size, because the size steps below come from this format's
    // chroma subsampling.
    s.format = choosePixelFormat(s.codec, src.format);
    if (s.format != src.format)
        notes->append(
            QStringLiteral("像素格式 %1 改为编码器 %2 支持的 %3")
                .arg(av_get_pix_fmt_name(src.format), name, av_get_pix_fmt_name(s.format)));

    s.width = plan.width > 0 ? plan.width : src.width;
    s.height = plan.height > 0 ? plan.height : src.height;
    // H.263 sizes are checked exactly and never rounded; any other size throws at Setup.
    if (s.codec->id == AV_CODEC_ID_H263) {
        bool allowed = false;
        for (const FrameSize& f : kH263Sizes)
            allowed = allowed || (f.width == s.width && f.height == s.height);
        if (!allowed)
            throw EngineError(
                Stage::Setup,
                QStringLiteral("H.263 编码只支持 128*96、176*144、352*288、704*576 和 "
                               "1408*1152 的画面尺寸，不支持 %1*%2")
                    .arg(s.width)
                    .arg(s.height),
                fileName);
    } else {
        // The step is the chroma subsampling factor (2×2 for YUV420P), or 2 when the format has no
        // descriptor. For example, 719×481 in YUV420P becomes 720×482.
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(s.format);
        int stepW = desc ? 1 << desc->log2_chroma_w : 2;
        int stepH = desc ? 1 << desc->log2_chroma_h : 2;
        // RV20 needs at least 4 and RV10 at least 16 in each direction, whatever the pixel format.
        if (s.codec->id == AV_CODEC_ID_RV20) {
            stepW = std::max(stepW, 4);
            stepH = std::max(stepH, 4);
        } else if (s.codec->id == AV_CODEC_ID_RV10) {
            stepW = std::max(stepW, 16);
            stepH = std::max(stepH, 16);
        }
        const int w = nearestMultiple(s.width, stepW), h = nearestMultiple(s.height, stepH);
        if (w != s.width || h != s.height)
            notes->append(QStringLiteral("画面尺寸 %1*%2 改为编码器 %3 可用的 %4*%5")
                              .arg(s.width)
                              .arg(s.height)
                              .arg(name)
                              .arg(w)
                              .arg(h));
        s.width = w;
        s.height = h;
    }

    // A missing, non-positive or implausible rate (above 1000 or below 0.5 per second) falls back
    // to 25/1 with a note.
    AVRational rate = plan.frameRate.num > 0 ? plan.frameRate : src.frameRate;
    if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > 1000 || av_q2d(rate) < 0.5) {
        notes->append(QStringLiteral("源文件的帧率未知，按 25 帧/秒转换"));
        rate = AVRational{25, 1};
    }
    // MPEG-4 and its relatives keep the time base in 16 bits.
    if (rate.num > 65535 || rate.den > 65535)
        av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
    // For codecs that take only listed rates, the closest listed rate replaces the wanted one;
    // this runs after the 16-bit reduction above.
    if (s.codec->supported_framerates) {
        const AVRational nearest =
            s.codec
                ->supported_framerates[av_find_nearest_q_idx(rate, s.codec->supported_framerates)];
        if (av_cmp_q(nearest, rate) != 0)
            notes->append(QStringLiteral("帧率 %1 改为编码器 %2 支持的 %3")
                              .arg(rateText(rate), name, rateText(nearest)));
        rate = nearest;
    }
    s.frameRate = rate;

    // The display aspect stays the source's unless the record names one; a kept aspect that the
    // stream cannot carry is kept by bars.
    if (plan.displayAspect.num > 0) {
        // SAR = DAR × height / width, reduced to terms within 65535: 16:9 at 720×576 gives
        // 9216/6480, which is 64/45.
        av_reduce(&s.sampleAspect.num, &s.sampleAspect.den,
                  int64_t(plan.displayAspect.num) * s.height,
                  int64_t(plan.displayAspect.den) * s.width, 65535);
    } else {
        // An unknown source SAR counts as square. The source DAR is kept within 2^20 terms: square
        // pixels at 1920×1080 give 16/9.
        const AVRational sar = src.sampleAspect.num > 0 ? src.sampleAspect : AVRational{1, 1};
        AVRational dar;
        av_reduce(&dar.num, &dar.den, int64_t(sar.num) * src.width, int64_t(sar.den) * src.height,
                  1 << 20);
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(s.format);
        const AspectFit fit =
            keepDisplayAspect(dar, s.width, s.height, desc ? 1 << desc->log2_chroma_w : 2,
                              desc ? 1 << desc->log2_chroma_h : 2, s.codec, plan.muxer);
        s.sampleAspect = fit.sampleAspect;
        // pictureWidth and pictureHeight are set only when keepDisplayAspect shrinks the picture;
        // otherwise they keep their defaults.
        if (fit.pictureWidth != s.width || fit.pictureHeight != s.height) {
            s.pictureWidth = fit.pictureWidth;
            s.pictureHeight = fit.pictureHeight;
            notes->append(
                QStringLiteral(
                    "输出格式不能准确记录原画面比例，画面缩放为 %1*%2，加黑边放入 %3*%4 的帧")
                    .arg(s.pictureWidth)
                    .arg(s.pictureHeight)
                    .arg(s.width)
                    .arg(s.height));
        }
    }

    // The rate-control values and private options pass through unchecked.
    s.bitrate = plan.videoBitrate;
    s.maxRate = plan.maxRate;
    s.minRate = plan.minRate;
    s.bufferSize = plan.bufferSize;
    s.gopSize = plan.gopSize;
    s.privateOptions = plan.videoEncoderOptions;
    s.rate = plan.videoRate;
    // The scan offset is kept only for MPEG-2 video and is silently dropped for any other codec.
    s.scanOffset = plan.scanOffset && s.codec->id == AV_CODEC_ID_MPEG2VIDEO;
    // A requested tag is written only when the muxer's tag table maps it to this very codec;
    // otherwise it is dropped with a note that shows it as FourCC text.
    if (plan.videoTag) {
        const bool known = plan.muxer->codec_tag &&
                           av_codec_get_id(plan.muxer->codec_tag, plan.videoTag) == s.codec->id;
        if (known) {
            s.tag = plan.videoTag;
        } else {
            char text[AV_FOURCC_MAX_STRING_SIZE] = {};
            av_fourcc_make_string(text, plan.videoTag);
            notes->append(QStringLiteral("输出格式 %1 不能用视频标签 %2 标记 %3 编码，不写标签")
                              .arg(plan.muxer->name, text, name));
        }
    }
    return s;
}

AudioEncoderSettings fitAudio(const OutputPlan& plan, const AudioSource& src, QStringList* notes) {
    AudioEncoderSettings s;
    s.codec = plan.audioEncoder;
    const QString name = QString::fromUtf8(s.codec->name);
    const QString muxer = QString::fromUtf8(plan.muxer->name);

    // With neither a planned rate nor a known source rate, 44100 is assumed.
    int rate = plan.sampleRate > 0 ? plan.sampleRate : src.sampleRate;
    if (rate <= 0)
        rate = 44100;
    std::vector<int> rates;
    // supported_samplerates is zero-terminated. The overrides that follow replace this list:
    // AMR-NB always, WMA only when the codec lists nothing, and MP3 in flv or swf last of all.
    if (s.codec->supported_samplerates) {
        for (const int* r = s.codec->supported_samplerates; *r; ++r)
            rates.push_back(*r);
    }
    // Encoders that check their rate only when opened.
    if (s.codec->id == AV_CODEC_ID_AMR_NB)
        rates = {8000};
    else if (rates.empty() &&
             (s.codec->id == AV_CODEC_ID_WMAV1 || s.codec->id == AV_CODEC_ID_WMAV2))
        rates = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
    // Flash keeps MP3 only at these rates.
    if ((muxer == QLatin1String("flv") || muxer == QLatin1String("swf")) &&
        s.codec->id == AV_CODEC_ID_MP3)
        rates = {44100, 22050, 11025};
    // For example, a 48000 Hz source going to MP3 in flv is moved to 44100, with a note.
    if (!rates.empty()) {
        const int nearest = nearestOf(rates, rate);
        if (nearest != rate)
            notes->append(
                QStringLiteral("采样率 %1 改为 %2 支持的 %3").arg(rate).arg(name).arg(nearest));
        rate = nearest;
    }
    s.sampleRate = rate;

    // With neither a planned nor a known source channel count, stereo is assumed.
    int channels = plan.channels > 0 ? plan.channels : src.channels;
    if (channels <= 0)
        channels = 2;
    std::vector<int> counts;
    if (s.codec->ch_layouts) {
        // The layout list ends at a layout with zero channels; the counts taken from it may
        // repeat.
        for (const AVChannelLayout* l = s.codec->ch_layouts; l->nb_channels; ++l)
            counts.push_back(l->nb_channels);
    } else if (s.codec->id == AV_CODEC_ID_WMAV1 || s.codec->id == AV_CODEC_ID_WMAV2) {
        counts = {1, 2};
    } else if (s.codec->id == AV_CODEC_ID_AMR_NB) {
        counts = {1};
    }
    // flv and swf keep only counts of 1 or 2. When the codec lists none, or none of its counts
    // qualify, {1, 2} is used.
    if (muxer == QLatin1String("flv") || muxer == QLatin1String("swf")) {
        std::vector<int> two;
        for (int c : counts.empty() ? std::vector<int>{1, 2} : counts) {
            if (c <= 2)
                two.push_back(c);
        }
        counts = two.empty() ? std::vector<int>{1, 2} : two;
    }
    if (!counts.empty()) {
        int nearest = counts.front();
        // Unlike nearestOf, ties keep the earlier count in the list: with {2, 4} and 3 wanted, the
        // result is 2; with {1, 2} and 6 wanted, it is 2.
        for (int c : counts) {
            if (std::abs(c - channels) < std::abs(nearest - channels))
                nearest = c;
        }
        if (nearest != channels)
            notes->append(
                QStringLiteral("声道数 %1 改为 %2 支持的 %3").arg(channels).arg(name).arg(nearest));
        channels = nearest;
    }
    s.channels = channels;

    // The codec's first listed format is used unless the source's own format is also listed. A
    // codec with no list keeps the source format, and a result of NONE becomes S16.
    s.format = s.codec->sample_fmts ? s.codec->sample_fmts[0] : src.format;
    if (s.codec->sample_fmts) {
        for (const AVSampleFormat* f = s.codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
            if (*f == src.format)
                s.format = *f;
        }
    }
    if (s.format == AV_SAMPLE_FMT_NONE)
        s.format = AV_SAMPLE_FMT_S16;
    // LAME aborts the whole program on float samples far outside full scale, which a damaged
    // stream can decode to; its 16-bit input reaches it through the resampler, which clips.
    if (std::strcmp(s.codec->name, "libmp3lame") == 0 && s.codec->sample_fmts) {
        // libmp3lame gets S16P whenever the encoder lists it, overriding the choice above.
        for (const AVSampleFormat* f = s.codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
            if (*f == AV_SAMPLE_FMT_S16P)
                s.format = *f;
        }
    }
    s.bitrate = plan.audioBitrate;
    s.privateOptions = plan.audioEncoderOptions;
    return s;
}

} // namespace engine
