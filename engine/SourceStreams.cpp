/*
 * Reads an opened input once, stream by stream. The stream at `videoIndex` gives the stored
 * picture size, its display orientation, the upright size that orientation maps it to, and the HDR
 * name of its transfer curve. Every audio and subtitle stream is described by `describe` and
 * appended in file order. frameRate, sampleRate and channels are left at zero here.
 */
#include "SourceStreams.h"

#include "ColourPlan.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace engine {
namespace {

QString tag(const AVStream* st, const char* key) {
    const AVDictionaryEntry* e = av_dict_get(st->metadata, key, nullptr, 0);
    return e ? QString::fromUtf8(e->value).trimmed() : QString();
}

SourceStream describe(const AVStream* st, int index) {
    SourceStream s;
    s.index = index;
    s.codec = QString::fromUtf8(avcodec_get_name(st->codecpar->codec_id));
    s.language = tag(st, "language");
    // "und" is the tag for an undetermined language, so it is treated like no tag at all.
    if (s.language == QLatin1String("und"))
        s.language.clear();
    s.title = tag(st, "title");
    s.channels = st->codecpar->ch_layout.nb_channels;
    s.decodable = avcodec_find_decoder(st->codecpar->codec_id) != nullptr;
    const AVCodecDescriptor* d = avcodec_descriptor_get(st->codecpar->codec_id);
    // Without a descriptor, the codec counts as not a text subtitle, so it cannot be burned in.
    s.textSubtitle = d && (d->props & AV_CODEC_PROP_TEXT_SUB);
    return s;
}

} // namespace
SourceStreams describeSourceStreams(const AVFormatContext* input, int videoIndex) {
    SourceStreams out;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* st = input->streams[i];
        const int index = static_cast<int>(i);
        // With `videoIndex` -1, no stream matches, and the sizes stay empty.
        if (index == videoIndex) {
            out.storedSize = QSize(st->codecpar->width, st->codecpar->height);
            out.orientation = sourceOrientation(st);
            out.uprightSize = out.orientation.map(out.storedSize);
            out.hdr = hdrName(st->codecpar->color_trc);
        }
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            out.audio.push_back(describe(st, index));
        else if (st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
            out.subtitles.push_back(describe(st, index));
    }
    return out;
}

} // namespace engine
