/*
 * Reads text subtitles through FFmpeg, from either a separate subtitle file or a subtitle stream
 * of an input, and turns them into a filter chain that burns them into the picture, or into timed
 * plain-text cues for lookup. checkSubtitles opens the input, finds the stream, refuses image
 * subtitles and missing decoders, and settles which encoding to convert from. For ASS/SSA sources
 * SubtitleBurn hands the source straight to the subtitles filter. For any other source it decodes
 * every cue, writes its own ASS script to a temporary file held in script_, and points the filter
 * at that file. readSubtitleCues and cueTextAt serve the plain-text path.
 */
#include "SubtitleSource.h"

#include "AvPtr.h"
#include "Demuxer.h"
#include "EditFilters.h"
#include "EngineError.h"
#include "Timestamps.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>

namespace engine {
namespace {

// 8 MiB. A read of exactly this size may have been cut inside a character, which
// detectTextEncoding allows for.
constexpr qint64 kMostTextRead = 8 << 20; // a subtitle file's text, enough to tell its encoding

// Used as FFmpeg's I/O interrupt callback: a nonzero return makes a blocking read give up with an
// error, which decodeCues then reports as TaskStopped.
int cancelledCallback(void* opaque) {
    return static_cast<const std::atomic<bool>*>(opaque)->load() ? 1 : 0;
}

// Without a flag the callback is empty, so reads are never interrupted. The const_cast only fits
// the callback's opaque field; the flag is only loaded.
AVIOInterruptCB interruptOf(const std::atomic<bool>* cancelled) {
    if (!cancelled)
        return {nullptr, nullptr};
    return {&cancelledCallback, const_cast<std::atomic<bool>*>(cancelled)};
}

// Accepts ASCII, two-byte sequences, and four-byte sequences of the form lead, digit, lead, digit.
// A lead byte at the very end, or any other pattern, fails. The result is true only if at least
// one multibyte sequence was seen, so pure ASCII returns false.
bool validGb18030(const QByteArray& bytes) {
    bool wide = false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    auto between = [](unsigned char c, unsigned char lo, unsigned char hi) {
        return c >= lo && c <= hi;
    };
    for (qsizetype i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        if (!between(p[i], 0x81, 0xFE) || i + 1 >= n)
            return false;
        wide = true;
        if (between(p[i + 1], 0x40, 0x7E) || between(p[i + 1], 0x80, 0xFE)) {
            i += 2;
            continue;
        }
        if (i + 3 < n && between(p[i + 1], 0x30, 0x39) && between(p[i + 2], 0x81, 0xFE) &&
            between(p[i + 3], 0x30, 0x39)) {
            i += 4;
            continue;
        }
        return false;
    }
    return wide;
}

// FFmpeg's text reader takes UTF-8 and UTF-16 (by their marks) as they are; any other
// encoding is converted while decoding.
QString charsetToConvert(const QString& charset) {
    // An empty result means the decoder should convert nothing; otherwise the name is passed on
    // trimmed, in its original case.
    const QString upper = charset.trimmed().toUpper();
    if (upper.isEmpty() || upper == QLatin1String("UTF-8") || upper == QLatin1String("UTF8") ||
        upper.startsWith(QLatin1String("UTF-16")))
        return {};
    return charset.trimmed();
}

QString codecName(const AVStream* st) {
    return QString::fromUtf8(avcodec_get_name(st->codecpar->codec_id));
}

// The subtitle stream of the source in an opened input. Throws EngineError.
const AVStream* subtitleStreamOf(const AVFormatContext* ctx, const SubtitleSource& source) {
    // source.stream counts subtitle streams only, from 0: stream 1 is the second subtitle stream,
    // whatever other streams lie between. A negative value takes the first subtitle stream, as for
    // a subtitle file. The error message gives the number counted from 1.
    int seen = 0;
    const AVStream* found = nullptr;
    for (unsigned i = 0; i < ctx->nb_streams && !found; ++i) {
        const AVStream* st = ctx->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE)
            continue;
        if (source.stream < 0 || seen == source.stream)
            found = st;
        ++seen;
    }
    if (!found) {
        if (source.stream < 0)
            throw EngineError(Stage::Open, QStringLiteral("字幕文件中没有可以读出的字幕"),
                              source.file);
        throw EngineError(Stage::Open,
                          seen == 0 ? QStringLiteral("输入文件中没有字幕流")
                                    : QStringLiteral("输入文件只有 %1 个字幕流，没有第 %2 个")
                                          .arg(seen)
                                          .arg(source.stream + 1),
                          source.file);
    }
    // Only codecs marked as text subtitles are accepted, because every later step works on decoded
    // text.
    const AVCodecDescriptor* d = avcodec_descriptor_get(found->codecpar->codec_id);
    if (!d || !(d->props & AV_CODEC_PROP_TEXT_SUB)) {
        const QString which = source.stream < 0
                                  ? QStringLiteral("字幕文件")
                                  : QStringLiteral("第 %1 个字幕流").arg(source.stream + 1);
        throw EngineError(
            Stage::Open,
            QStringLiteral("%1是图像字幕（%2），不能烧录到画面中").arg(which, codecName(found)),
            source.file);
    }
    if (!avcodec_find_decoder(found->codecpar->codec_id))
        throw EngineError(Stage::Open,
                          QStringLiteral("找不到“%1”字幕的解码器").arg(codecName(found)),
                          source.file);
    return found;
}

// The encoding to convert a source's text from: the one named, else for a file the one its
// bytes show. Throws EngineError when the file cannot be read.
QString charsetOf(const SubtitleSource& source) {
    // A stream inside an input is never sniffed: only a named charset applies. For a file, a named
    // charset overrides detection, which reads just the first kMostTextRead bytes.
    if (source.stream >= 0 || !source.charset.trimmed().isEmpty())
        return charsetToConvert(source.charset);
    QFile file(source.file);
    if (!file.open(QIODevice::ReadOnly))
        throw EngineError(Stage::Open,
                          QStringLiteral("无法读取字幕文件：%1").arg(file.errorString()),
                          source.file);
    return charsetToConvert(detectTextEncoding(file.read(kMostTextRead)));
}

bool styledCodec(const AVStream* st) {
    return st->codecpar->codec_id == AV_CODEC_ID_ASS || st->codecpar->codec_id == AV_CODEC_ID_SSA;
}

// The text of one ASS event line ("ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,
// Text"), without its override tags.
QString plainAssText(const char* line) {
    // Skips past the eighth comma to reach the Text field, so commas inside the text survive; a
    // line with fewer commas is kept whole. For example, "0,0,Default,,0,0,0,,{\i1}Hi\Nthere"
    // gives "Hi", a newline, then "there".
    QString text = QString::fromUtf8(line);
    for (int commas = 0, i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char(',') && ++commas == 8) {
            text = text.mid(i + 1);
            break;
        }
    }
    static const QRegularExpression overrides(QStringLiteral("\\{[^}]*\\}"));
    text.remove(overrides);
    text.replace(QLatin1String("\\N"), QLatin1String("\n"));
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\\h"), QLatin1String(" "));
    return text.trimmed();
}

