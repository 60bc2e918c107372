// Sources of every shape (odd sizes, variable frame rate, 5.1 and mono sound, sound that starts
// late, no sound at all, a raw stream without timestamps) and the option fields that shape the
// result (nearest supported values, volume, the record's own filters), each judged by ffprobe.

#include "EngineTestSupport.h"
#include "QtPrinters.h"
#include "TestMedia.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using namespace enginetest;
using namespace engine;

namespace {

// A one-second 160x120 test picture scaled to 161x121, so both sides are odd. Video is ffv1 and
// sound is flac, so only the conversion under test changes the size. -shortest ends the clip with
// the shorter input. The cases expect flv to make it 162x122 and rv20 to make it a multiple of
// four.
QString oddClip() {
    return clip("odd.mkv",
                {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1", "-f", "lavfi",
                 "-i", "sine=sample_rate=44100:duration=1", "-vf", "scale=161:121", "-pix_fmt",
                 "yuv420p", "-c:v", "ffv1", "-c:a", "flac", "-shortest"});
}

// Frames 0-30 keep only two of every five, so their spacing changes; then all frames.
QString vfrClip() {
    // In the select expression, lt(mod(n,5),2) passes frames whose index mod 5 is 0 or 1, and
    // gt(n,30) passes every frame after 30. A frame is kept when the sum is nonzero, so frames 0,
    // 1, 5, 6 and so on up to 30 are kept, then all frames. The commas are escaped because a bare
    // comma would separate filters. -fps_mode vfr keeps the gaps as timestamps instead of
    // repeating frames.
    return clip("vfr.mkv", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f",
                            "lavfi", "-i", "sine=sample_rate=44100:duration=2", "-vf",
                            "select='lt(mod(n\\,5)\\,2)+gt(n\\,30)'", "-fps_mode", "vfr", "-c:v",
                            "libx264", "-preset", "ultrafast", "-c:a", "flac"});
}

// The 48 kHz sine is turned into six channels by -ac 6. The mp3 and wma cases expect two channels
// back, and the ac3 case expects all six.
QString surroundClip() {
    return clip("surround.mkv", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2",
                                 "-f", "lavfi", "-i", "sine=sample_rate=48000:duration=2", "-ac",
                                 "6", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "flac"});
}

// A sound-only mono MP3 at 22050 Hz. The flv cases use it to check channel upmixing and
// sample-rate snapping.
QString monoClip() {
    return clip("mono.mp3", {"-f", "lavfi", "-i", "sine=sample_rate=22050:duration=2", "-ac", "1"});
}

// The sound begins half a second after the picture.
QString lateAudioClip() {
    // -itsoffset applies to the input that follows it, here the sine. The sine lasts 1.5 s, so it
    // also ends at 2 s, together with the picture.
    return clip("late-audio.mkv",
                {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-itsoffset",
                 "0.5", "-f", "lavfi", "-i", "sine=sample_rate=44100:duration=1.5", "-c:v",
                 "libx264", "-preset", "ultrafast", "-c:a", "flac"});
}

// 37 frames: an odd count that an encoder with delayed frames keeps only through its flush.
QString thirtySevenFrames() {
    // 1.48 s at 25 fps is exactly 37 frames.
    return clip("frames37.mkv", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1.48",
                                 "-c:v", "ffv1"});
}

// A raw H.264 stream: no container, so no presentation times and no duration.
QString rawH264() {
    // The .h264 extension writes the bare stream. The conversion must still produce all 50 frames
    // of the 2 s at 25 fps.
    return clip("raw.h264", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2",
                             "-c:v", "libx264", "-preset", "ultrafast"});
}

// Inputs so short that nothing but their one picture or few sound frames is there.
QString oneFrameVp8() {
    // The source has no duration, so -frames:v 1 is what stops the clip after a single 8x8
    // picture.
    return clip("one-frame.webm", {"-f", "lavfi", "-i", "testsrc2=size=8x8:rate=25", "-frames:v",
                                   "1", "-c:v", "libvpx"});
}
QString oneFrameWithThreeAacFrames() {
    // 0.04 s at 25 fps is one picture. 0.0697 s at 44100 Hz is about 3074 samples, enough for
    // three 1024-sample AAC frames. The odd picture size must come through unchanged.
    return clip("one-frame.mp4",
                {"-f", "lavfi", "-i", "testsrc2=size=640x356:rate=25:duration=0.04", "-f", "lavfi",
                 "-i", "sine=sample_rate=44100:duration=0.0697", "-c:v", "libx264", "-c:a", "aac"});
}
// 0.072 s at 44100 Hz is about 3175 samples, which is less than three 1152-sample MPEG-1 frames
// (3456).
QString mp3Of72ms() {
    return clip("short.mp3", {"-f", "lavfi", "-i", "sine=sample_rate=44100:duration=0.072", "-c:a",
                              "libmp3lame"});
}

