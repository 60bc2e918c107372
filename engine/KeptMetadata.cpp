/*
 * Decides which of a source's tags, chapters, cover picture and subtitle streams go into an output
 * container, and writes them into an FFmpeg output context. sourceMetadataOf reads an input
 * context into a SourceMetadata. planKeptMetadata filters that against the muxer and the kept span
 * into a KeptMetadata, with notes for what it leaves out. addCopiedStream, addCover, writeKeptTags
 * and writeStreamTags then put the result into the output. holdsChapters and shiftedCreationTime
 * are also used on their own, as the joined plan does.
 */
#include "KeptMetadata.h"

extern "C" {
#include <libavutil/parseutils.h>
}

#include <QDateTime>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace engine {
namespace {

// Chapters here are kept and written in microseconds.
constexpr AVRational kMicroseconds{1, AV_TIME_BASE};
constexpr const char* kCreationTime = "creation_time";
constexpr const char* kLocation = "location";
constexpr const char* kAppleLocation = "com.apple.quicktime.location.ISO6709";

// Compares muxer names exactly, with case.
bool named(const char* name, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(),
                       [name](const char* n) { return std::strcmp(name, n) == 0; });
}

// Tags that describe the old file rather than its content: which program wrote it, its brand,
// its length (ID3's TLEN among them) and byte counts, the old encoder's gapless padding. The new
// file gets its own.
bool describesOldFile(const QByteArray& key) {
    // The source key is lowercased first, so its case does not matter; keys starting with
    // "_statistics_" are dropped by prefix.
    static const char* const kOwn[] = {"encoder",         "encoder_options",
                                       "encoded_by_lavf", "major_brand",
                                       "minor_version",   "compatible_brands",
                                       "duration",        "number_of_frames",
                                       "number_of_bytes", "itunsmpb",
                                       "itunnorm",        "handler_name",
                                       "vendor_id",       "tlen"};
    const QByteArray lower = key.toLower();
    if (lower.startsWith("_statistics_"))
        return true;
    return std::any_of(std::begin(kOwn), std::end(kOwn),
                       [&lower](const char* k) { return lower == k; });
}

// An empty key with AV_DICT_IGNORE_SUFFIX matches every entry; entries with an empty value are
// left out, and the order is kept.
MetadataTags tagsOf(const AVDictionary* dict) {
    MetadataTags tags;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
        if (e->key && e->value && *e->value)
            tags.push_back({QByteArray(e->key), QByteArray(e->value)});
    }
    return tags;
}

