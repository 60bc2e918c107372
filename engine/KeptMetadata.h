#pragma once
// What an output keeps of its source besides the converted sound and picture: the file's tags
// (title, artist, album, capture date and place ...), its cover picture, its chapters, its
// subtitle tracks, and the languages and titles of the tracks. Read from the opened input once
// (SourceMetadata), planned against the output's container and the task's span (KeptMetadata,
// a part of the task's plan), and written into the output context before its header.

#include "AvPtr.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace engine {

struct MetadataTag {
    QByteArray key, value; // UTF-8, as FFmpeg's dictionaries hold them
};
using MetadataTags = std::vector<MetadataTag>;

// A chapter, in microseconds of the file it belongs to (from its own start).
struct Chapter {
    int64_t startUs = 0, endUs = 0;
    QString title;
};

// What an input carries besides its sound and picture.
struct SourceMetadata {
    MetadataTags tags;             // the file's own
    std::vector<Chapter> chapters; // from the file's start (its start time moved to zero)
    struct Stream {
        int index = -1;
        AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
        AVCodecID codec = AV_CODEC_ID_NONE;
        int disposition = 0;
        bool attachedPicture = false;
        int64_t pictureBytes = 0; // of an attached picture
        MetadataTags tags;        // language and title
    };
    std::vector<Stream> streams;
    int videoIndex = -1, audioIndex = -1; // the streams the task converts; -1: none
};

// `videoIndex`, `audioIndex`: the input's streams the task converts.
SourceMetadata sourceMetadataOf(const AVFormatContext* input, int videoIndex, int audioIndex);

// How a subtitle track reaches the output: its packets as they are, or its text decoded and
// encoded again for a container that holds another kind (`encoder`: mov_text, subrip, webvtt).
struct KeptSubtitle {
    int inputIndex = -1;
    const char* encoder = nullptr; // null: copied
    int disposition = 0;
    MetadataTags tags;
};

struct KeptMetadata {
    MetadataTags tags;
    std::vector<Chapter> chapters; // in the output's time
    MetadataTags videoTags, audioTags;
    int coverStream = -1; // the input's attached picture copied; -1: none
    int64_t coverBytes = 0;
    bool coverAsAttachment = false; // Matroska keeps it as an attachment, not a stream
    std::vector<KeptSubtitle> subtitles;
    QStringList notes; // what could not be kept and why, for the task's log

    // Bytes these add to the output whatever its rates: tags, chapters' titles and the cover.
    int64_t bytes() const;

    bool empty() const {
        return tags.empty() && chapters.empty() && videoTags.empty() && audioTags.empty() &&
               coverStream < 0 && subtitles.empty();
    }
};

// The span of the input a task converts: from `startUs` for `durationUs` (-1: to the end).
struct KeptSpan {
    int64_t startUs = 0;
    int64_t durationUs = -1;
};

// What an output of `muxer` keeps of `source`: tags in every container that holds them (values
// a container of single-byte text would garble are left out and noted), the capture date moved
// by the span's start, chapters moved and cut to the span, a cover where the output has no
// picture of its own, subtitle tracks (not `burnedSubtitle`, 0-based among the input's
// subtitle streams, which the picture carries) where the output has a picture and the container
// holds them.
KeptMetadata planKeptMetadata(const SourceMetadata& source, const AVOutputFormat* muxer,
                              const KeptSpan& span, bool writesVideo, bool writesAudio,
                              int burnedSubtitle);

// Sets the file's tags and chapters of an output context before its header is written.
void writeKeptTags(AVFormatContext* output, const KeptMetadata& kept);
// Adds `chapters` (output time) to an output context before its header; replaces any it had.
void writeChapters(AVFormatContext* output, const std::vector<Chapter>& chapters);
// Whether the container keeps chapters: Matroska and WebM, MP4, MOV, M4A and 3GP.
bool holdsChapters(const AVOutputFormat* muxer);
// Sets tags and dispositions of a stream the task wrote.
void writeStreamTags(AVStream* stream, const MetadataTags& tags, int disposition = -1);

// A stream for `input`'s packets as they are; returns its index.
int addCopiedStream(AVFormatContext* output, const AVStream* input);
// The cover picture `cover` (an attached picture of the input): a stream whose one packet is
// the picture (write cover->attached_pic), or an attachment that holds it and takes no packets.
int addCover(AVFormatContext* output, const AVStream* cover, bool asAttachment);

// "2024-05-01T10:20:30.000000Z" moved on by `us`; empty when `text` is no date FFmpeg reads.
QByteArray shiftedCreationTime(const QByteArray& text, int64_t us);

} // namespace engine
