#include "SubtitleSource.h"

#include "AvPtr.h"
#include "Demuxer.h"
#include "EditFilters.h"
#include "EngineError.h"
#include "Timestamps.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace engine {
namespace {

constexpr qint64 kMostTextRead = 8 << 20; // a subtitle file's text, enough to tell its encoding

int cancelledCallback(void* opaque) {
    return static_cast<const std::atomic<bool>*>(opaque)->load() ? 1 : 0;
}

AVIOInterruptCB interruptOf(const std::atomic<bool>* cancelled) {
    if (!cancelled)
        return {nullptr, nullptr};
    return {&cancelledCallback, const_cast<std::atomic<bool>*>(cancelled)};
}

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

} // namespace

QString detectTextEncoding(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("UTF-8");
    if (bytes.startsWith("\xFF\xFE"))
        return QStringLiteral("UTF-16LE");
    if (bytes.startsWith("\xFE\xFF"))
        return QStringLiteral("UTF-16BE");
    // A read may end inside a character: a few bytes at the end do not count.
    QByteArray whole = bytes;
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
    checked.charset = charsetOf(source);
    const Demuxer demux(source.file, TInputOptions{});
    const AVStream* st = subtitleStreamOf(demux.context(), source);
    checked.styled = styledCodec(st);
    return checked;
}

QByteArray subtitleBurnFilters(const SubtitleSource& source, int64_t offsetUs) {
    const CheckedSubtitles checked = checkSubtitles(source);
    // As a file URL, so that no name is read as another protocol.
    QByteArray burn =
        "subtitles=filename=" + filterArgument(QString::fromUtf8(fileUrl(source.file)));
    if (source.stream >= 0)
        burn += ":stream_index=" + QByteArray::number(source.stream);
    if (!checked.charset.isEmpty())
        burn += ":charenc=" + filterArgument(checked.charset);
    if (!checked.styled)
        burn += ":force_style=" +
                filterArgument(QStringLiteral("FontName=") + QLatin1String(kSubtitleFont));
    if (offsetUs == 0)
        return burn;
    // The filter reads the subtitles' own time from each picture's.
    const QByteArray seconds = QByteArray::number(static_cast<double>(offsetUs) / 1e6, 'f', 6);
    return "setpts=PTS+" + seconds + "/TB," + burn + ",setpts=PTS-" + seconds + "/TB";
}

std::vector<SubtitleCue> readSubtitleCues(const SubtitleSource& source,
                                          const std::atomic<bool>* cancelled) {
    const QString charset = charsetOf(source);
    TInputOptions options;
    const Demuxer demux(source.file, options, interruptOf(cancelled));
    AVFormatContext* ctx = demux.context();
    const AVStream* st = subtitleStreamOf(ctx, source);
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        ctx->streams[i]->discard = ctx->streams[i] == st ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    CodecContextPtr dec(avcodec_alloc_context3(codec));
    if (!dec)
        throw EngineError(Stage::Decode, QStringLiteral("内存不足"), source.file, AVERROR(ENOMEM));
    int ret = avcodec_parameters_to_context(dec.get(), st->codecpar);
    dec->pkt_timebase = st->time_base;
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
    const int64_t originUs =
        source.stream >= 0 && ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    std::vector<SubtitleCue> cues;
    PacketPtr pkt = makePacket();
    if (!pkt)
        throw EngineError(Stage::Decode, QStringLiteral("内存不足"), source.file, AVERROR(ENOMEM));
    for (;;) {
        if (cancelled && cancelled->load())
            throw TaskStopped();
        ret = av_read_frame(ctx, pkt.get());
        if (ret < 0) {
            if (cancelled && cancelled->load())
                throw TaskStopped();
            break;
        }
        if (pkt->stream_index != st->index || pkt->pts == AV_NOPTS_VALUE) {
            av_packet_unref(pkt.get());
            continue;
        }
        AVSubtitle sub{};
        int got = 0;
        ret = avcodec_decode_subtitle2(dec.get(), &sub, &got, pkt.get());
        if (ret >= 0 && got) {
            const int64_t at = ts::toMicroseconds(pkt->pts, st->time_base) - originUs;
            SubtitleCue cue;
            cue.startUs = at + int64_t(sub.start_display_time) * 1000;
            if (sub.end_display_time > 0 && sub.end_display_time != UINT32_MAX)
                cue.endUs = at + int64_t(sub.end_display_time) * 1000;
            else if (pkt->duration > 0)
                cue.endUs = at + ts::toMicroseconds(pkt->duration, st->time_base);
            QStringList lines;
            for (unsigned i = 0; i < sub.num_rects; ++i) {
                const AVSubtitleRect* r = sub.rects[i];
                if (r->ass)
                    lines << plainAssText(r->ass);
                else if (r->text)
                    lines << QString::fromUtf8(r->text).trimmed();
            }
            cue.text = lines.join(QLatin1Char('\n'));
            if (!cue.text.isEmpty())
                cues.push_back(std::move(cue));
            avsubtitle_free(&sub);
        }
        av_packet_unref(pkt.get());
    }
    std::stable_sort(cues.begin(), cues.end(), [](const SubtitleCue& a, const SubtitleCue& b) {
        return a.startUs < b.startUs;
    });
    return cues;
}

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