// Three MPEG-2 layer III frames (576 samples each at 24 kHz, 72 ms), cut from a longer sound as
// a file is cut short: the decoder's delay leaves about two frames of it.
QString threeMp3Frames() {
    return clip("three-frames.mp3", {"-f", "lavfi", "-i", "sine=sample_rate=24000:duration=1",
                                     "-frames:a", "3", "-c:a", "libmp3lame"});
}

// Mean loudness in dB, read from the text that ffmpeg's volumedetect filter prints on stderr. The
// decoded output goes to the null muxer. Returns 0 when the line is missing, and waits at most 60
// s.
double meanVolume(const QString& path) {
    QProcess p;
    p.start("ffmpeg",
            {"-hide_banner", "-nostats", "-i", path, "-af", "volumedetect", "-f", "null", "-"});
    p.waitForFinished(60000);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const auto m = QRegularExpression(R"(mean_volume:\s*(-?[\d.]+) dB)").match(err);
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

// Where the sound of a file begins (end of the leading silence), as ffmpeg hears it.
double soundStartsAt(const QString& path) {
    // silencedetect reports stretches quieter than -40 dB that last at least 0.1 s. A leading
    // silence shows as silence_start 0, and its first silence_end is where the sound begins.
    // Returns 0 when there is no leading silence, and -1 when silence starts but never ends.
    QProcess p;
    p.start("ffmpeg", {"-hide_banner", "-nostats", "-i", path, "-map", "0:a", "-af",
                       "silencedetect=n=-40dB:d=0.1", "-f", "null", "-"});
    p.waitForFinished(60000);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (!err.contains("silence_start: 0"))
        return 0; // no silence at the start
    const auto m = QRegularExpression(R"(silence_end:\s*(-?[\d.]+))").match(err);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

// One conversion case. name also becomes the test name. source builds the input only when the test
// runs. options is applied after the defaults. check receives the probe and the output path, so it
// can inspect the file itself, as the late-sound case does.
struct VarietyCase {
    const char* name;
    std::function<QString()> source;
    const char* outputName;
    std::function<void(TOutputOptions&)> options;
    std::function<void(const Probed&, const QString& output)> check;
};

// gtest prints parameters with this function, so a failure shows the case name instead of the raw
// bytes of the struct.
void PrintTo(const VarietyCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case runs in its own directory named after it, so several cases can share an output name
// such as a.flv.
const VarietyCase kCases[] = {
    {"odd_size_to_flv_gets_even_size", oddClip, "a.flv",
     [](TOutputOptions& o) {
         // FileExt picks the container without naming a codec. The 161x121 source must come out
         // rounded up to 162x122, still 25 frames.
         o.FileExt = ".flv";
         o.AudioSampleRate = 22050;
     },
     [](const Probed& p, const QString&) {
         EXPECT_EQ(p.width, 162);
         EXPECT_EQ(p.height, 122);
         EXPECT_EQ(p.videoFrames, 25);
     }},
    {"odd_size_to_rv20_gets_multiple_of_four", oddClip, "a.rm",
     [](TOutputOptions& o) { o.VideoCodec = "rv20"; },
     [](const Probed& p, const QString&) {
         EXPECT_EQ(p.videoCodec, "rv20");
         EXPECT_EQ(p.width % 4, 0);
         EXPECT_EQ(p.height % 4, 0);
         // A multiple of four within 2 of the source allows only 160 or 164 wide and 120 or 124
         // high.
         EXPECT_NEAR(p.width, 161, 2);
         EXPECT_NEAR(p.height, 121, 2);
     }},
    {"odd_size_to_libx264", oddClip, "a.mp4",
     [](TOutputOptions& o) {
         o.VideoCodec = "libx264";
         o.VideoPreset = "libx264-default";
     },
     [](const Probed& p, const QString&) {
         EXPECT_EQ(p.videoCodec, "h264");
         EXPECT_EQ(p.width % 2, 0);
         EXPECT_EQ(p.height % 2, 0);
     }},
    {"variable_rate_becomes_constant", vfrClip, "a.avi",
     [](TOutputOptions& o) {
         o.VideoCodec = "mpeg4";
         // A fixed rate of 25 over the 2 s source means 50 frames, with the gaps left by select
         // filled.
         o.FrameRate = "25";
     },
     [](const Probed& p, const QString&) {
         EXPECT_NEAR(p.fps, 25, 0.01);
         EXPECT_NEAR(p.videoFrames, 50, 1) << "gaps are filled with repeated frames";
         EXPECT_NEAR(p.audioDuration, p.videoDuration, 0.1);
     }},
    {"variable_rate_kept_rate", vfrClip, "a.mp4", [](TOutputOptions& o) { o.VideoCodec = "mpeg4"; },
     [](const Probed& p, const QString&) {
         // Without FrameRate, the case only requires a positive rate and a length of about the
         // source's 2 s.
         EXPECT_GT(p.fps, 0);
         EXPECT_NEAR(p.duration, 2.0, 0.2);
     }},
    {"surround_to_mp3_is_stereo", surroundClip, "a.mp3",
     [](TOutputOptions& o) {
         // No picture, so the file holds only the six-channel sound, forced down to two channels
         // by libmp3lame.
         o.DisableVideo = true;
         o.AudioCodec = "libmp3lame";
     },
     [](const Probed& p, const QString&) {
         EXPECT_EQ(p.channels, 2) << "libmp3lame takes at most two channels";
         EXPECT_EQ(p.sampleRate, 48000);
     }},
    {"surround_to_ac3_keeps_six_channels", surroundClip, "a.ac3",
     [](TOutputOptions& o) { o.DisableVideo = true; },
     [](const Probed& p, const QString&) { EXPECT_EQ(p.channels, 6); }},
    {"surround_to_wma_is_stereo", surroundClip, "a.wma",
     [](TOutputOptions& o) { o.DisableVideo = true; },
     [](const Probed& p, const QString&) {
         EXPECT_EQ(p.audioCodec, "wmav2");
         EXPECT_EQ(p.channels, 2);
     }},
    {"mono_to_stereo_flv", monoClip, "a.flv",
     [](TOutputOptions& o) {
         o.AudioChannels = 2;
         o.AudioSampleRate = 22050;
     },
     [](const Probed& p, const QString&) {
         EXPECT_FALSE(p.hasVideo);
         EXPECT_EQ(p.channels, 2);
         EXPECT_EQ(p.sampleRate, 22050);
     }},
    {"flv_mp3_rate_snaps_to_flash_rates", monoClip, "b.flv",
     [](TOutputOptions& o) {
         // 48000 Hz is asked for but 44100 Hz is expected, so the requested rate is replaced by a
         // nearby one.
         o.AudioSampleRate = 48000;
         o.AudioCodec = "libmp3lame";
     },
     [](const Probed& p, const QString&) { EXPECT_EQ(p.sampleRate, 44100); }},
    {"amr_takes_8000_mono_only", [] { return avClip(); }, "a.amr",
     [](TOutputOptions& o) {
         // Each requested value (44100 Hz, two channels) is expected to come back as 8000 Hz mono.
         o.DisableVideo = true;
         o.AudioCodec = "libopencore_amrnb";
         o.AudioSampleRate = 44100;
         o.AudioChannels = 2;
         o.AudioBitrate = 12200;
     },
     [](const Probed& p, const QString&) {
         EXPECT_EQ(p.sampleRate, 8000);
         EXPECT_EQ(p.channels, 1);
     }},
    // avi stores no audio timestamps: without filling from time zero the sound would play
    // half a second early.
    {"late_sound_is_padded_from_zero_in_avi", lateAudioClip, "a.avi",
     [](TOutputOptions& o) {
         o.VideoCodec = "mpeg4";
         o.AudioCodec = "libmp3lame";
     },
     [](const Probed& p, const QString& output) {
         // Both streams last 2 s, and the sound only becomes audible at 0.5 s, where the source's
         // sound began.
         EXPECT_NEAR(p.audioDuration, 2.0, 0.1);
         EXPECT_NEAR(p.videoDuration, 2.0, 0.05);
         EXPECT_NEAR(soundStartsAt(output), 0.5, 0.06);
     }},
    {"video_only_source_to_mp4", [] { return videoOnlyClip(); }, "a.mp4",
     [](TOutputOptions& o) {
         o.VideoCodec = "mpeg4";
         // An audio codec is named although the source has no sound. The output must still have
         // only a video stream, with all 50 frames.
         o.AudioCodec = "libfaac";
     },
     [](const Probed& p, const QString&) {
         EXPECT_TRUE(p.hasVideo);
         EXPECT_FALSE(p.hasAudio);
         EXPECT_EQ(p.videoFrames, 50);
     }},
    {"raw_stream_without_timestamps_keeps_every_frame", rawH264, "raw.flv",
     [](TOutputOptions& o) { o.FileExt = ".flv"; },
     [](const Probed& p, const QString&) { EXPECT_EQ(p.videoFrames, 50); }},
    {"flush_keeps_every_delayed_frame", thirtySevenFrames, "a.mkv",
     [](TOutputOptions& o) {
         o.VideoCodec = "libx264";
         o.VideoPreset = "libx264-default";
     },
     [](const Probed& p, const QString&) { EXPECT_EQ(p.videoFrames, 37); }},
    {"one_vp8_frame_is_held_for_a_frame", oneFrameVp8, "one.flv",
     [](TOutputOptions& o) {
         o.FileExt = ".flv";
         o.FrameRate = "25";
     },
     [](const Probed& p, const QString&) {
         // No codec is named, and flv is expected to get flv1. The 8x8 size stays as it is.
         EXPECT_EQ(p.videoCodec, "flv1");
         EXPECT_GE(p.videoFrames, 1);
         EXPECT_EQ(p.width, 8);
     }},
    {"one_h264_frame_with_three_aac_frames", oneFrameWithThreeAacFrames, "one.avi",
     [](TOutputOptions& o) {
         o.VideoCodec = "mpeg4";
         o.AudioCodec = "libmp3lame";
         o.FrameRate = "25";
     },
     [](const Probed& p, const QString&) {
         EXPECT_GE(p.videoFrames, 1);
         EXPECT_EQ(p.width, 640);
         EXPECT_EQ(p.height, 356);
         EXPECT_TRUE(p.hasAudio);
     }},
    {"mp3_of_72_ms_gives_a_short_mp3", mp3Of72ms, "short.mp3",
     [](TOutputOptions& o) {
         o.DisableVideo = true;
         o.AudioCodec = "libmp3lame";
         o.AudioSampleRate = 44100;
     },
     [](const Probed& p, const QString&) {
         EXPECT_EQ(p.audioCodec, "mp3");
         EXPECT_GT(p.duration, 0.05);
         EXPECT_LT(p.duration, 0.2);
     }},
    // The ffmpeg program makes 52 ms of MP3 of it.
    {"three_mp3_frames_give_a_short_mp3", threeMp3Frames, "three.mp3",
     [](TOutputOptions& o) {
         o.DisableVideo = true;
         o.AudioCodec = "libmp3lame";
         o.AudioSampleRate = 44100;
     },
     [](const Probed& p, const QString&) {
         // The 44100 Hz request applies to a 24 kHz source. The length bounds allow for encoder
         // delay around the short source.
         EXPECT_EQ(p.audioCodec, "mp3");
         EXPECT_GT(p.duration, 0.03);
         EXPECT_LT(p.duration, 0.12);
     }},
    {"three_mp3_frames_give_a_short_aac_in_a_video_format", threeMp3Frames, "three.mp4",
     [](TOutputOptions& o) {
         o.VideoCodec = "libx264";
         o.AudioCodec = "aac";
         o.AudioSampleRate = 48000;
     },
     [](const Probed& p, const QString&) {
         // libx264 is named, but the source has no picture, so the mp4 must hold only the AAC
         // sound.
         EXPECT_FALSE(p.hasVideo);
         EXPECT_EQ(p.audioCodec, "aac");
         EXPECT_GT(p.audioDuration, 0.02);
         EXPECT_LT(p.audioDuration, 0.15);
     }},
    {"own_filters_decide_the_size", [] { return avClip(); }, "crop.avi",
     [](TOutputOptions& o) {
         o.VideoCodec = "mpeg4";
         // The case's own filters run first, so cropping 160x120 from the top-left corner sets the
         // output size.
         o.VideoFilters = "crop=160:120:0:0";
     },
     [](const Probed& p, const QString&) {
         EXPECT_EQ(p.width, 160);
         EXPECT_EQ(p.height, 120);
     }},
    {"frame_size_after_own_filters", [] { return avClip(); }, "crop-scaled.avi",
     [](TOutputOptions& o) {
         o.VideoCodec = "mpeg4";
         o.VideoFilters = "crop=160:120:0:0";
         // FrameSize uses '*' between width and height and is applied after the case's crop.
         o.FrameSize = "352*288";
     },
     [](const Probed& p, const QString&) {
         EXPECT_EQ(p.width, 352);
         EXPECT_EQ(p.height, 288);
     }},
};

class SourceVariety : public ::testing::TestWithParam<VarietyCase> {};

TEST_P(SourceVariety, Converts) {
    const VarietyCase& c = GetParam();
    const QString dir = workDir() + QStringLiteral("/variety-") + c.name;
    ASSERT_TRUE(QDir().mkpath(dir));
    TOutputOptions o;
    // The volume is set before c.options, so a case may replace it. 256 leaves the sound
    // unchanged, as the volume test shows.
    o.AudioVolume = 256;
    c.options(o);
    const QString output = dir + '/' + c.outputName;
    const auto result = convert(c.source(), output, o);
    // convert returns nothing at all in some cases, a finished result in others. The message is
    // printed when it did not finish.
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->Finished) << result->ExceptionMsg.toStdString();
    const Probed p = probe(output, true);
    ASSERT_TRUE(p.ok);
    c.check(p, output);
}

// gtest accepts only letters, digits and underscores in parameter names, which is why case names
// are written with underscores.
INSTANTIATE_TEST_SUITE_P(Sources, SourceVariety, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<VarietyCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(Options, VolumeScalesTheSoundWith256AsUnchanged) {
    const QString dir = workDir() + "/volume";
    ASSERT_TRUE(QDir().mkpath(dir));
    double level[2] = {};
    // 64 is a quarter of 256, and 20*log10(4) is about 12.04 dB, the drop checked below.
    const int volumes[2] = {256, 64};
    for (int i = 0; i < 2; ++i) {
        TOutputOptions o;
        o.DisableVideo = true;
        o.AudioVolume = volumes[i];
        const QString out = dir + QStringLiteral("/v%1.wav").arg(volumes[i]);
        const auto r = convert(audioOnlyClip(), out, o);
        ASSERT_TRUE(r && r->Finished);
        level[i] = meanVolume(out);
    }
    // Loudness at 256 is measured against the source itself, within 0.3 dB.
    EXPECT_NEAR(level[0], meanVolume(audioOnlyClip()), 0.3) << "256 leaves the sound as it is";
    EXPECT_NEAR(level[0] - level[1], 12.04, 0.5) << "a quarter of the amplitude is 12 dB less";
}

// Each case must finish with Exception set and a message containing the expected text, and must
// leave its directory empty.
TEST(Options, WhatCannotBeMadeEndsWithAClearError) {
    const struct {
        const char* name;
        QString source;
        std::function<void(TOutputOptions&)> options;
        const char* mentioned;
    } cases[] = {
        {"sound format from a silent video", videoOnlyClip(),
         [](TOutputOptions& o) {
             o.FileExt = ".mp3";
             o.DisableVideo = true;
         },
         "没有音频"},
        {"h263 at a size it cannot take", avClip(),
         [](TOutputOptions& o) {
             o.FileExt = ".3gp";
             o.VideoCodec = "h263";
             o.FrameSize = "320*240";
         },
         "176*144"},
        {"h263 keeping a source size it cannot take", avClip(),
         [](TOutputOptions& o) {
             o.FileExt = ".3gp";
             o.VideoCodec = "h263";
         },
         "320*240"},
        {"filter that does not exist", avClip(),
         [](TOutputOptions& o) {
             o.FileExt = ".avi";
             o.VideoFilters = "nosuchfilter=1";
         },
         "nosuchfilter"},
        {"filter that lets no picture through", avClip(),
         [](TOutputOptions& o) {
             o.FileExt = ".avi";
             o.VideoFilters = "select=0";
         },
         "没有写出任何视频画面"},
    };
    for (const auto& c : cases) {
        // Spaces in the case name become hyphens, so each case gets a single path segment of its
        // own.
        const QString dir = workDir() + "/cannot-" + QString::fromUtf8(c.name).replace(' ', '-');
        ASSERT_TRUE(QDir().mkpath(dir));
        TOutputOptions o;
        c.options(o);
        // The output extension comes from the FileExt that the case set.
        const auto r = convert(c.source, dir + "/out" + o.FileExt, o);
        ASSERT_TRUE(r.has_value()) << c.name;
        EXPECT_TRUE(r->Exception) << c.name;
        EXPECT_TRUE(r->ExceptionMsg.contains(QString::fromUtf8(c.mentioned)))
            << c.name << ": " << r->ExceptionMsg.toStdString();
        // A failed conversion must leave no partial output file behind.
        EXPECT_TRUE(filesIn(dir).isEmpty()) << c.name;
    }
}

} // namespace
