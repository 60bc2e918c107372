// MP3 encoded in segments at once and joined in the bit reservoir: the frame layouts the join
// reads, the joined stream decoding without an error and as close to the source as one encoder's
// stream, the fall-back that gives exactly one encoder's stream, and Stop.

#include "Encoder.h"
#include "EngineError.h"
#include "EngineTestSupport.h"
#include "Mp3Splice.h"
#include "PipelineScheduler.h"
#include "SegmentedEncodeStage.h"
#include "StageQueue.h"
#include "TaskControl.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using namespace engine;

namespace {

// ---- frame layouts

TEST(Mp3FrameLayout, HeadersOfEveryKind) {
    struct Case {
        uint8_t header[4];
        uint8_t side0, side1;
        bool layerThree;
        int mainDataStart, mainDataBegin, samples;
    } cases[] = {
        // MPEG-1 stereo 128 kbps 44.1 kHz, no CRC: 4 + 32 bytes of side information
        {{0xFF, 0xFB, 0x90, 0x44}, 0xA5, 0x80, true, 36, 0x14B, 1152},
        // the same with a CRC: two more bytes before the side information
        {{0xFF, 0xFA, 0x90, 0x44}, 0x00, 0x80, true, 38, 0x001, 1152},
        // MPEG-1 mono: 17 bytes of side information
        {{0xFF, 0xFB, 0x90, 0xC4}, 0xFF, 0x80, true, 21, 0x1FF, 1152},
        // MPEG-2 (22.05 kHz) stereo and mono: 17 and 9 bytes, an 8-bit main_data_begin
        {{0xFF, 0xF3, 0x90, 0x44}, 0xC8, 0xFF, true, 21, 0xC8, 576},
        {{0xFF, 0xF3, 0x90, 0xC4}, 0x07, 0x00, true, 13, 0x07, 576},
        // MPEG-2.5 (11.025 kHz)
        {{0xFF, 0xE3, 0x90, 0x44}, 0x10, 0x00, true, 21, 0x10, 576},
        // layer II, a reserved version, no sync: not layer III
        {{0xFF, 0xFD, 0x90, 0x44}, 0, 0, false, 0, 0, 0},
        {{0xFF, 0xEB, 0x90, 0x44}, 0, 0, false, 0, 0, 0},
        {{0x49, 0x44, 0x33, 0x04}, 0, 0, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> frame(64, 0);
        std::copy(std::begin(c.header), std::end(c.header), frame.begin());
        const bool crc = (c.header[1] & 1) == 0;
        frame[crc ? 6 : 4] = c.side0;
        frame[crc ? 7 : 5] = c.side1;
        const auto f = mp3::parseFrame(frame.data(), static_cast<int>(frame.size()));
        SCOPED_TRACE(testing::Message() << std::hex << int(c.header[1]) << ' ' << int(c.header[3]));
        ASSERT_EQ(f.has_value(), c.layerThree);
        if (!f)
            continue;
        EXPECT_EQ(f->mainDataStart, c.mainDataStart);
        EXPECT_EQ(f->mainDataBegin, c.mainDataBegin);
        EXPECT_EQ(f->samples, c.samples);
    }
    // cut short inside its side information
    const uint8_t shortFrame[] = {0xFF, 0xFB, 0x90, 0x44, 0x00};
    EXPECT_FALSE(mp3::parseFrame(shortFrame, 5));
}

// ---- real encodes

struct Signal {
    int sampleRate;
    int channels;
    int bitrate;
    double seconds;
};

constexpr double kPi = 3.14159265358979323846;

// A tone with noise and a rising sweep, which keeps the encoder's reservoir busy.
std::vector<int16_t> makeSound(const Signal& s) {
    const int n = static_cast<int>(s.seconds * s.sampleRate);
    std::vector<int16_t> pcm(static_cast<size_t>(n) * s.channels);
    uint32_t seed = 12345;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / s.sampleRate;
        for (int c = 0; c < s.channels; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (double(seed >> 8) / double(1 << 24) - 0.5) * 0.3;
            const double v = 0.4 * std::sin(2 * kPi * (220 + 40 * t) * t * (c + 1)) + noise;
            pcm[static_cast<size_t>(i) * s.channels + c] = static_cast<int16_t>(v * 32767);
        }
    }
    return pcm;
}

AudioEncoderSettings mp3Settings(const Signal& s) {
    AudioEncoderSettings a;
    a.codec = avcodec_find_encoder_by_name("libmp3lame");
    a.sampleRate = s.sampleRate;
    a.channels = s.channels;
    a.format = AV_SAMPLE_FMT_S16P;
    a.bitrate = s.bitrate;
    return a;
}

// The sound cut into planar frames of the encoder's frame size, timestamps in samples.
std::vector<FramePtr> framesOf(const std::vector<int16_t>& pcm, const Signal& s, int frameSize) {
    std::vector<FramePtr> frames;
    const int total = static_cast<int>(pcm.size()) / s.channels;
    for (int at = 0; at < total; at += frameSize) {
        FramePtr f = makeFrame();
        f->format = AV_SAMPLE_FMT_S16P;
        f->sample_rate = s.sampleRate;
        f->nb_samples = std::min(frameSize, total - at);
        av_channel_layout_default(&f->ch_layout, s.channels);
        EXPECT_GE(av_frame_get_buffer(f.get(), 0), 0);
        for (int c = 0; c < s.channels; ++c) {
            auto* plane = reinterpret_cast<int16_t*>(f->extended_data[c]);
            for (int i = 0; i < f->nb_samples; ++i)
                plane[i] = pcm[static_cast<size_t>(at + i) * s.channels + c];
        }
        f->pts = at;
        frames.push_back(std::move(f));
    }
    return frames;
}

struct Encoded {
    QByteArray bytes; // the frames one after another: a raw MP3 stream
    int joins = 0, fallbacks = 0;
    int initialPadding = 0;
};

Encoded encodeWhole(const Signal& s, const std::vector<int16_t>& pcm) {
    Encoder encoder(mp3Settings(s), false, 1, QStringLiteral("whole.mp3"));
    Encoded out;
    out.initialPadding = encoder.context()->initial_padding;
    const auto sink = [&](AVPacket* p) {
        out.bytes.append(reinterpret_cast<const char*>(p->data), p->size);
    };
    for (FramePtr& f : framesOf(pcm, s, encoder.context()->frame_size))
        encoder.encode(f.get(), sink);
    encoder.encode(nullptr, sink);
    return out;
}

Encoded encodeSegmented(const Signal& s, const std::vector<int16_t>& pcm, SegmentLayout layout,
                        TaskControl* stopper = nullptr) {
    const AudioEncoderSettings settings = mp3Settings(s);
    Encoder first(settings, false, 1, QStringLiteral("segments.mp3"));
    Encoded out;
    out.initialPadding = first.context()->initial_padding;
    TaskControl ownControl;
    TaskControl& control = stopper ? *stopper : ownControl;
    PipelineScheduler scheduler(control, tpNormal);
    StageQueue& in = scheduler.addQueue(16);
    StageQueue& packets = scheduler.addQueue(32);
    std::vector<FramePtr> frames = framesOf(pcm, s, first.context()->frame_size);
    SegmentedEncodeStage stage(
        first,
        [&settings] {
            return std::make_unique<Encoder>(settings, false, 1, QStringLiteral("segments.mp3"));
        },
        layout, 0, scheduler, in, packets);
    scheduler.addStage([&] {
        for (FramePtr& f : frames) {
            StreamItem item;
            item.frame = std::move(f);
            item.timeBase = AVRational{1, s.sampleRate};
            PipelineScheduler::send(in, std::move(item));
        }
        PipelineScheduler::send(in, StreamItem::endOf());
    });
    scheduler.addStage([&] { stage.run(); });
    scheduler.addStage([&] {
        for (;;) {
            StreamItem item = PipelineScheduler::receive(packets);
            if (item.end)
                break;
            out.bytes.append(reinterpret_cast<const char*>(item.packet->data), item.packet->size);
        }
    });
    scheduler.run();
    out.joins = stage.joins();
    out.fallbacks = stage.fallbacks();
    return out;
}

struct Decoded {
    std::vector<int16_t> pcm;
    QString errors; // what the ffmpeg program said while decoding
};

Decoded decode(const QByteArray& mp3, const QString& name, int channels) {
    const QString path = QDir(enginetest::workDir()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(mp3);
    file.close();
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-f", "mp3", "-i", path, "-f",
                                       "s16le", "-ac", QString::number(channels), "-"});
    p.waitForFinished(120000);
    Decoded d;
    const QByteArray raw = p.readAllStandardOutput();
    d.errors = QString::fromUtf8(p.readAllStandardError()).trimmed();
    d.pcm.resize(static_cast<size_t>(raw.size()) / 2);
    std::memcpy(d.pcm.data(), raw.constData(), d.pcm.size() * 2);
    return d;
}