// The Text field of one ASS event line, as it stands.
QString assTextField(const char* line) {
    // Same field split as plainAssText but with no stripping, so that tags survive into the
    // generated script.
    const QString text = QString::fromUtf8(line);
    for (int commas = 0, i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char(',') && ++commas == 8)
            return text.mid(i + 1);
    }
    return text;
}

// One cue as decoded: times of the subtitles' own clock, the text plain and as ASS.
struct DecodedCue {
    int64_t startUs = 0;
    int64_t endUs = 0; // <= startUs: until the next cue
    QString plain;
    QString ass;
};

// Every cue of the source in the order shown; `originUs` gets the time the subtitles' clock
// shows at the start of their file. Throws as checkSubtitles, TaskStopped when cancelled.
std::vector<DecodedCue> decodeCues(const SubtitleSource& source, const std::atomic<bool>* cancelled,
                                   int64_t* originUs);

// Where a line of East Asian text may break: between two of its characters (and between them
// and Latin letters or digits), never before closing punctuation or after opening punctuation.
bool eastAsian(char32_t c) {
    // Membership is by code-point ranges covering the CJK and Hangul blocks and their full-width
    // and compatibility forms, plus a few quotes, the em dash and the ellipsis.
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF) ||
           (c >= 0x2018 && c <= 0x201F) || c == 0x2014 || c == 0x2026;
}

