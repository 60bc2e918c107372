#include "SizeBudget.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>

namespace engine {
namespace {

// What a container adds to the bytes of its streams: a fixed part (headers, the codecs' own
// set-up data, indexes written once), a part per packet (the container's frame of each packet
// and its index entry) and a share of the streams' bytes (containers that pack streams into
// packets of their own). Measured on files FFmpeg's muxers write, rounded up.
struct ContainerCost {
    double fixedBytes = 8000;
    double perVideoPacket = 24;
    double perAudioPacket = 24;
    double share = 0.02;
    double leastBytesPerSecond = 0; // a muxer that pads to a constant rate (VCD)
};

QString normalised(const QString& container) {
    QString c = container.trimmed().toLower();
    if (c.startsWith(QLatin1Char('.')))
        c.remove(0, 1);
    return c;
}

bool oneOf(const QString& name, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(),
                       [&name](const char* n) { return name == QLatin1String(n); });
}

ContainerCost containerCost(const QString& container) {
    const QString c = normalised(container);
    if (oneOf(c, {"mp4", "mov", "3gp", "3g2", "ipod", "psp", "m4a", "m4v", "f4v", "ismv"}))
        return {4000, 40, 6, 0, 0};
    if (c == QLatin1String("flv"))
        return {1000, 20, 16, 0, 0};
    if (c == QLatin1String("swf"))
        return {600, 16, 16, 0, 0};
    if (oneOf(c, {"matroska", "mkv", "webm", "mka"}))
        return {5000, 12, 10, 0, 0};
    if (c == QLatin1String("avi"))
        return {12000, 26, 26, 0, 0};
    if (oneOf(c, {"asf", "wmv", "wma", "asf_stream"}))
        return {8000, 0, 0, 0.065, 0};
    if (c == QLatin1String("vcd"))
        return {4096, 16, 16, 0.015, 1411200.0 / 8};
    if (oneOf(c, {"mpeg", "mpg", "vob", "dvd", "svcd", "mpeg1video", "mpeg2video"}))
        return {4096, 16, 16, 0.015, 0};
    if (c == QLatin1String("mp3"))
        return {2500, 0, 0, 0, 0};
    if (oneOf(c, {"ogg", "oga", "ogv", "opus", "spx"}))
        return {8000, 0, 0, 0.012, 0};
    if (oneOf(c, {"adts", "aac"}))
        return {0, 0, 7, 0, 0};
    if (oneOf(c, {"rm", "ra", "rv"}))
        return {1000, 12, 12, 0, 0};
    if (oneOf(c, {"wav", "aiff", "aif", "ac3", "mp2", "amr", "au"}))
        return {200, 0, 0, 0, 0};
    if (c == QLatin1String("flac"))
        return {9000, 0, 0, 0, 0};
    return {};
}

QString videoEncoderOf(const SizeFacts& f) {
    return f.videoEncoder;
}
QString audioEncoderOf(const SizeFacts& f) {
    return f.audioEncoder;
}

// Encoders of the last two decades of picture coding, which keep a picture watchable on about
// half the bits the MPEG-4 part 2 generation needs.
bool modernVideoEncoder(const QString& name) {
    return oneOf(name, {"libx264", "libx264rgb", "libx265", "libsvtav1", "libaom-av1", "librav1e",
                        "libvpx-vp9", "libvpx"});
}

enum class SoundKind { Lossy, Pcm, Lossless };

SoundKind soundKindOf(const QString& encoder) {
    if (encoder.startsWith(QLatin1String("pcm_")))
        return SoundKind::Pcm;
    if (oneOf(encoder, {"flac", "alac", "wavpack", "tta", "mlp", "truehd"}))
        return SoundKind::Lossless;
    return SoundKind::Lossy;
}

double audioPacketsPerSecond(const QString& encoder, int sampleRate) {
    const double rate = sampleRate > 0 ? sampleRate : 44100;
    if (oneOf(encoder, {"libopus", "opus"}))
        return 50;
    int samples = 1024;
    if (oneOf(encoder, {"libmp3lame", "mp3", "mp2", "mp2fixed"}))
        samples = 1152;
    else if (oneOf(encoder, {"ac3", "ac3_fixed", "eac3"}))
        samples = 1536;
    else if (oneOf(encoder, {"wmav1", "wmav2"}))
        samples = 2048;
    else if (oneOf(encoder, {"libopencore_amrnb", "amr_nb"}))
        samples = 160;
    else if (encoder == QLatin1String("flac"))
        samples = 4096;
    return rate / samples;
}

double seconds(const SizeFacts& f) {
    return static_cast<double>(f.durationUs) / 1e6;
}

// The bit rate PCM sound takes whatever a record asks (16 bits a sample, as the muxers write).
int64_t pcmBitrate(const SizeFacts& f) {
    return int64_t(f.sampleRate > 0 ? f.sampleRate : 44100) * (f.channels > 0 ? f.channels : 2) *
           16;
}

// Bytes of the file for the rates, with the container's part.
double fileBytes(const SizeFacts& f, double videoBitrate, double audioBitrate) {
    const ContainerCost cost = containerCost(f.container);
    const double s = seconds(f);
    const double videoPackets = f.video ? s * (f.frameRate > 0 ? f.frameRate : 25) : 0;
    const double audioPackets =
        f.audio ? s * audioPacketsPerSecond(audioEncoderOf(f), f.sampleRate) : 0;
    const double streams = ((f.video ? videoBitrate : 0) + (f.audio ? audioBitrate : 0)) * s / 8.0;
    const double bytes = streams * (1 + cost.share) + cost.fixedBytes + double(f.keptBytes) +
                         videoPackets * cost.perVideoPacket + audioPackets * cost.perAudioPacket;
    return std::max(bytes, cost.leastBytesPerSecond * s);
}

// The picture's rate that brings the file to `bytes` with sound at `audioBitrate`.
double videoBitrateFor(const SizeFacts& f, double bytes, double audioBitrate) {
    const ContainerCost cost = containerCost(f.container);
    const double s = seconds(f);
    if (s <= 0 || cost.leastBytesPerSecond * s > bytes)
        return -1;
    const double packets =
        s * (f.frameRate > 0 ? f.frameRate : 25) * cost.perVideoPacket +
        (f.audio ? s * audioPacketsPerSecond(audioEncoderOf(f), f.sampleRate) * cost.perAudioPacket
                 : 0);
    const double streams =
        (bytes - cost.fixedBytes - double(f.keptBytes) - packets) / (1 + cost.share);
    return streams * 8.0 / s - (f.audio ? audioBitrate : 0);
}

// A size named so that it works: rounded up to the hundredth of a megabyte.
int64_t roundedUpSize(double bytes) {
    const double step = kBytesPerMegabyte / 100.0;
    return static_cast<int64_t>(std::ceil(bytes / step) * step);
}

} // namespace