// Error energy against the source, whole and per encoder frame (the decoded stream starts
// `delay` samples late).
struct Errors {
    double snrDb = 0;
    std::vector<double> perFrame;
};

Errors errorsAgainst(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded,
                     int delay, int channels, int frameSize) {
    Errors e;
    double signal = 0, noise = 0, frameNoise = 0;
    const size_t n = source.size() / channels;
    for (size_t i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c) {
            const size_t at = (i + static_cast<size_t>(delay)) * channels + c;
            const double want = source[i * channels + c];
            const double got = at < decoded.size() ? decoded[at] : 0;
            signal += want * want;
            noise += (got - want) * (got - want);
            frameNoise += (got - want) * (got - want);
        }
        if ((i + 1) % static_cast<size_t>(frameSize) == 0) {
            e.perFrame.push_back(frameNoise);
            frameNoise = 0;
        }
    }
    e.snrDb = 10 * std::log10(signal / std::max(noise, 1.0));
    return e;
}

class SegmentedMp3 : public testing::TestWithParam<Signal> {};

TEST_P(SegmentedMp3, JoinedStreamDecodesCleanAndAsCloseAsOneEncoders) {
    const Signal s = GetParam();
    const std::vector<int16_t> pcm = makeSound(s);
    SegmentLayout layout;
    layout.segmentFrames = 48; // many joins in a few seconds
    layout.workers = 2;
    const Encoded whole = encodeWhole(s, pcm);
    const Encoded joined = encodeSegmented(s, pcm, layout);
    const int frameSize = s.sampleRate >= 32000 ? 1152 : 576;
    // A segment is started once all its frames and its overlap are there; the last takes the
    // rest.
    const int frames = static_cast<int>(std::ceil(s.seconds * s.sampleRate / frameSize));
    const int segments = (frames - layout.overlap) / layout.segmentFrames + 1;
    EXPECT_GE(joined.joins, segments / 2) << "most neighbouring segments join in the reservoir";
    EXPECT_EQ(joined.joins + joined.fallbacks, segments - 1);

    const Decoded a = decode(whole.bytes, QStringLiteral("whole.mp3"), s.channels);
    const Decoded b = decode(joined.bytes, QStringLiteral("joined.mp3"), s.channels);
    EXPECT_TRUE(a.errors.isEmpty()) << a.errors.toStdString();
    EXPECT_TRUE(b.errors.isEmpty()) << b.errors.toStdString();
    // the same frames, so the same length
    EXPECT_EQ(b.pcm.size(), a.pcm.size());
    const int delay = whole.initialPadding;
    const Errors ea = errorsAgainst(pcm, a.pcm, delay, s.channels, frameSize);
    const Errors eb = errorsAgainst(pcm, b.pcm, delay, s.channels, frameSize);
    EXPECT_GT(eb.snrDb, ea.snrDb - 0.3);
    // no frame, joins included, strays far from what one encoder makes of it (a glitch at a
    // join would be tens of times louder)
    ASSERT_EQ(ea.perFrame.size(), eb.perFrame.size());
    double mean = 0;
    for (double v : ea.perFrame)
        mean += v / ea.perFrame.size();
    for (size_t i = 0; i < eb.perFrame.size(); ++i)
        EXPECT_LT(eb.perFrame[i], 3 * ea.perFrame[i] + mean) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Mp3, SegmentedMp3,
                         testing::Values(Signal{44100, 2, 128000, 8.0}, // MPEG-1 stereo
                                         Signal{22050, 1, 32000, 8.0},  // MPEG-2 mono
                                         Signal{48000, 2, 320000, 6.0}));