bool latinWord(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A break needs two East Asian characters, or one of them next to a Latin letter or digit. Even
// then, the punctuation lists can veto it: '中' followed by '，' gets no break.
bool breakAllowed(char32_t before, char32_t after) {
    static const std::u32string noBreakBefore =
        U"，。、；：？！）」』】〉》〕〗〙〛’”…‥・ー々〆ゝゞヽヾぁぃぅぇぉっゃゅょゎゕゖァィゥェォ"
        U"ッャュョヮヵヶ"
        U"）］｝，．：；？！｡､—";
    static const std::u32string noBreakAfter = U"（「『【〈《〔〖〘〚‘“［｛";
    if (!((eastAsian(before) && (eastAsian(after) || latinWord(after))) ||
          (latinWord(before) && eastAsian(after))))
        return false;
    return noBreakBefore.find(after) == std::u32string::npos &&
           noBreakAfter.find(before) == std::u32string::npos;
}

QString assTime(int64_t us, bool roundUp) {
    // ASS times are in centiseconds, and negative times clamp to 0. End times round up so a cue
    // never ends early: 1,234,567 µs gives 0:00:01.23 as a start and 0:00:01.24 as an end.
    const int64_t cs = std::max<int64_t>(0, roundUp ? (us + 9999) / 10000 : us / 10000);
    return QString::asprintf("%lld:%02lld:%02lld.%02lld", static_cast<long long>(cs / 360000),
                             static_cast<long long>(cs / 6000 % 60),
                             static_cast<long long>(cs / 100 % 60),
                             static_cast<long long>(cs % 100));
}

// Our own script for subtitles without styles: the picture's size as the script's, a font size
// and margins from its shorter side as shown, libass's smart wrapping between the margins.
QByteArray scriptFor(const std::vector<DecodedCue>& cues, int64_t offsetUs, int width, int height,
                     AVRational sar) {
    // Sizes come from the shorter side as displayed. At 1920×1080 with square pixels: font 68
    // (1080/16 = 67.5, rounded), side margin 77, bottom margin 45, outline "4.9", ScaleX 100.
    const double aspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
    const double shorter = std::min(width * aspect, static_cast<double>(height));
    const int fontSize = std::max(10, static_cast<int>(std::lround(shorter / 16)));
    const int sideMargin = std::max(4, static_cast<int>(std::lround(width / 25.0)));
    const int bottomMargin = std::max(4, static_cast<int>(std::lround(shorter / 24)));
    const QString outline = QString::number(std::max(1.0, fontSize / 14.0), 'f', 1);
    // Glyphs drawn narrower on pixels shown wider, so that they look right when shown.
    const int scaleX = static_cast<int>(std::lround(100 / aspect));

    QString text =
        QStringLiteral("[Script Info]\nScriptType: v4.00+\nPlayResX: %1\nPlayResY: %2\n"
                       "WrapStyle: 0\nScaledBorderAndShadow: yes\nYCbCr Matrix: None\n\n")
            .arg(width)
            .arg(height);
    text += QStringLiteral(
        "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
        "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
        "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n");
    text += QStringLiteral("Style: Default,%1,%2,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,"
                           "0,0,%3,100,0,0,1,%4,0,2,%5,%5,%6,1\n\n")
                .arg(QLatin1String(kSubtitleFont))
                .arg(fontSize)
                .arg(scaleX)
                .arg(outline)
                .arg(sideMargin)
                .arg(bottomMargin);
    text += QStringLiteral("[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
                           "MarginV, Effect, Text\n");
    // An open-ended cue lasts until the next cue's start, or 5 s if it is the last. Times are
    // shifted by offsetUs, and a cue that ends at or before zero is dropped. A start that falls
    // below zero is clamped by assTime.
    for (std::size_t i = 0; i < cues.size(); ++i) {
        const DecodedCue& c = cues[i];
        int64_t end = c.endUs;
        if (end <= c.startUs)
            end = i + 1 < cues.size() ? cues[i + 1].startUs : c.startUs + 5'000'000;
        const int64_t from = c.startUs - offsetUs, to = end - offsetUs;
        if (to <= 0 || to <= from)
            continue;
        // Break points are added before newlines become \N, because a Dialogue line must stay on
        // one line of the script.
        QString line = withLineBreaks(c.ass);
        line.replace(QLatin1Char('\r'), QString()).replace(QLatin1Char('\n'), QLatin1String("\\N"));
        text += QStringLiteral("Dialogue: 0,%1,%2,Default,,0,0,0,,%3\n")
                    .arg(assTime(from, false), assTime(to, true), line);
    }
    return text.toUtf8();
}

} // namespace

