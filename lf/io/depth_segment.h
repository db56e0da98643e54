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

#include <string>

#include "lf/io/lif_header.h"
#include "lf/io/lif_tokens.h"
#include "lf/lf.h"

namespace lf {

// Parses a depth segment; called after "bgnsegment depth" (packed false) or "bgnsegment
// packed_depth" (packed true). Returns 1 when the segment ended with "endsegment", 0 when
// input ended first, -1 when its slab number is outside 0..29 (reported).
int ParseDepthHdr(LIFTokens *in, slabHdr *hdr, bool packed);

} // namespace lf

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

// Writer: writes the depth of `slab` (written as slab N already, its counts those of
// slab->depth) at the end of the data, after everything written so far, and fills
// hdr->depth_seg[N]. Returns false when writing fails (hdr->failed set).
bool lfWriteDepth(slabHdr *hdr, const LFSlab *slab);
// The header text of the depth segment of slab N (written by lfWriteDepth), appended.
void lfAppendDepthSegment(std::string &out, const slabHdr *hdr, int n);