TEST(SegmentedMp3Layout, WithoutRoomToJoinTheEarlierEncoderGoesOnAndTheStreamIsOneEncoders) {
    const Signal s{44100, 2, 128000, 5.0};
    const std::vector<int16_t> pcm = makeSound(s);
    SegmentLayout layout;
    layout.segmentFrames = 40;
    layout.preRoll = 0; // a join is only sought after the warm-up, past the short overlap
    layout.overlap = 4;
    const Encoded joined = encodeSegmented(s, pcm, layout);
    EXPECT_EQ(joined.joins, 0);
    EXPECT_GT(joined.fallbacks, 3);
    EXPECT_EQ(joined.bytes, encodeWhole(s, pcm).bytes);
}

TEST(SegmentedMp3Layout, SegmentsShareTheSoundEvenlyWithinBounds) {
    EXPECT_EQ(segmentLayoutFor(1000, 2).segmentFrames, 500);   // one segment each
    EXPECT_EQ(segmentLayoutFor(2048, 2).segmentFrames, 1024);  // still one each
    EXPECT_EQ(segmentLayoutFor(100000, 2).segmentFrames, 512); // memory stays a few segments
    EXPECT_EQ(segmentLayoutFor(100, 2).segmentFrames, 128);    // warm-up and overlap stay small
    EXPECT_EQ(segmentLayoutFor(-1, 4).segmentFrames, 512);     // length unknown
    EXPECT_EQ(segmentLayoutFor(1000, 0).workers, 1);
}

TEST(SegmentedMp3Layout, StopEndsTheEncodersPromptly) {
    const Signal s{44100, 2, 128000, 120.0};
    const std::vector<int16_t> pcm = makeSound(s);
    SegmentLayout layout;
    layout.segmentFrames = 128;
    TaskControl control;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        control.stop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(encodeSegmented(s, pcm, layout, &control), TaskStopped);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

} // namespace