// Walks the text by code point, keeping the last drawn character in `previous`. Override blocks
// are copied whole and leave `previous` as it was, so the characters on either side are still
// compared. For example, "中文" becomes 中, then breakHere, then 文.
QString withLineBreaks(const QString& assText) {
    // A space of no width: libass breaks lines at spaces and drops the one it breaks at.
    static const QString breakHere = QStringLiteral("{\\fscx0} {\\fscx}");
    QString out;
    out.reserve(assText.size() * 2);
    char32_t previous = 0; // 0: nothing to break after
    const std::u32string chars = assText.toStdU32String();
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (c == U'{') {
            // An override block draws nothing: the characters around it are neighbours.
            const std::size_t close = chars.find(U'}', i);
            // An unclosed '{' copies the rest of the text as it stands.
            const std::size_t last = close == std::u32string::npos ? chars.size() - 1 : close;
            out += QString::fromStdU32String(chars.substr(i, last - i + 1));
            i = last;
            continue;
        }
        // The escape and its letter are copied together. Resetting `previous` means no break is
        // ever inserted right after them.
        if (c == U'\\' && i + 1 < chars.size()) {
            // \N, \n and \h: a break or a hard space, never a place for another.
            out += QString::fromStdU32String(chars.substr(i, 2));
            ++i;
            previous = 0;
            continue;
        }
        if (previous && breakAllowed(previous, c))
            out += breakHere;
        out += QString::fromStdU32String(std::u32string(1, c));
        previous = c;
    }
    return out;
}

// Byte-order marks decide first, then UTF-8 validity, then GB18030. An empty result means neither
// fits, and charsetToConvert then asks for no conversion.
QString detectTextEncoding(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("UTF-8");
    if (bytes.startsWith("\xFF\xFE"))
        return QStringLiteral("UTF-16LE");
    if (bytes.startsWith("\xFE\xFF"))
        return QStringLiteral("UTF-16BE");
    // A read may end inside a character: a few bytes at the end do not count.
    QByteArray whole = bytes;
    // At most four tries, chopping 0 to 3 trailing bytes. Only a read of the full kMostTextRead
    // size is chopped; a shorter read is the whole file and is checked once.
    for (int cut = 0; cut < 4 && !whole.isEmpty(); ++cut) {
        if (whole.isValidUtf8())
            return QStringLiteral("UTF-8");
        if (bytes.size() < kMostTextRead)
            break;
        whole.chop(1);
    }
    whole = bytes;
    for (int cut = 0; cut < 4 && !whole.isEmpty(); ++cut) {
        if (validGb18030(whole))
            return QStringLiteral("GB18030");
        if (bytes.size() < kMostTextRead)
            break;
        whole.chop(1);
    }
    return {};
}

CheckedSubtitles checkSubtitles(const SubtitleSource& source) {
    CheckedSubtitles checked;
    // The encoding is settled first, so an unreadable subtitle file is reported by QFile before
    // any demuxer is opened.
    checked.charset = charsetOf(source);
    const Demuxer demux(source.file, TInputOptions{});
    const AVStream* st = subtitleStreamOf(demux.context(), source);
    checked.styled = styledCodec(st);
    return checked;
}

