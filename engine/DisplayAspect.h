#pragma once
// How a frame of a given size shows a picture of a given display aspect, when the record keeps
// the source's aspect: through the sample aspect, where the stream or its container carries one
// (H.264, HEVC and MPEG-4 streams; MP4, MOV, 3GP, Matroska and ASF files), else inside the frame
// with black bars. MPEG-1 and MPEG-2 streams carry only the aspects of their standards' tables,
// the nearest of which is taken, and bars make up what it misses. FLV, SWF and RealMedia carry
// none, so their pictures are square-pixelled and barred.

extern "C" {
#include <libavcodec/codec.h>
#include <libavformat/avformat.h>
#include <libavutil/rational.h>
}

namespace engine {

struct AspectFit {
    AVRational sampleAspect{1, 1}; // of the whole frame
    // The picture inside the frame, centred, black bars around it; the frame's size: no bars.
    int pictureWidth = 0, pictureHeight = 0;
};

// `dar` the source's display aspect, `width`×`height` the frame, `stepW`/`stepH` the steps the
// pixel format allows for the picture's size.
AspectFit keepDisplayAspect(AVRational dar, int width, int height, int stepW, int stepH,
                            const AVCodec* codec, const AVOutputFormat* muxer);

} // namespace engine