bool twoPassEncoder(const QString& name) {
    // FFmpeg's own MPEG-family encoders share one rate control that keeps statistics; libx264
    // and libvpx take FFmpeg's pass flags; libx265 keeps its own statistics file. (libxvid
    // takes them too, but its second pass in FFmpeg 5.1 lands at a fraction of the rate asked:
    // it converts once and is measured.)
    return oneOf(name, {"libx264", "libx264rgb", "libx265", "libvpx", "libvpx-vp9", "mpeg1video",
                        "mpeg2video", "mpeg4", "msmpeg4v2", "msmpeg4", "wmv1", "wmv2", "h263",
                        "h263p", "flv", "rv10", "rv20"});
}

double sizeAimFor(const SizeFacts& facts) {
    if (!facts.video)
        return 0.97;
    return twoPassEncoder(videoEncoderOf(facts)) ? 0.96 : 0.92;
}

int64_t minimumVideoBitrate(const QString& encoder, int width, int height, double frameRate) {
    // Bits per pixel of every picture below which blocks are all a picture shows; small
    // pictures need a few dozen kilobits whatever their size.
    const double bitsPerPixel = modernVideoEncoder(encoder) ? 0.015 : 0.03;
    const double pixels = double(width > 0 ? width : 640) * (height > 0 ? height : 360);
    const double rate = frameRate > 0 ? frameRate : 25;
    return std::max<int64_t>(32000, static_cast<int64_t>(std::ceil(pixels * rate * bitsPerPixel)));
}