// The first tag whose key matches without regard to case, or null when none does.
const MetadataTag* find(const MetadataTags& tags, const char* key) {
    for (const MetadataTag& t : tags) {
        if (t.key.compare(key, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

// The language and title of a stream ("und" says nothing).
MetadataTags trackTags(const MetadataTags& tags) {
    // Kept under the lowercase names whatever the source's case, language first, then title.
    MetadataTags kept;
    for (const char* key : {"language", "title"}) {
        const MetadataTag* t = find(tags, key);
        if (t && !(std::strcmp(key, "language") == 0 && t->value == "und"))
            kept.push_back({QByteArray(key), t->value});
    }
    return kept;
}

// Any byte of 0x80 or above, so any UTF-8 character beyond ASCII, fails.
bool isAscii(const QByteArray& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Containers whose tags are single-byte text in the reader's own code page (RIFF INFO, the
// RealMedia and AIFF text chunks): anything beyond ASCII reads as garbage on most players.
bool holdsAsciiTagsOnly(const AVOutputFormat* muxer) {
    // Matched by exact muxer name.
    return named(muxer->name, {"avi", "wav", "rm", "aiff"});
}

bool isMatroska(const AVOutputFormat* muxer) {
    return named(muxer->name, {"matroska", "webm"});
}
bool isQuickTime(const AVOutputFormat* muxer) {
    return named(muxer->name, {"mp4", "mov", "3gp", "ipod"});
}

// The encoder that writes text subtitles into this container when their own kind does not go.
const char* textSubtitleEncoder(const AVOutputFormat* muxer) {
    // "ipod" is not listed here, so an ipod output keeps no subtitle tracks.
    if (std::strcmp(muxer->name, "matroska") == 0)
        return "subrip";
    if (std::strcmp(muxer->name, "webm") == 0)
        return "webvtt";
    if (named(muxer->name, {"mp4", "mov", "3gp"}))
        return "mov_text";
    return nullptr; // the container keeps no subtitles
}

bool isTextSubtitle(AVCodecID codec) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(codec);
    // Text subtitles are the codecs whose descriptor has AV_CODEC_PROP_TEXT_SUB; an unknown codec
    // is not one.
    return d && (d->props & AV_CODEC_PROP_TEXT_SUB);
}

bool isCoverPicture(AVCodecID codec) {
    // Only JPEG and PNG pictures count as covers.
    return codec == AV_CODEC_ID_MJPEG || codec == AV_CODEC_ID_PNG;
}

void setTags(AVDictionary** dict, const MetadataTags& tags) {
    // av_dict_set with flags 0 replaces an earlier value of the same key.
    for (const MetadataTag& t : tags)
        av_dict_set(dict, t.key.constData(), t.value.constData(), 0);
}

} // namespace

// True for matroska, webm, mp4, mov, 3gp and ipod.
bool holdsChapters(const AVOutputFormat* muxer) {
    return isMatroska(muxer) || isQuickTime(muxer);
}

// Parses a date text, moves it by `us` and writes it back as UTC; an unparseable or out-of-range
// time gives an empty result, which callers take as no tag.
QByteArray shiftedCreationTime(const QByteArray& text, int64_t us) {
    int64_t when = 0;
    if (av_parse_time(&when, text.constData(), 0) < 0)
        return {};
    // Moved only by a positive amount that does not overflow; otherwise the time is kept as it
    // was.
    if (us > 0 && when <= std::numeric_limits<int64_t>::max() - us)
        when += us;
    constexpr int64_t kSecond = AV_TIME_BASE;
    // Floors toward negative infinity so the microseconds stay between 0 and 999999: -1500000 µs
    // gives -2 seconds and 500000.
    const int64_t seconds = when >= 0 ? when / kSecond : -((-when + kSecond - 1) / kSecond);
    const int64_t micro = when - seconds * kSecond;
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    if (!t.isValid() || t.date().year() < 1 || t.date().year() > 9999)
        return {};
    // Six-digit microseconds and a Z suffix, e.g. a seconds part followed by .500000Z.
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '.' +
           QByteArray::number(micro).rightJustified(6, '0') + 'Z';
}

// Copies the codec parameters and time base into a new output stream and returns its index; a
// failed allocation or copy throws std::bad_alloc.
int addCopiedStream(AVFormatContext* output, const AVStream* input) {
    AVStream* st = avformat_new_stream(output, nullptr);
    if (!st)
        throw std::bad_alloc();
    if (avcodec_parameters_copy(st->codecpar, input->codecpar) < 0)
        throw std::bad_alloc();
    st->codecpar->codec_tag = 0; // the container's own tag for the codec
    st->time_base = input->time_base;
    return st->index;
}

// Without `asAttachment` the copied stream is marked as an attached picture and returned as it is.
int addCover(AVFormatContext* output, const AVStream* cover, bool asAttachment) {
    const int index = addCopiedStream(output, cover);
    AVStream* st = output->streams[index];
    if (!asAttachment) {
        st->disposition = AV_DISPOSITION_ATTACHED_PIC;
        return index;
    }
    // Matroska's attachments are files: the picture's bytes with a name and a type.
    const AVPacket& pic = cover->attached_pic;
    AVCodecParameters* par = st->codecpar;
    // The stream's extradata is replaced by the picture's bytes, with zeroed padding from
    // av_mallocz; an empty picture leaves it empty.
    av_freep(&par->extradata);
    par->extradata_size = 0;
    par->codec_type = AVMEDIA_TYPE_ATTACHMENT;
    par->width = par->height = 0;
    if (pic.size > 0) {
        par->extradata = static_cast<uint8_t*>(
            av_mallocz(static_cast<size_t>(pic.size) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!par->extradata)
            throw std::bad_alloc();
        std::memcpy(par->extradata, pic.data, static_cast<size_t>(pic.size));
        par->extradata_size = pic.size;
    }
    // Name and type follow the codec: PNG, or JPEG for anything else.
    const bool png = par->codec_id == AV_CODEC_ID_PNG;
    av_dict_set(&st->metadata, "filename", png ? "cover.png" : "cover.jpg", 0);
    av_dict_set(&st->metadata, "mimetype", png ? "image/png" : "image/jpeg", 0);
    return index;
}

SourceMetadata sourceMetadataOf(const AVFormatContext* input, int videoIndex, int audioIndex) {
    SourceMetadata m;
    m.videoIndex = videoIndex;
    m.audioIndex = audioIndex;
    m.tags = tagsOf(input->metadata);
    // Chapter times are made relative to the file's start time, 0 when unset.
    const int64_t fileStart = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
    // Times a damaged file may state: beyond a few thousand years they are no chapter's.
    constexpr int64_t kFarUs = int64_t(1) << 56;
    // 2^56 µs is about 2283 years.
    auto plausible = [](int64_t us) { return us > -kFarUs && us < kFarUs; };
    for (unsigned i = 0; i < input->nb_chapters; ++i) {
        const AVChapter* c = input->chapters[i];
        // A chapter with an invalid time base is skipped, and an implausible file start skips
        // every chapter.
        if (c->time_base.num <= 0 || c->time_base.den <= 0 || !plausible(fileStart))
            continue;
        const int64_t start = av_rescale_q(c->start, c->time_base, kMicroseconds);
        const int64_t end = av_rescale_q(c->end, c->time_base, kMicroseconds);
        if (!plausible(start) || !plausible(end))
            continue;
        Chapter chapter;
        chapter.startUs = start - fileStart;
        chapter.endUs = end - fileStart;
        if (const AVDictionaryEntry* t = av_dict_get(c->metadata, "title", nullptr, 0))
            chapter.title = QString::fromUtf8(t->value);
        m.chapters.push_back(chapter);
    }
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* st = input->streams[i];
        SourceMetadata::Stream s;
        s.index = static_cast<int>(i);
        s.type = st->codecpar->codec_type;
        s.codec = st->codecpar->codec_id;
        s.disposition = st->disposition;
        // A picture counts only with both the attached-picture flag and bytes of its own.
        s.attachedPicture =
            (st->disposition & AV_DISPOSITION_ATTACHED_PIC) && st->attached_pic.size > 0;
        s.pictureBytes = s.attachedPicture ? st->attached_pic.size : 0;
        // Only language and title are kept for each stream.
        s.tags = trackTags(tagsOf(st->metadata));
        m.streams.push_back(std::move(s));
    }
    return m;
}

KeptMetadata planKeptMetadata(const SourceMetadata& source, const AVOutputFormat* muxer,
                              const KeptSpan& span, bool writesVideo, bool writesAudio,
                              int burnedSubtitle) {
    KeptMetadata kept;
    // No muxer, or the null muxer, keeps nothing.
    if (!muxer || std::strcmp(muxer->name, "null") == 0)
        return kept;

    // The file's tags.
    const bool asciiOnly = holdsAsciiTagsOnly(muxer);
    QStringList garbled;
    for (const MetadataTag& t : source.tags) {
        if (describesOldFile(t.key))
            continue;
        MetadataTag tag = t;
        // creation_time is matched without case, written back under the lowercase key and moved by
        // the span's start; a value that does not parse is dropped.
        if (tag.key.compare(kCreationTime, Qt::CaseInsensitive) == 0) {
            // The output starts where the span does: so did its recording.
            const QByteArray moved = shiftedCreationTime(tag.value, span.startUs);
            if (moved.isEmpty())
                continue;
            tag.key = kCreationTime;
            tag.value = moved;
        }
        // In ASCII-only containers a value with any other character is dropped and its key named
        // in a note.
        if (asciiOnly && !isAscii(tag.value)) {
            garbled << QString::fromUtf8(tag.key);
            continue;
        }
        kept.tags.push_back(tag);
    }
    // Phones write the place as a QuickTime key, other programs as "location"; the containers
    // write the one they know from "location" (the QuickTime ©xyz box, Matroska's tag).
    if (!find(kept.tags, kLocation)) {
        // Copied to "location" only when no such tag is already kept.
        if (const MetadataTag* apple = find(kept.tags, kAppleLocation))
            kept.tags.push_back({QByteArray(kLocation), apple->value});
    }
    if (!garbled.isEmpty())
        kept.notes << QStringLiteral("输出格式“%1”的标签只能存放西文字符，未写入含中文等字符的"
                                     "标签：%2")
                          .arg(QString::fromUtf8(muxer->name), garbled.join(QStringLiteral("、")));

    // Chapters, moved by the span's start and cut to its length.
    if (holdsChapters(muxer)) {
        for (const Chapter& c : source.chapters) {
            // A negative span start, or one of 2^56 µs or more, keeps no chapters.
            if (span.startUs < 0 || span.startUs >= (int64_t(1) << 56))
                break;
            Chapter moved = c;
            // Example: a span from 60 s lasting 30 s turns a chapter at 50 to 80 s into 0 to 20 s
            // and one at 70 to 120 s into 10 to 30 s, while one at 95 s starts at 35 s and is
            // skipped.
            moved.startUs = std::max<int64_t>(0, c.startUs - span.startUs);
            moved.endUs = c.endUs - span.startUs;
            if (span.durationUs > 0) {
                if (moved.startUs >= span.durationUs)
                    continue;
                moved.endUs = std::min(moved.endUs, span.durationUs);
            }
            // Chapters left empty or reversed by the cut are dropped.
            if (moved.endUs <= moved.startUs)
                continue;
            kept.chapters.push_back(moved);
        }
    }

    // Stream tags are kept only for the chosen video and audio streams, and only when those are
    // written.
    for (const SourceMetadata::Stream& s : source.streams) {
        if (s.index == source.videoIndex && writesVideo)
            kept.videoTags = s.tags;
        if (s.index == source.audioIndex && writesAudio)
            kept.audioTags = s.tags;
    }

    // The cover of a song: in the containers of songs, beside the sound; a file with a picture
    // of its own shows that instead. Matroska keeps pictures as attachments.
    const bool matroskaProper = std::strcmp(muxer->name, "matroska") == 0;
    const bool songContainer = named(muxer->name, {"mp3", "flac", "ipod", "mp4", "mov"});
    // Matroska (not webm) keeps a cover even beside video; the other song containers only when
    // sound alone is written. Only the first JPEG or PNG picture is taken.
    if (writesAudio && (matroskaProper || (songContainer && !writesVideo))) {
        for (const SourceMetadata::Stream& s : source.streams) {
            if (s.attachedPicture && isCoverPicture(s.codec)) {
                kept.coverStream = s.index;
                kept.coverBytes = s.pictureBytes;
                kept.coverAsAttachment = matroskaProper;
                break;
            }
        }
    }

    // Subtitle tracks go with a picture, into containers that hold them.
    const char* textEncoder = textSubtitleEncoder(muxer);
    if (writesVideo && textEncoder) {
        // Counts subtitle streams only, so burnedSubtitle is an index among subtitles, not a
        // stream index.
        int subtitle = -1;
        QStringList dropped;
        for (const SourceMetadata::Stream& s : source.streams) {
            if (s.type != AVMEDIA_TYPE_SUBTITLE)
                continue;
            ++subtitle;
            if (subtitle == burnedSubtitle)
                continue; // the picture carries it
            KeptSubtitle k;
            k.inputIndex = s.index;
            k.tags = s.tags;
            // Only the default, forced and hearing-impaired flags carry over.
            k.disposition = s.disposition & (AV_DISPOSITION_DEFAULT | AV_DISPOSITION_FORCED |
                                             AV_DISPOSITION_HEARING_IMPAIRED);
            const bool text = isTextSubtitle(s.codec);
            // avformat_query_codec returns 1 when the muxer can store this codec as it is.
            const bool fits = avformat_query_codec(muxer, s.codec, FF_COMPLIANCE_NORMAL) == 1;
            if (text) {
                // QuickTime keeps only mov_text as it is. Any other text kind is re-encoded with
                // the container's encoder, which needs both a decoder for the source and that
                // encoder; without them the track is dropped and named.
                const bool sameKind = isQuickTime(muxer) ? s.codec == AV_CODEC_ID_MOV_TEXT : fits;
                if (!sameKind) {
                    if (!avcodec_find_decoder(s.codec) ||
                        !avcodec_find_encoder_by_name(textEncoder)) {
                        dropped << QString::fromUtf8(avcodec_get_name(s.codec));
                        continue;
                    }
                    k.encoder = textEncoder;
                }
            } else if (!matroskaProper || !fits) {
                // Pictures of subtitles: Matroska only (few players read them elsewhere).
                dropped << QString::fromUtf8(avcodec_get_name(s.codec));
                // Dropped picture subtitles are named in the note below.
                continue;
            }
            kept.subtitles.push_back(std::move(k));
        }
        if (!dropped.isEmpty())
            kept.notes << QStringLiteral("输出格式“%1”不能存放这些字幕流，未保留：%2")
                              .arg(QString::fromUtf8(muxer->name),
                                   dropped.join(QStringLiteral("、")));
    }
    return kept;
}

// An estimate: the cover plus 64 bytes, 32 bytes per tag plus its key and value, and 32 per
// chapter plus its UTF-8 title; a tag "title" = "Song" counts 32 + 5 + 4 = 41.
int64_t KeptMetadata::bytes() const {
    // What a tag costs beside its text: a frame's or an atom's header, a little more in some.
    constexpr int64_t kPerTag = 32;
    int64_t total = coverBytes > 0 ? coverBytes + 64 : 0;
    for (const MetadataTags* list : {&tags, &videoTags, &audioTags}) {
        for (const MetadataTag& t : *list)
            total += kPerTag + t.key.size() + t.value.size();
    }
    for (const Chapter& c : chapters)
        total += kPerTag + c.title.toUtf8().size();
    return total;
}

void writeChapters(AVFormatContext* output, const std::vector<Chapter>& chapters) {
    // The context's existing chapters are freed first, so a later call replaces them rather than
    // adding to them.
    for (unsigned i = 0; i < output->nb_chapters; ++i) {
        av_dict_free(&output->chapters[i]->metadata);
        av_freep(&output->chapters[i]);
    }
    av_freep(&output->chapters);
    output->nb_chapters = 0;
    if (chapters.empty())
        return;
    // The context frees the array, each chapter and its tags (avformat_free_context).
    output->chapters = static_cast<AVChapter**>(av_calloc(chapters.size(), sizeof(AVChapter*)));
    if (!output->chapters)
        throw std::bad_alloc();
    for (const Chapter& c : chapters) {
        auto* ch = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!ch)
            throw std::bad_alloc();
        // nb_chapters grows as each chapter is stored, so after a throw the context holds only
        // complete chapters to free. Ids start at 1.
        output->chapters[output->nb_chapters++] = ch;
        ch->id = output->nb_chapters;
        ch->time_base = kMicroseconds;
        // Times are written in microseconds exactly as planned.
        ch->start = c.startUs;
        ch->end = c.endUs;
        if (!c.title.isEmpty())
            av_dict_set(&ch->metadata, "title", c.title.toUtf8().constData(), 0);
    }
}

void writeKeptTags(AVFormatContext* output, const KeptMetadata& kept) {
    // File tags and chapters go to the output context; stream tags are written separately by
    // writeStreamTags.
    setTags(&output->metadata, kept.tags);
    writeChapters(output, kept.chapters);
}

void writeStreamTags(AVStream* stream, const MetadataTags& tags, int disposition) {
    setTags(&stream->metadata, tags);
    // A negative disposition leaves the stream's own disposition as it is.
    if (disposition >= 0)
        stream->disposition = disposition;
}

} // namespace engine
