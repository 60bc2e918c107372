/*
 * Checks, before an MPEG-family encoder is opened for a second pass, whether it would accept a bit
 * rate, by running the same planning that encoder runs on its first-pass statistics.
 * mpegRateSettingsOf collects the context's rate settings. read parses the statistics into one
 * Picture per display number. opensAt turns a rate into a bit budget for the clip and runs the
 * halving search in expectedAfterSearch against it. leastBitRate first brackets, then bisects,
 * using opensAt. Once read returns, the settings and pictures do not change, and every later call
 * only reads them.
 */
#include "MpegSecondPass.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

// One quantiser step in lambda units, so max_qdiff steps become 118 times as many lambda units in
// the search.
constexpr double kLambdaStep = 118.0; // FF_QP2LAMBDA
// The ceiling of every quantiser range in lambda units: quantiserRange clamps both ends into
// 1..32767.
constexpr int kLambdaMax = 256 * 128 - 1;
// Picture types as the statistics number them. read also accepts 0 and 4, which none of the
// per-type rules here match.
constexpr int kTypeI = 1, kTypeP = 2, kTypeB = 3;

// Reads a private encoder option as a number. The dictionary entry the encoder would be opened
// with is preferred over the value already set on the context's private data.
double privateNumber(const AVCodecContext* ctx, const AVDictionary* options, const char* name,
                     double fallback) {
    if (const AVDictionaryEntry* e = av_dict_get(options, name, nullptr, 0)) {
        char* end = nullptr;
        const double v = std::strtod(e->value, &end);
        // strtod reads a leading number, so "12x" yields 12, while "x" leaves end at the start and
        // yields the fallback.
        return end != e->value ? v : fallback;
    }
    double v = 0;
    // Without private data, or when the option is unknown there (a negative return), the fallback
    // stands.
    if (ctx->priv_data && av_opt_get_double(ctx->priv_data, name, 0, &v) >= 0)
        return v;
    return fallback;
}

// Example: clipInt(5, 10, 3) returns 10, the floor. std::clamp would require lo <= hi for the same
// call.
int clipInt(int v, int lo, int hi) {
    // FFmpeg's own order of tests: a floor above the ceiling gives the floor.
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

} // namespace

// True only for a non-null codec whose name matches a listed encoder exactly.
bool plansMpegSecondPass(const AVCodec* codec) {
    static const char* const names[] = {"mpeg1video", "mpeg2video", "mpeg4", "msmpeg4v2",
                                        "msmpeg4",    "wmv1",       "wmv2",  "h263",
                                        "h263p",      "flv",        "rv10",  "rv20"};
    return codec && std::any_of(std::begin(names), std::end(names), [codec](const char* n) {
               return std::strcmp(codec->name, n) == 0;
           });
}

// Public rate fields are copied from the context. Private ones go through privateNumber, and each
// falls back to the value MpegRateSettings already holds.
MpegRateSettings mpegRateSettingsOf(const AVCodecContext* ctx, const AVDictionary* options) {
    MpegRateSettings s;
    // The frame rate comes first, then the inverse of the time base; a time base of 1/25 gives 25.
    // With neither positive, fps keeps its default.
    if (ctx->framerate.num > 0 && ctx->framerate.den > 0)
        s.fps = av_q2d(ctx->framerate);
    else if (ctx->time_base.num > 0 && ctx->time_base.den > 0)
        s.fps = 1.0 / av_q2d(ctx->time_base);
    // A negative max_b_frames counts as none.
    s.maxBFrames = std::max(0, ctx->max_b_frames);
    // Macroblocks are 16x16, rounded up on each side: 720x576 gives 45*36 = 1620.
    s.macroblocks = ((ctx->width + 15) / 16) * ((ctx->height + 15) / 16);
    s.mpeg4 = ctx->codec_id == AV_CODEC_ID_MPEG4;
    s.qcompress = ctx->qcompress;
    s.qblur = ctx->qblur;
    s.iQuantFactor = ctx->i_quant_factor;
    s.iQuantOffset = ctx->i_quant_offset;
    s.bQuantFactor = ctx->b_quant_factor;
    s.bQuantOffset = ctx->b_quant_offset;
    s.maxQDiff = ctx->max_qdiff;
    // Option values are read as doubles and truncated toward zero for the integer fields.
    s.lmin = static_cast<int>(privateNumber(ctx, options, "lmin", s.lmin));
    s.lmax = static_cast<int>(privateNumber(ctx, options, "lmax", s.lmax));
    s.qsquish = privateNumber(ctx, options, "qsquish", s.qsquish);
    s.qmodAmp = privateNumber(ctx, options, "rc_qmod_amp", s.qmodAmp);
    s.qmodFreq = static_cast<int>(privateNumber(ctx, options, "rc_qmod_freq", s.qmodFreq));
    s.bufferAggressivity = privateNumber(ctx, options, "rc_buf_aggressivity", s.bufferAggressivity);
    s.bufferSize = ctx->rc_buffer_size;
    s.minRate = ctx->rc_min_rate;
    s.maxRate = ctx->rc_max_rate;
    s.minVbvOverflowUse = ctx->rc_min_vbv_overflow_use;
    s.maxAvailableVbvUse = ctx->rc_max_available_vbv_use;
    return s;
}