SubtitleBurn::SubtitleBurn(const SubtitleSource& source, int64_t offsetUs, int width, int height,
                           AVRational sar) {
    const CheckedSubtitles checked = checkSubtitles(source);
    // Without styles of their own, the cues are decoded here (not cancellable) and written into a
    // generated script, with times already shifted by offsetUs.
    if (!checked.styled) {
        int64_t originUs = 0;
        const std::vector<DecodedCue> cues = decodeCues(source, nullptr, &originUs);
        script_ = std::make_unique<QTemporaryFile>(
            QDir::temp().filePath(QStringLiteral("chenfan-subtitles-XXXXXX.ass")));
        const QByteArray script = scriptFor(cues, offsetUs, width, height, sar);
        // Any of open, a full write or flush failing throws at Setup, naming the temporary file.
        if (!script_->open() || script_->write(script) != script.size() || !script_->flush())
            throw EngineError(
                Stage::Setup,
                QStringLiteral("无法写入字幕的临时文件：%1").arg(script_->errorString()),
                script_->fileName());
        // Closed so the filter can open the file by name; script_ keeps it for the object's
        // lifetime.
        script_->close();
        // The script's times are the pictures' already.
        filters_ =
            "subtitles=filename=" + filterArgument(QString::fromUtf8(fileUrl(script_->fileName())));
        return;
    }
    // As a file URL, so that no name is read as another protocol.
    QByteArray burn =
        "subtitles=filename=" + filterArgument(QString::fromUtf8(fileUrl(source.file)));
    if (source.stream >= 0)
        burn += ":stream_index=" + QByteArray::number(source.stream);
    if (!checked.charset.isEmpty())
        burn += ":charenc=" + filterArgument(checked.charset);
    // Without an offset the filter runs alone.
    if (offsetUs == 0) {
        filters_ = burn;
        return;
    }
    // The filter reads the subtitles' own time from each picture's.
    const QByteArray seconds = QByteArray::number(static_cast<double>(offsetUs) / 1e6, 'f', 6);
    filters_ = "setpts=PTS+" + seconds + "/TB," + burn + ",setpts=PTS-" + seconds + "/TB";
}

SubtitleBurn::~SubtitleBurn() = default;

