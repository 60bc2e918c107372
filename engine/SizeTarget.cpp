#include "SizeTarget.h"

#include "EngineError.h"
#include "EngineLog.h"
#include "OutputPlan.h"
#include "RateControl.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QDir>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// A second pass whose picture came out this much larger than its rate (the share of it that
// would fit) did not follow the rate: rate controls miss by a few percent.
constexpr double kFollowedItsRate = 0.85;
// The finest quality sought for such a pass: finer ones are all but lossless.
constexpr int kFinestSought = 10;

bool hasQualityScale(const QString& encoderName) {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName.toLatin1().constData());
    return codec && qualitySettingFor(codec, 23).has_value();
}

} // namespace

SizeTarget::SizeTarget(const TOutputOptions& options, const QString& outputFile, int taskIndex)
    : target_(options.TargetSize), outputFile_(outputFile), taskIndex_(taskIndex),
      stats_(QDir(QDir::tempPath()).filePath(QStringLiteral("chenfan-passes-XXXXXX"))) {
    if (!stats_.isValid())
        throw EngineError(Stage::Setup,
                          QStringLiteral("无法建立保存第一遍统计数据的临时文件夹（%1）")
                              .arg(stats_.errorString()),
                          outputFile);
    // x265 takes its statistics file in a list of "key=value" separated by ":".
    if (stats_.path().contains(QLatin1Char(':')))
        throw EngineError(Stage::Setup,
                          QStringLiteral("临时文件夹“%1”的路径中有冒号，无法分两遍编码")
                              .arg(QDir::toNativeSeparators(stats_.path())),
                          outputFile);
}

void SizeTarget::log(const QString& line) const {
    enginelog::write(llInfo, QStringLiteral("任务 %1：%2").arg(taskIndex_).arg(line));
}

void SizeTarget::run(const std::function<void(SizeTarget&)>& convertOnce) {
    for (;;) {
        try {
            convertOnce(*this);
        } catch (const OutputTooLarge& over) {
            if (!retryAfter(over.bytes))
                throw EngineError(Stage::Write,
                                  QStringLiteral("转换后的文件有 %1，超过了目标大小 %2，没有保留"
                                                 "这个文件。请选择更大的目标大小")
                                      .arg(megabytesText(over.bytes), megabytesText(target_)),
                                  outputFile_);
            continue;
        } catch (const SecondPassRateTooLow& low) {
            refuse(low);
        }
        if (!measuring_)
            return; // the pass wrote the file
    }
}

void SizeTarget::refuse(const SecondPassRateTooLow& low) const {
    // The second pass's encoder found, from what the first measured, that it cannot spend this
    // little.
    if (!facts_)
        throw low;
    refuseBelow(low.encoder(), low.leastBitrate());
}