// Parses the statistics into pictures indexed by display number and fills unused slots as skipped
// pictures. It then precomputes each picture's rate equation and the sum of fixed bits. One
// malformed entry rejects the whole input.
std::optional<MpegSecondPass> MpegSecondPass::read(const QByteArray& statistics,
                                                   const MpegRateSettings& settings) {
    MpegSecondPass plan;
    plan.s_ = settings;
    MpegRateSettings& s = plan.s_;
    // A non-positive or NaN fps, or lmin above lmax, rejects the settings before any statistics
    // are read.
    if (!(s.fps > 0) || s.lmin > s.lmax)
        return std::nullopt;
    // What the rate control takes when it opens with a buffer and no share of it named.
    if (s.maxAvailableVbvUse == 0 && s.bufferSize) {
        // Example: maxRate 9000000, bufferSize 1835008 and fps 25 give 9000000/45875200 ≈ 0.196,
        // which is raised to the floor of one third. Without maxRate, the whole buffer may be
        // used.
        s.maxAvailableVbvUse =
            s.maxRate ? std::clamp(double(s.maxRate) / (s.bufferSize * s.fps), 1.0 / 3, 1.0) : 1.0;
    }

    // One entry a picture, ";" after each, placed by its display number; the encoder adds
    // room for its B-frames, counted as skipped P-pictures.
    const qsizetype entries = statistics.count(';');
    // The maxBFrames extra slots widen the accepted display numbers to 0..entries+maxBFrames-1.
    const qsizetype count = entries + s.maxBFrames;
    // Empty statistics, or more than 2^26 slots, are refused before anything is allocated.
    if (entries <= 0 || count > (1 << 26))
        return std::nullopt;
    Picture skipped;
    // A slot that no entry fills stays a P-picture with no texture bits and macroblocks+10 fixed
    // bits.
    skipped.fixed = s.macroblocks + 10;
    plan.pictures_.assign(static_cast<size_t>(count), skipped);
    qsizetype from = 0;
    for (qsizetype i = 0; i < entries; ++i) {
        // entries counted the semicolons, so indexOf always finds one here. Text after the last
        // semicolon is never read.
        const qsizetype end = statistics.indexOf(';', from);
        const std::string line = statistics.mid(from, end - from).toStdString();
        from = end + 1;
        int number = -1, type = 0, itex = 0, ptex = 0, mv = 0, misc = 0, fcode = 0, bcode = 0;
        int icount = 0, skipcount = 0, hbits = 0;
        long long mcVar = 0, var = 0;
        float q = 0;
        // The display number is parsed on its own first, so the slot can be bounds-checked. A
        // repeated number overwrites the earlier entry.
        if (std::sscanf(line.c_str(), " in:%d ", &number) != 1 || number < 0 || number >= count)
            return std::nullopt;
        // All thirteen fields after in: and out: must parse. The type must lie in 0..4, q must be
        // positive, and both texture counts must be non-negative.
        if (std::sscanf(line.c_str(),
                        " in:%*d out:%*d type:%d q:%f itex:%d ptex:%d mv:%d misc:%d fcode:%d "
                        "bcode:%d mc-var:%lld var:%lld icount:%d skipcount:%d hbits:%d",
                        &type, &q, &itex, &ptex, &mv, &misc, &fcode, &bcode, &mcVar, &var, &icount,
                        &skipcount, &hbits) != 13 ||
            type < 0 || type > 4 || !(q > 0) || itex < 0 || ptex < 0)
            return std::nullopt;
        Picture& p = plan.pictures_[static_cast<size_t>(number)];
        p.type = type;
        p.qscale = q;
        p.texBits = itex + ptex;
        // Summed in 64 bits, so mv and misc together cannot overflow int.
        p.fixed = int64_t(mv) + misc;
    }
    for (Picture& p : plan.pictures_) {
        // Example: texBits 10000 at qscale 236 with qcompress 0.5 gives sqrt(2360000) ≈ 1536.
        p.equation = std::pow(double(p.texBits) * p.qscale, s.qcompress);
        // Only I, P and B pictures add their fixed bits, and negative values count as zero.
        // opensAt refuses any budget below this sum.
        if (p.type >= kTypeI && p.type <= kTypeB)
            plan.fixedBits_ += static_cast<uint64_t>(std::max<int64_t>(p.fixed, 0));
    }
    return plan;
}

