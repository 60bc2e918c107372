#pragma once
// Joining two MP3 (MPEG audio layer III) streams encoded by separate encoders of the same
// settings, at a frame boundary, into one stream that decodes without a glitch.
//
// A layer III frame keeps its audio data ("main data") partly in the bytes that earlier frames
// left unused: its main_data_begin says how many bytes back, counted over the main-data areas
// only (headers and side information are skipped). At a join from stream A (frames before j)
// to stream B (frames from j on), B's frame j expects its own earlier bytes there. The join is
// sound when A left at least as many bytes unused before frame j as B's frame j reaches back
// (mainDataBegin(A_j) >= mainDataBegin(B_j)): B's bytes then overwrite bytes that no frame of A
// before j reads, and every frame of B from j on finds what it expects.

#include <cstdint>
#include <optional>
#include <span>

extern "C" {
struct AVPacket;
}

namespace engine::mp3 {

struct FrameLayout {
    int size = 0;          // the whole frame
    int mainDataStart = 0; // where its main-data area starts (after header, CRC, side info)
    int mainDataBegin = 0; // how many bytes before that area its data starts
    int samples = 0;       // per channel: 1152 (MPEG-1) or 576 (MPEG-2 and 2.5)
};

// The layout of one layer III frame; nothing for anything else (or a frame cut short).
std::optional<FrameLayout> parseFrame(const uint8_t* data, int size);

// A's frames before the join and B's frames before the join, both in order (each packet one
// whole frame), and B's frame at the join. Writes B's reservoir into the unused bytes at the end
// of A's frames and returns true, or returns false and changes nothing when A left too few
// bytes unused, a packet is not a layer III frame, or a side holds too little main data. A's
// packets are made writable first (they may share their data).
bool joinReservoir(std::span<AVPacket* const> aBefore, std::span<AVPacket* const> bBefore,
                   const AVPacket* bAtJoin);

// Whether the join at B's frame `bAtJoin` after A's frame `aAtJoin` (A's own frame at the same
// place, which the join drops) can be made: A left at least as many bytes as B reaches back.
bool joinPossible(const AVPacket* aAtJoin, const AVPacket* bAtJoin);

} // namespace engine::mp3