void SizeTarget::refuseBelow(const QString& encoder, int64_t leastVideoBitrate) const {
    // The size named is that rate's with the sound as planned, and with room: the first pass of
    // the larger target measures the picture at another rate.
    const int64_t needed = expectedFileBytes(
        *facts_, static_cast<int64_t>(std::ceil(double(leastVideoBitrate) * 1.15)), audioBitrate_);
    const int64_t smallest =
        static_cast<int64_t>(std::ceil(double(needed) / aim_ / 10'000.0)) * 10'000;
    throw EngineError(Stage::Setup,
                      QStringLiteral("目标大小 %1 太小：这段画面用编码器 %2 至少需要约 %3（也可以"
                                     "选择较小的视频分辨率或较低的帧率）")
                          .arg(megabytesText(target_), encoder, megabytesText(smallest)),
                      outputFile_);
}

PassPlan SizeTarget::upcoming() const {
    PassPlan next;
    if (passesBegun_ > 0) {
        next.pass = passesBegun_ + 1;
        next.passCount = std::max(passesPlanned_, next.pass);
    }
    return next;
}

void SizeTarget::shape(OutputPlan& plan, const SizeFacts& facts, PassPlan& pass) {
    if (!facts_) {
        facts_ = facts;
        aim_ = sizeAimFor(facts);
        const SizeBudget budget = planSizeBudget(facts, target_, aim_);
        if (!budget.fits)
            throw EngineError(Stage::Setup, budget.refusal, outputFile_);
        twoPass_ = facts.video && twoPassEncoder(facts.videoEncoder);
        videoBitrate_ = budget.videoBitrate;
        audioBitrate_ = budget.audioBitrate;
        passesPlanned_ = twoPass_ ? 2 : 1;
        log(QStringLiteral("目标大小 %1：视频 %2 kbps，音频 %3 kbps，预计 %4%5")
                .arg(megabytesText(target_))
                .arg(videoBitrate_ / 1000)
                .arg(audioBitrate_ / 1000)
                .arg(megabytesText(budget.expectedBytes),
                     twoPass_ ? QStringLiteral("，分两遍编码") : QString()));
    }
    ++passesBegun_;
    measuring_ = twoPass_ && passesBegun_ == 1;
    pass.pass = passesBegun_;
    pass.passCount = std::max(passesPlanned_, passesBegun_);
    pass.measureOnly = measuring_;
    pass.sizeLimit = measuring_ ? -1 : target_;

    if (facts.video && fixedQuality_) {
        holdQuality(plan, *fixedQuality_);
    } else if (facts.video) {
        plan.videoBitrate = videoBitrate_;
        // A disc target's rate window must still hold the rate.
        if (plan.maxRate > 0 && plan.maxRate < plan.videoBitrate)
            plan.maxRate = plan.videoBitrate;
        if (plan.minRate > plan.videoBitrate)
            plan.minRate = plan.videoBitrate;
        plan.videoRate.kind = !twoPass_    ? VideoRateControl::Bitrate
                              : measuring_ ? VideoRateControl::FirstPass
                                           : VideoRateControl::SecondPass;
        plan.videoRate.statsFolder = stats_.path();
    }
    const bool pcm = facts.audioEncoder.startsWith(QLatin1String("pcm_"));
    if (facts.audio && audioBitrate_ > 0 && !pcm) {
        plan.audioBitrate = audioBitrate_;
        // Opus spends what the sound asks for by default; held near its rate, it stays
        // within the budget.
        if (facts.audioEncoder == QLatin1String("libopus"))
            plan.audioEncoderOptions = QStringLiteral("vbr=constrained");
    }
}

bool SizeTarget::retryAfter(int64_t bytes) {
    if (retried_ || !facts_)
        return false;
    const SizeFacts& f = *facts_;
    if (f.video) {
        // The picture takes what is over, with a little more held back than the first time.
        const double rest = static_cast<double>(expectedFileBytes(f, 0, audioBitrate_));
        const double aimBytes = static_cast<double>(target_) * (aim_ - 0.03);
        const double scale = (aimBytes - rest) / (static_cast<double>(bytes) - rest);
        if (!(scale > 0))
            return false;
        if (scale < kFollowedItsRate && sampler_ && hasQualityScale(f.videoEncoder)) {
            const double seconds = static_cast<double>(f.durationUs) / 1e6;
            const auto within = static_cast<int64_t>((aimBytes - rest) * 8.0 / seconds * 0.95);
            log(QStringLiteral("转换后的文件有 %1，远超目标大小 %2：编码器没有按比特率编码，"
                               "改为按固定画质再转换一遍")
                    .arg(megabytesText(bytes), megabytesText(target_)));
            const int quality = finestQualityWithin(within);
            log(QStringLiteral("按画质等级 %1 转换（画面须在 %2 kbps 以内）")
                    .arg(quality)
                    .arg(within / 1000));
            fixedQuality_ = quality;
            retried_ = true;
            passesPlanned_ = passesBegun_ + 1;
            return true;
        }
        const int64_t video = static_cast<int64_t>(
            std::floor(static_cast<double>(videoBitrate_) * std::min(scale, 0.98)));
        if (video < 1000)
            return false;
        log(QStringLiteral("转换后的文件有 %1，超过目标大小 %2：视频比特率改为 %3 kbps，再转换一遍")
                .arg(megabytesText(bytes), megabytesText(target_))
                .arg(video / 1000));
        videoBitrate_ = video;
    } else {
        if (f.audioEncoder.startsWith(QLatin1String("pcm_")))
            return false; // its rate is its sample rate's
        int64_t lower = 0;
        for (int64_t r : f.audioBitrates) {
            if (r > lower && r < audioBitrate_)
                lower = r;
        }
        if (lower <= 0)
            return false;
        log(QStringLiteral("转换后的文件有 %1，超过目标大小 %2：音频比特率改为 %3 kbps，再转换一遍")
                .arg(megabytesText(bytes), megabytesText(target_))
                .arg(lower / 1000));
        audioBitrate_ = lower;
    }
    retried_ = true;
    passesPlanned_ = passesBegun_ + 1;
    return true;
}

int SizeTarget::finestQualityWithin(int64_t bitrate) {
    const int coarsest = 51;
    const int64_t atCoarsest = sampler_(coarsest);
    if (atCoarsest > bitrate)
        refuseBelow(facts_->videoEncoder, atCoarsest);
    // The rate falls as the level rises; `fits` is always a level within the rate. The search
    // steps from the coarse end in growing strides first: the pictures that come here are
    // mostly grain, whose level lies near that end, and coarse levels are quick to sample.
    int fits = coarsest, over = kFinestSought - 1;
    for (int stride = 4; fits - over > 1; stride *= 2) {
        const int next = std::max(fits - stride, over + 1);
        if (sampler_(next) > bitrate) {
            over = next;
            break;
        }
        fits = next;
    }
    while (fits - over > 1) {
        const int mid = (fits + over) / 2;
        if (sampler_(mid) <= bitrate)
            fits = mid;
        else
            over = mid;
    }
    return fits;
}

} // namespace engine