void MpegSecondPass::quantiserRange(int type, int* lo, int* hi) const {
    int qmin = s_.lmin, qmax = s_.lmax;
    if (type == kTypeB) {
        qmin = static_cast<int>(qmin * std::fabs(s_.bQuantFactor) + s_.bQuantOffset + 0.5);
        qmax = static_cast<int>(qmax * std::fabs(s_.bQuantFactor) + s_.bQuantOffset + 0.5);
    } else if (type == kTypeI) {
        qmin = static_cast<int>(qmin * std::fabs(s_.iQuantFactor) + s_.iQuantOffset + 0.5);
        qmax = static_cast<int>(qmax * std::fabs(s_.iQuantFactor) + s_.iQuantOffset + 0.5);
    }
    qmin = std::clamp(qmin, 1, kLambdaMax);
    qmax = std::clamp(qmax, 1, kLambdaMax);
    *lo = qmin;
    *hi = std::max(qmax, qmin);
}

// Halving search on the rate factor. Each step adds step to the factor, runs the whole pipeline
// (equation, type limits, blur, modulation, buffer, range, padding) and takes the step back if the
// clip's bits exceed available. It runs 40 steps, from 65536 down to about 1.2e-7, counts the
// overshoots in tooBig and returns the last step's total.
double MpegSecondPass::expectedAfterSearch(uint64_t available, int* tooBig, int* steps) const {
    const size_t n = pictures_.size();
    const MpegRateSettings& s = s_;
    std::vector<double> q(n), blurred(n);
    // Kept from one step of the search to the next, as the encoder keeps them.
    double lastQ[5];
    // Every type's last quantiser starts at five steps, 590 lambda.
    std::fill(std::begin(lastQ), std::end(lastQ), 5 * kLambdaStep);
    int lastNonB = 0;
    // Per-picture rate limits in bits: the rate per second divided by fps.
    const double minRate = double(s.minRate) / s.fps, maxRate = double(s.maxRate) / s.fps;
    // The blur window length is always odd: qblur 0.5 gives 2|1 = 3 taps, and qblur 0 gives a
    // single tap.
    const int filter = std::clamp(static_cast<int>(s.qblur * 4) | 1, 1, 63);
    std::vector<double> coeffs(static_cast<size_t>(filter));
    for (int j = 0; j < filter; ++j) {
        // Gaussian weights around the centre tap. For three taps at qblur 0.5 the outer ones weigh
        // exp(-4) ≈ 0.018.
        const double d = j - filter / 2;
        coeffs[static_cast<size_t>(j)] =
            s.qblur == 0 ? 1.0 : std::exp(-d * d / (s.qblur * s.qblur));
    }

    // Ties I-pictures to the last P quantiser, and B-pictures to the last non-B one, when their
    // factors call for it. It then bounds the move from the last quantiser of the same type. It
    // changes lastQ and lastNonB, so the order in which pictures pass through matters.
    const auto limited = [&](const Picture& p, double value) {
        const double lastP = lastQ[kTypeP], lastNonBQ = lastQ[lastNonB];
        if (p.type == kTypeI && (s.iQuantFactor > 0 || lastNonB == kTypeP))
            value = lastP * std::fabs(s.iQuantFactor) + s.iQuantOffset;
        else if (p.type == kTypeB && s.bQuantFactor > 0)
            value = lastNonBQ * s.bQuantFactor + s.bQuantOffset;
        if (value < 1)
            value = 1;
        // An I-picture that follows a non-I reference skips the max-diff bound. Example: maxQDiff
        // 3 allows 354 lambda either way.
        if (lastNonB == p.type || p.type != kTypeI) {
            const double last = lastQ[p.type];
            const int maxDiff = static_cast<int>(kLambdaStep) * s.maxQDiff;
            value = std::clamp(value, last - maxDiff, last + maxDiff);
        }
        lastQ[p.type] = value;
        if (p.type != kTypeB)
            lastNonB = p.type;
        return value;
    };

    // Clamps a buffer share into 0.0001..1, so the powers below never see zero or values above
    // one.
    const auto bufferShare = [](double d) { return d > 1.0 ? 1.0 : d < 0.0001 ? 0.0001 : d; };

    double rateFactor = 0, expected = 0;
    *tooBig = 0;
    *steps = 0;
    for (double step = 256.0 * 256; step > 0.0000001; step *= 0.5) {
        ++*steps;
        expected = 0;
        rateFactor += step;
        // Each step simulates the buffer from half full.
        double buffer = s.bufferSize / 2;

        // each picture's quantiser from the rate equation "tex^qComp"
        for (size_t i = 0; i < n; ++i) {
            const Picture& p = pictures_[i];
            // Negative products count as zero, and the +1 keeps the division below finite.
            double bits = p.equation * rateFactor;
            if (bits < 0)
                bits = 0;
            bits += 1.0;
            double value = p.cost() / bits;
            if (p.type == kTypeI && s.iQuantFactor < 0)
                value = -value * s.iQuantFactor + s.iQuantOffset;
            else if (p.type == kTypeB && s.bQuantFactor < 0)
                value = -value * s.bQuantFactor + s.bQuantOffset;
            if (value < 1)
                value = 1;
            q[i] = value;
            // Seeds lastQ for the limit passes with this step's raw values.
            lastQ[p.type] = value;
        }
        // I- and B-pictures follow the P-pictures, and no quantiser moves more than
        // max_qdiff from the last of its type: forwards over the last 300, then backwards
        for (size_t i = n > 300 ? n - 300 : 0; i < n; ++i)
            q[i] = limited(pictures_[i], q[i]);
        for (size_t i = n; i-- > 0;)
            q[i] = limited(pictures_[i], q[i]);

        for (size_t i = 0; i < n; ++i) {
            double sum = 0, weight = 0;
            for (int j = 0; j < filter; ++j) {
                // Neighbours of another type, or past either end, are skipped. The centre tap
                // always counts, so weight is never zero.
                const long long index = static_cast<long long>(i) + j - filter / 2;
                if (index < 0 || index >= static_cast<long long>(n) ||
                    pictures_[static_cast<size_t>(index)].type != pictures_[i].type)
                    continue;
                const double coeff = coeffs[static_cast<size_t>(j)];
                sum += q[static_cast<size_t>(index)] * coeff;
                weight += coeff;
            }
            blurred[i] = sum / weight;
        }

        for (size_t i = 0; i < n; ++i) {
            const Picture& p = pictures_[i];
            double value = blurred[i];
            int qmin = 0, qmax = 0;
            quantiserRange(p.type, &qmin, &qmax);
            // Every qmodFreq-th picture, if it is a P-picture, is scaled by qmodAmp. A zero
            // frequency disables this.
            if (s.qmodFreq && i % static_cast<size_t>(s.qmodFreq) == 0 && p.type == kTypeP)
                value *= s.qmodAmp;
            if (s.bufferSize) {
                const double size = s.bufferSize;
                // At half full both shares equal 1 and leave value unchanged. With minRate, a
                // buffer over half full lowers the quantiser, and the limit caps it. With maxRate,
                // a buffer under half full raises it, and the limit floors it.
                if (minRate) {
                    value *= std::pow(bufferShare(2 * (size - buffer) / size),
                                      1.0 / s.bufferAggressivity);
                    const double limit =
                        p.cost() / std::max((minRate - size + buffer) * s.minVbvOverflowUse, 1.0);
                    if (value > limit)
                        value = limit;
                }
                if (maxRate) {
                    value /= std::pow(bufferShare(2 * buffer / size), 1.0 / s.bufferAggressivity);
                    const double limit = p.cost() / std::max(buffer * s.maxAvailableVbvUse, 1.0);
                    if (value < limit)
                        value = limit;
                }
            }
            // qsquish 0 clips hard into the range. Otherwise a logistic curve in log space maps
            // any value into (qmin, qmax) and keeps the geometric midpoint fixed.
            if (s.qsquish == 0.0 || qmin == qmax) {
                value = std::clamp(value, double(qmin), double(qmax));
            } else {
                const double lo = std::log(double(qmin)), hi = std::log(double(qmax));
                double x = (std::log(value) - lo) / (hi - lo) - 0.5;
                x = 1.0 / (1.0 + std::exp(-4.0 * x));
                value = std::exp(x * (hi - lo) + lo);
            }

            double bits = p.cost() / value + double(p.fixed);
            // the buffer model: a picture that leaves the buffer overfull is padded
            if (s.bufferSize) {
                // Capped to int range, since the buffer arithmetic here treats frame sizes as
                // ints.
                const int frameSize = static_cast<int>(std::min(bits, 2147483647.0));
                buffer -= frameSize;
                if (buffer < 0)
                    buffer = 0;
                // The refill is the room left, clipped between the per-picture minimum and maximum
                // rates. clipInt keeps the floor when the two cross.
                const int left = static_cast<int>(s.bufferSize - buffer - 1);
                buffer += clipInt(left, static_cast<int>(minRate), static_cast<int>(maxRate));
                if (buffer > s.bufferSize) {
                    // Overflow is padded in whole bytes: 20 bits over gives ceil(2.5) = 3 bytes,
                    // raised to 4 for MPEG-4. The padding counts toward the picture's bits.
                    int stuffing = static_cast<int>(std::ceil((buffer - s.bufferSize) / 8));
                    if (stuffing < 4 && s.mpeg4)
                        stuffing = 4;
                    buffer -= 8 * stuffing;
                    bits += 8.0 * stuffing;
                }
            }
            expected += bits;
        }
        if (expected > double(available)) {
            rateFactor -= step;
            ++*tooBig;
        }
    }
    // The total of the final step, whether or not that step was taken back.
    return expected;
}

