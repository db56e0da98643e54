// A slab's depth in a LIF file: the header segment, its checks, and its two channels.
//
//   bgnsegment depth N
//     samples_uv NU NV
//     samples_st NS NT
//     scale S                # disparity = offset + scale * value, ST samples per UV step
//     offset O
//     bgnchannel disparity   # NU NV NS NT values, 2 bytes each, little-endian
//       type int16
//       offset P
//       size NU*NV*NS*NT*2
//     endchannel
//     bgnchannel confidence  # optional: 1 byte each, 0 nothing known .. 255 certain
//       type int8
//       offset Q
//       size NU*NV*NS*NT
//     endchannel
//   endsegment # N
//
// Values follow the samples of a raw slab: nu x nv slices of ns x nt values, t fastest.
// The segments come after the slab and codebook segments, their channels after theirs. A
// reader that knows no depth segment skips it in both of its passes (it is neither "vq"
// nor "slab"), and the channels lie in the data region where nothing else is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lf/io/lif_header.h"
#include "lf/io/lif_tokens.h"
#include "lf/lf.h"

namespace lf {

// Parses a depth segment; called after "bgnsegment depth" (packed false) or "bgnsegment
// packed_depth" (packed true). The segment is lumarel's own and read strictly: its slab
// number a whole number 0..29, one segment per slab, every item it holds once and each
// it needs (samples_uv, samples_st, scale, offset and the disparity channel, or for packed
// depth confidence, step, void, warp_s, warp_t and the code channel), every number whole
// or finite as its item asks, counts 1 to 65536, its channels' keywords in their order,
// nothing else. Returns 1 when the segment ended with "endsegment", 0 when input ended
// first, -1 after reporting the first thing that is not so.
int ParseDepthHdr(LIFTokens *in, slabHdr *hdr, bool packed);

} // namespace lf

// After a header's parse: false, after a report, when a depth segment is for a slab the
// file does not hold.
bool lfCheckDepthSlabs(const slabHdr *hdr);

// Whether the reader parses depth segments (lfSetDepthReading, lf/depth.h).
bool lfDepthReadingOn();

// Checks slab N's depth segment (N the index of the checked description `slab`), when
// the header has one: the counts are the slab's, scale and offset are finite with scale
// > 0 and every value within LF_MAX_DISPARITY, the channels have their types and sizes
// and lie in the file. Returns true when there is none or it is sound; false after
// reporting the first problem, naming the file.
bool lfCheckDepth(const slabHdr *hdr, const LFSlab *slab);
// Bytes the depth of slab N takes in memory (0 without a depth segment).
int64_t lfDepthMemoryBytes(const slabHdr *hdr, int n);
// Reads the depth of a checked slab into a new record (null without a depth segment; null
// after a report when the file ends early or memory runs out, *failed then set).
LFDepth *lfReadDepth(slabHdr *hdr, const LFSlab *slab, bool *failed);
// The depth of the `n` checked slabs at `slabs` into out[0..n) (null for a slab without
// depth): every code read first, in order, then the packed ones decoded a slab to a thread
// (the library's pool). Returns true; false after a report of the first problem, every
// out[i] then null.
bool lfReadDepths(slabHdr *hdr, const LFSlab *const *slabs, int n, LFDepth **out);

// Reading the depth of n checked slabs in two steps, for a reader that fetches the bytes
// itself (lf/io/layout_read.h): lfStartDepthRead makes the records and lists the channels
// to fill, the caller fills each `dest` with the channel's `seg->size` bytes as the file
// holds them (2-byte values little-endian, `width` 2), and lfFinishDepthRead decodes the
// packed ones (a slab to a thread) and hands the records to out[0..n) (null for a slab
// without depth). Each returns false after a report of the first problem; the records
// still held are released with the LFDepthRead.
struct LFDepthChannel {
  const segHdr *seg; // the channel in the file
  uint8_t *dest;     // seg->size bytes
  int width;         // bytes per value: 2 (disparity) or 1
  int slab;          // the slab's number, for messages
  const char *kind;  // what messages call it: "depth disparity", "depth confidence",
                     // "depth code"
};
struct LFDepthRead {
  std::vector<LFDepth *> depth;           // per slab: its record, null without depth
  std::vector<std::vector<uint8_t>> code; // per slab: a packed depth's code
  std::vector<LFDepthChannel> channels;   // what to fill, in no order
  LFDepthRead() = default;
  LFDepthRead(const LFDepthRead &) = delete;
  LFDepthRead &operator=(const LFDepthRead &) = delete;
  ~LFDepthRead();
};
bool lfStartDepthRead(slabHdr *hdr, const LFSlab *const *slabs, int n, LFDepthRead *r);
bool lfFinishDepthRead(slabHdr *hdr, const LFSlab *const *slabs, int n, LFDepthRead *r,
                       LFDepth **out);

// Writer: writes the depth of `slab` (written as slab N already, its counts those of
// slab->depth) at the end of the data, after everything written so far, and fills
// hdr->depth_seg[N]. Returns false when writing fails (hdr->failed set).
bool lfWriteDepth(slabHdr *hdr, const LFSlab *slab);
// The header text of the depth segment of slab N (written by lfWriteDepth), appended.
void lfAppendDepthSegment(std::string &out, const slabHdr *hdr, int n);
