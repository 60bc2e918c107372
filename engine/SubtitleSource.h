#pragma once
// Subtitles burned into the picture: from a subtitle file (.srt, .ass, .ssa and what else
// FFmpeg reads as text subtitles) or from a text subtitle stream of the input (SRT, ASS,
// mov_text, WebVTT). FFmpeg's "subtitles" filter draws them with libass; text that names no
// font of its own is drawn with a Chinese font, so Chinese never turns into boxes. A file's
// text encoding is detected when none is named (GBK/GB18030 is common in .srt files).

#include <QByteArray>
#include <QString>

extern "C" {
#include <libavutil/rational.h>
}

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class QTemporaryFile;

namespace engine {

// The font subtitles are drawn in unless their own styles name one (the program depends on
// the package that brings it, fonts-wqy-microhei).
inline constexpr char kSubtitleFont[] = "WenQuanYi Micro Hei";

// The encoding of a subtitle file's text: "UTF-8" for valid UTF-8 (with or without a byte-order
// mark) and for plain ASCII, "UTF-16LE"/"UTF-16BE" by their marks, "GB18030" (which reads GBK
// and GB2312 as well) for bytes that form valid GB18030 text, else empty: unknown.
QString detectTextEncoding(const QByteArray& bytes);

// Where the subtitles come from: a file, or the n-th subtitle stream of the input (0-based
// among its subtitle streams).
struct SubtitleSource {
    QString file;    // a subtitle file, or the input for a stream
    int stream = -1; // -1: the file is a subtitle file
    QString charset; // the text's encoding; empty: detected for a file, UTF-8 for a stream
    bool empty() const { return file.isEmpty(); }
};

// What the "subtitles" filter needs: the encoding to decode with, and whether the subtitles
// bring their own styles. Throws EngineError (stage Open) for a file that cannot be read or
// holds no subtitles, a stream that does not exist, and picture subtitles (DVD, PGS), which
// cannot be burned in.
struct CheckedSubtitles {
    QString charset;     // empty: the text is UTF-8 already
    bool styled = false; // ASS/SSA: their own fonts and places
};
CheckedSubtitles checkSubtitles(const SubtitleSource& source);

// The filters that burn the subtitles into pictures of `width`×`height` (pixels of aspect `sar`)
// whose time zero is `offsetUs` of the subtitles' time (a conversion that starts later in the
// file). Subtitles without styles of their own (SRT, WebVTT, mov_text) are laid out for that
// picture: a script of our own gives them a font size and margins from its size, and lets
// libass wrap long lines within it, between Chinese characters too (libass alone breaks lines
// only at spaces). ASS/SSA subtitles keep their own layout. The script lives as long as this
// object, which must outlive the filter graphs built from `filters()`. Throws as checkSubtitles.
class SubtitleBurn {
public:
    SubtitleBurn(const SubtitleSource& source, int64_t offsetUs, int width, int height,
                 AVRational sar);
    ~SubtitleBurn();
    SubtitleBurn(const SubtitleBurn&) = delete;
    SubtitleBurn& operator=(const SubtitleBurn&) = delete;

    const QByteArray& filters() const { return filters_; }

private:
    std::unique_ptr<QTemporaryFile> script_;
    QByteArray filters_;
};

// An ASS dialogue text with a break opportunity between every two characters of Chinese,
// Japanese or Korean script where a line may break (not before closing punctuation, not after
// opening punctuation), as a space of no width; override blocks and escapes stay whole.
QString withLineBreaks(const QString& assText);

struct SubtitleCue {
    int64_t startUs = 0;
    int64_t endUs = 0; // <= startUs: until the next cue
    QString text;      // plain text, lines separated by '\n'
};

// Every cue of the subtitles, times from the start of their file (a stream's container start
// taken off), text decoded as the burning decodes it. Reading a stream reads the whole input.
// Throws as checkSubtitles, and TaskStopped when `cancelled` became true.
std::vector<SubtitleCue> readSubtitleCues(const SubtitleSource& source,
                                          const std::atomic<bool>* cancelled = nullptr);

// The text on show at `us`, lines joined by '\n'; empty when none.
QString cueTextAt(const std::vector<SubtitleCue>& cues, int64_t us);

} // namespace engine