// Accepts the rate when the search lands on it or under it. A rate that every step overshoots, or
// one the search ends more than 1 % away from, is refused.
bool MpegSecondPass::opensAt(int64_t bitRate) const {
    const double n = static_cast<double>(pictures_.size());
    // Example: 1000000 bits a second over 250 pictures at 25 fps gives a budget of 10000000 bits.
    const auto available = static_cast<uint64_t>(std::max(0.0, double(bitRate) * n / s_.fps));
    if (available < fixedBits_ || available == 0)
        return false;
    int tooBig = 0, steps = 0;
    const double expected = expectedAfterSearch(available, &tooBig, &steps);
    if (tooBig == steps)
        return false; // even the coarsest quantisers spend more than the rate
    // the search came to rest, but away from the rate: the curve could not be bent to it
    return tooBig == 0 || std::fabs(expected / double(available) - 1.0) <= 0.01;
}

// Starts just below the rate at which every picture sits at its type's coarsest quantiser and
// doubles until a rate opens. It then bisects until the bracket is within half a percent, and
// returns its upper end.
int64_t MpegSecondPass::leastBitRate() const {
    // No rate below every picture at its coarsest quantiser opens: the search starts there.
    double coarsest = 0;
    for (const Picture& p : pictures_) {
        int qmin = 0, qmax = 0;
        quantiserRange(p.type, &qmin, &qmax);
        coarsest += p.cost() / qmax + double(p.fixed);
    }
    const double n = std::max<double>(1, double(pictures_.size()));
    int64_t low = static_cast<int64_t>(coarsest * s_.fps / n * 0.999);
    // The first rate tried is at least 1000 bits a second, otherwise 10 % above the floor.
    int64_t high = std::max<int64_t>(1000, low + low / 10);
    while (!opensAt(high)) {
        low = high;
        // Past 2^40 the doubling stops, and that rate is returned even though it did not open.
        if (high > (int64_t(1) << 40))
            return high;
        high *= 2;
    }
    // Example: low 1000000 and high 1100000 leave a gap of 100000, more than 5500, so bisection
    // goes on.
    while (double(high - low) > double(high) * 0.005) {
        const int64_t middle = low + (high - low) / 2;
        (opensAt(middle) ? high : low) = middle;
    }
    return high;
}

} // namespace engine