int64_t expectedFileBytes(const SizeFacts& f, int64_t videoBitrate, int64_t audioBitrate) {
    if (f.durationUs <= 0)
        return -1;
    int64_t audio = audioBitrate;
    if (f.audio) {
        switch (soundKindOf(audioEncoderOf(f))) {
        case SoundKind::Lossless:
            return -1;
        case SoundKind::Pcm:
            audio = pcmBitrate(f);
            break;
        case SoundKind::Lossy:
            break;
        }
    }
    return static_cast<int64_t>(
        std::llround(fileBytes(f, static_cast<double>(videoBitrate), static_cast<double>(audio))));
}

SizeBudget planSizeBudget(const SizeFacts& f, int64_t targetBytes, double aim) {
    SizeBudget b;
    auto refuse = [&](double smallest, const QString& why) {
        b.fits = false;
        b.smallestBytes = smallest > 0 ? roundedUpSize(smallest) : 0;
        b.refusal = why;
        if (b.refusal.isEmpty())
            b.refusal = QStringLiteral("目标大小 %1 太小：按现在的设置，这个文件至少需要 %2%3")
                            .arg(megabytesText(targetBytes), megabytesText(b.smallestBytes),
                                 f.video ? QStringLiteral("（也可以选择较小的视频分辨率或较低"
                                                          "的帧率）")
                                         : QString());
        return b;
    };
    if (targetBytes <= 0)
        return refuse(0, QStringLiteral("目标大小无效"));
    if (f.durationUs <= 0)
        return refuse(0, QStringLiteral("输入文件的时长未知，无法按目标大小转换"));
    const double budget = static_cast<double>(targetBytes) * aim;

    // The sound's rates to try, best first.
    std::vector<int64_t> audioRates;
    if (f.audio) {
        const QString encoder = audioEncoderOf(f);
        switch (soundKindOf(encoder)) {
        case SoundKind::Lossless:
            return refuse(0, QStringLiteral("无损音频（%1）的大小取决于声音本身，不能指定目标大小")
                                 .arg(encoder));
        case SoundKind::Pcm:
            audioRates = {pcmBitrate(f)};
            break;
        case SoundKind::Lossy: {
            const int64_t own = f.audioBitrate > 0 ? f.audioBitrate : 128000;
            // A picture keeps the sound's own rate while it can; a sound alone may take any
            // rate the format offers.
            if (f.video)
                audioRates.push_back(own);
            for (int64_t r : f.audioBitrates) {
                if (r > 0 && (!f.video || r < own))
                    audioRates.push_back(r);
            }
            if (audioRates.empty())
                audioRates.push_back(own);
            std::sort(audioRates.begin(), audioRates.end(), std::greater<>());
            audioRates.erase(std::unique(audioRates.begin(), audioRates.end()), audioRates.end());
            break;
        }
        }
    }
    const int64_t lowestAudio = audioRates.empty() ? 0 : audioRates.back();

    if (f.video) {
        const int64_t least = minimumVideoBitrate(f.videoEncoder, f.width, f.height, f.frameRate);
        for (int64_t audio : audioRates.empty() ? std::vector<int64_t>{0} : audioRates) {
            const double video = videoBitrateFor(f, budget, static_cast<double>(audio));
            if (video >= static_cast<double>(least)) {
                b.fits = true;
                b.videoBitrate = static_cast<int64_t>(std::floor(video));
                b.audioBitrate = audio;
                b.expectedBytes = expectedFileBytes(f, b.videoBitrate, b.audioBitrate);
                return b;
            }
        }
        return refuse(
            fileBytes(f, static_cast<double>(least), static_cast<double>(lowestAudio)) / aim, {});
    }
    for (int64_t audio : audioRates) {
        if (fileBytes(f, 0, static_cast<double>(audio)) <= budget) {
            b.fits = true;
            b.audioBitrate = audio;
            b.expectedBytes = expectedFileBytes(f, 0, audio);
            return b;
        }
    }
    return refuse(fileBytes(f, 0, static_cast<double>(lowestAudio)) / aim, {});
}

QString megabytesText(int64_t bytes) {
    const double mb = std::round(static_cast<double>(bytes) / (kBytesPerMegabyte / 100.0)) / 100.0;
    return QString::number(mb, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$"))) +
           QStringLiteral("MB");
}

} // namespace engine