namespace {

std::vector<DecodedCue> decodeCues(const SubtitleSource& source, const std::atomic<bool>* cancelled,
                                   int64_t* originUs) {
    const QString charset = charsetOf(source);
    TInputOptions options;
    const Demuxer demux(source.file, options, interruptOf(cancelled));
    AVFormatContext* ctx = demux.context();
    const AVStream* st = subtitleStreamOf(ctx, source);
    // Every other stream is discarded so the demuxer skips its packets; packets are still checked
    // by index below.
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        ctx->streams[i]->discard = ctx->streams[i] == st ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    CodecContextPtr dec(avcodec_alloc_context3(codec));
    if (!dec)
        throw EngineError(Stage::Decode, QStringLiteral("内存不足"), source.file, AVERROR(ENOMEM));
    // An error from copying the parameters stays in ret, so opening is skipped and the same error
    // is thrown.
    int ret = avcodec_parameters_to_context(dec.get(), st->codecpar);
    dec->pkt_timebase = st->time_base;
    // sub_charenc is set only when a conversion is named. The dictionary is freed whether or not
    // opening succeeds.
    AVDictionary* opts = nullptr;
    if (!charset.isEmpty())
        av_dict_set(&opts, "sub_charenc", charset.toUtf8().constData(), 0);
    if (ret >= 0)
        ret = avcodec_open2(dec.get(), codec, &opts);
    av_dict_free(&opts);
    if (ret < 0)
        throw EngineError(Stage::Decode, QStringLiteral("无法打开字幕解码器“%1”").arg(codec->name),
                          source.file, ret);

    // A stream's times count from its input's start, as the player shows them; a subtitle
    // file's from zero.
    *originUs = source.stream >= 0 && ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    std::vector<DecodedCue> cues;
    PacketPtr pkt = makePacket();
    if (!pkt)
        throw EngineError(Stage::Decode, QStringLiteral("内存不足"), source.file, AVERROR(ENOMEM));
    // Cancellation is checked before each read and again after a failed read, so an interrupted
    // read ends as TaskStopped. Any other read error ends the loop as if at end of file.
    for (;;) {
        if (cancelled && cancelled->load())
            throw TaskStopped();
        ret = av_read_frame(ctx, pkt.get());
        if (ret < 0) {
            if (cancelled && cancelled->load())
                throw TaskStopped();
            break;
        }
        // Packets without a pts cannot be placed in time and are skipped.
        if (pkt->stream_index != st->index || pkt->pts == AV_NOPTS_VALUE) {
            av_packet_unref(pkt.get());
            continue;
        }
        AVSubtitle sub{};
        int got = 0;
        ret = avcodec_decode_subtitle2(dec.get(), &sub, &got, pkt.get());
        if (ret >= 0 && got) {
            // Start = pts plus start_display_time in ms. End comes from end_display_time unless it
            // is 0 or UINT32_MAX, then from the packet duration, and otherwise stays 0 (until the
            // next cue). For example, pts 90000 at 1/90000 with an end_display_time of 2500 gives
            // 1 s to 3.5 s.
            const int64_t at = ts::toMicroseconds(pkt->pts, st->time_base);
            DecodedCue cue;
            cue.startUs = at + int64_t(sub.start_display_time) * 1000;
            if (sub.end_display_time > 0 && sub.end_display_time != UINT32_MAX)
                cue.endUs = at + int64_t(sub.end_display_time) * 1000;
            else if (pkt->duration > 0)
                cue.endUs = at + ts::toMicroseconds(pkt->duration, st->time_base);
            QStringList lines, assLines;
            for (unsigned i = 0; i < sub.num_rects; ++i) {
                const AVSubtitleRect* r = sub.rects[i];
                if (r->ass) {
                    lines << plainAssText(r->ass);
                    assLines << assTextField(r->ass);
                } else if (r->text) {
                    const QString plain = QString::fromUtf8(r->text).trimmed();
                    lines << plain;
                    // In plain text, braces become parentheses so the generated script cannot read
                    // them as override tags.
                    assLines << QString(plain)
                                    .replace(QLatin1Char('{'), QLatin1Char('('))
                                    .replace(QLatin1Char('}'), QLatin1Char(')'));
                }
            }
            cue.plain = lines.join(QLatin1Char('\n'));
            cue.ass = assLines.join(QLatin1String("\\N"));
            // A cue left with no plain text, such as one made only of tags, is dropped.
            if (!cue.plain.isEmpty())
                cues.push_back(std::move(cue));
            avsubtitle_free(&sub);
        }
        av_packet_unref(pkt.get());
    }
    // The stable sort keeps the decode order of cues that start together.
    std::stable_sort(cues.begin(), cues.end(), [](const DecodedCue& a, const DecodedCue& b) {
        return a.startUs < b.startUs;
    });
    return cues;
}

} // namespace

std::vector<SubtitleCue> readSubtitleCues(const SubtitleSource& source,
                                          const std::atomic<bool>* cancelled) {
    int64_t originUs = 0;
    std::vector<SubtitleCue> cues;
    for (DecodedCue& c : decodeCues(source, cancelled, &originUs)) {
        SubtitleCue cue;
        cue.startUs = c.startUs - originUs;
        // An end of 0 stays 0, meaning until the next cue, instead of being shifted below zero.
        cue.endUs = c.endUs > 0 ? c.endUs - originUs : 0;
        cue.text = std::move(c.plain);
        cues.push_back(std::move(cue));
    }
    return cues;
}

// Relies on cues sorted by start: the scan stops at the first cue starting after `us`. Overlapping
// cues are joined by newlines. An open-ended cue lasts until the next start, or forever if it is
// last: with cues at 1 s (open) and 3 s, time 2 s shows the first and time 3 s only the second.
QString cueTextAt(const std::vector<SubtitleCue>& cues, int64_t us) {
    QStringList shown;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        const SubtitleCue& c = cues[i];
        if (c.startUs > us)
            break;
        int64_t end = c.endUs;
        if (end <= c.startUs)
            end = i + 1 < cues.size() ? cues[i + 1].startUs : INT64_MAX;
        if (us < end)
            shown << c.text;
    }
    return shown.join(QLatin1Char('\n'));
}

} // namespace engine
