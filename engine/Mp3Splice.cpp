#include "Mp3Splice.h"

extern "C" {
#include <libavcodec/packet.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

namespace engine::mp3 {

std::optional<FrameLayout> parseFrame(const uint8_t* data, int size) {
    if (!data || size < 4)
        return std::nullopt;
    const uint32_t h = (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) |
                       (uint32_t(data[2]) << 8) | uint32_t(data[3]);
    if ((h >> 21) != 0x7ff)
        return std::nullopt;
    const int version = (h >> 19) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (h >> 17) & 3;   // 1: layer III
    if (version == 1 || layer != 1)
        return std::nullopt;
    const bool crc = ((h >> 16) & 1) == 0;
    const bool mono = ((h >> 6) & 3) == 3;
    const bool mpeg1 = version == 3;
    const int sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    FrameLayout f;
    f.size = size;
    f.mainDataStart = 4 + (crc ? 2 : 0) + sideInfo;
    if (f.mainDataStart > size)
        return std::nullopt;
    const uint8_t* side = data + 4 + (crc ? 2 : 0);
    f.mainDataBegin = mpeg1 ? (side[0] << 1) | (side[1] >> 7) : side[0];
    f.samples = mpeg1 ? 1152 : 576;
    return f;
}

namespace {

// Where `count` bytes of main data end up when read backwards from the end of `frames`: the
// (frame, offset, length) pieces, last frame first. False when the frames hold fewer bytes.
struct Piece {
    size_t frame;
    int offset;
    int length;
};

bool lastMainData(std::span<AVPacket* const> frames, int count, std::vector<Piece>* pieces) {
    for (size_t i = frames.size(); i-- > 0 && count > 0;) {
        const AVPacket* pkt = frames[i];
        const auto f = parseFrame(pkt->data, pkt->size);
        if (!f)
            return false;
        const int area = f->size - f->mainDataStart;
        const int take = std::min(area, count);
        pieces->push_back({i, f->size - take, take});
        count -= take;
    }
    return count == 0;
}

} // namespace

bool joinPossible(const AVPacket* aAtJoin, const AVPacket* bAtJoin) {
    const auto a = parseFrame(aAtJoin->data, aAtJoin->size);
    const auto b = parseFrame(bAtJoin->data, bAtJoin->size);
    return a && b && a->samples == b->samples && a->mainDataBegin >= b->mainDataBegin;
}

bool joinReservoir(std::span<AVPacket* const> aBefore, std::span<AVPacket* const> bBefore,
                   const AVPacket* bAtJoin) {
    const auto join = parseFrame(bAtJoin->data, bAtJoin->size);
    if (!join)
        return false;
    const int need = join->mainDataBegin;
    if (need == 0)
        return true;
    std::vector<Piece> from, to;
    if (!lastMainData(bBefore, need, &from) || !lastMainData(aBefore, need, &to))
        return false;
    // B's bytes in stream order.
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(need));
    for (auto p = from.rbegin(); p != from.rend(); ++p) {
        const uint8_t* src = bBefore[p->frame]->data + p->offset;
        bytes.insert(bytes.end(), src, src + p->length);
    }
    for (const Piece& p : to) {
        if (av_packet_make_writable(aBefore[p.frame]) < 0)
            return false;
    }
    size_t at = bytes.size();
    for (const Piece& p : to) { // last frame first, so the bytes are taken from the end
        at -= static_cast<size_t>(p.length);
        std::memcpy(aBefore[p.frame]->data + p.offset, bytes.data() + at,
                    static_cast<size_t>(p.length));
    }
    return true;
}

} // namespace engine::mp3
