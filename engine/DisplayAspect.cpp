/*
 * Works out how an encoded frame keeps a source's display aspect. carrierOf() decides from the
 * codec and muxer what aspect signalling is available, and choicesOf() lists the display aspects
 * that signalling can express, each with its sample aspect. keepDisplayAspect() then picks the
 * nearest choice and shrinks the picture inside the frame when even that one misses. Only
 * Carrier::Any reproduces an arbitrary aspect exactly.
 */
#include "DisplayAspect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace engine {
namespace {

// What the output can signal: any sample aspect, only MPEG-1 or MPEG-2 table entries, or nothing.
enum class Carrier { Any, Mpeg1Table, Mpeg2Table, None };

bool named(const AVOutputFormat* muxer, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (muxer && std::strcmp(muxer->name, n) == 0)
            return true;
    return false;
}

// The codec id is checked first, so MPEG-1/2 video uses its table whatever the container is; a
// null muxer matches no name.
Carrier carrierOf(const AVCodec* codec, const AVOutputFormat* muxer) {
    // Players of MPEG program streams read the aspect from the stream's own table.
    if (codec->id == AV_CODEC_ID_MPEG1VIDEO)
        return Carrier::Mpeg1Table;
    if (codec->id == AV_CODEC_ID_MPEG2VIDEO)
        return Carrier::Mpeg2Table;
    if (named(muxer, {"mov", "mp4", "3gp", "3g2", "ipod", "psp", "ismv", "f4v", "matroska", "webm",
                      "asf", "asf_stream"}))
        return Carrier::Any;
    switch (codec->id) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_MPEG4:
        return Carrier::Any;
    default:
        return Carrier::None;
    }
}

// Display aspects a carrier can give this frame, each with the sample aspect that gives it.
struct Choice {
    double dar;
    AVRational sar;
};

std::vector<Choice> choicesOf(Carrier carrier, const AVOutputFormat* muxer, int width, int height) {
    std::vector<Choice> choices;
    const double frame = static_cast<double>(width) / height;
    if (carrier == Carrier::Mpeg2Table) {
        // Square pixels, 4:3, 16:9 and 2.21:1; discs take only 4:3 and 16:9.
        const bool disc = named(muxer, {"dvd", "svcd", "vob"});
        if (!disc)
            choices.push_back({frame, {1, 1}});
        for (AVRational d : {AVRational{4, 3}, AVRational{16, 9}, AVRational{221, 100}}) {
            if (disc && d.num == 221)
                continue;
            AVRational sar;
            // sar = dar·height/width, reduced with terms up to 65535; for 720×576 at 16:9 this is
            // 9216/6480 = 64/45.
            av_reduce(&sar.num, &sar.den, int64_t(d.num) * height, int64_t(d.den) * width, 65535);
            choices.push_back({av_q2d(d), sar});
        }
    } else if (carrier == Carrier::Mpeg1Table) {
        // The pixel's height over its width, as MPEG-1's table lists them.
        for (double h : {1.0, 0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935, 0.9157, 0.9815,
                         1.0255, 1.0695, 1.0950, 1.1575, 1.2015})
            choices.push_back({frame / h, av_d2q(1.0 / h, 10000)});
    } else {
        choices.push_back({frame, {1, 1}});
    }
    return choices;
}

int fitted(double size, int step, int whole) {
    // Rounds to the nearest multiple of step, then clamps to [step, whole]: 301.4 with step 4
    // gives 300.
    const int n = static_cast<int>(std::lround(size / step)) * step;
    return std::clamp(n, step, whole);
}

} // namespace

AspectFit keepDisplayAspect(AVRational dar, int width, int height, int stepW, int stepH,
                            const AVCodec* codec, const AVOutputFormat* muxer) {
    AspectFit fit;
    fit.pictureWidth = width;
    fit.pictureHeight = height;
    const Carrier carrier = carrierOf(codec, muxer);
    if (carrier == Carrier::Any) {
        av_reduce(&fit.sampleAspect.num, &fit.sampleAspect.den, int64_t(dar.num) * height,
                  int64_t(dar.den) * width, 65535);
        return fit;
    }
    const double wanted = av_q2d(dar);
    const std::vector<Choice> choices = choicesOf(carrier, muxer, width, height);
    const Choice* best = &choices.front();
    for (const Choice& c : choices)
        if (std::abs(std::log(c.dar / wanted)) < std::abs(std::log(best->dar / wanted)))
            best = &c;
    fit.sampleAspect = best->sar;
    // A miss of a hundredth is not worth bars of a pixel or two.
    if (std::abs(std::log(best->dar / wanted)) < 0.01)
        return fit;
    // If the wanted aspect is wider than the one shown, the width is kept and the height
    // shortened, giving bars top and bottom. For example, 720×576 DVD MPEG-2 wanting 2.35 gets
    // 16:9 as best and a height of 576·1.778/2.35 ≈ 435.7, fitted to 436.
    if (wanted > best->dar)
        fit.pictureHeight = fitted(height * best->dar / wanted, stepH, height);
    else
        fit.pictureWidth = fitted(width * wanted / best->dar, stepW, width);
    return fit;
}

} // namespace engine
