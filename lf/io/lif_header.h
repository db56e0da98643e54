// The LIF text header's records: a parsed header (or the writer's bookkeeping) and its
// channel descriptions, with the channel format and type codes.
//
// A LIF file is a text header that ends with its first NUL byte (the NUL belongs to the
// header; without one the header is the whole file), followed by the binary data
// region. Every channel offset in the header is relative to the header's length.
// The tokenizer is in lif_tokens.h, the parser in lif_parse.h, the checks of a slab
// against its file in lif_checks.h.
#pragma once

#include <cstdint>
#include <cstdio>

#include "lf/lf.h"

struct LFOutputFile;

// Channel formats (segHdr::format); LF_FORMAT_CODEBOOK is used only as a block kind.
constexpr int LF_FORMAT_RGB = 0;
constexpr int LF_FORMAT_RGBA = 1;
constexpr int LF_FORMAT_INDEX = 2;
constexpr int LF_FORMAT_CODEBOOK = 3;

// Channel element types (segHdr::type).
constexpr int LF_TYPE_INT8 = 0;   // 1-byte indices
constexpr int LF_TYPE_INT8X3 = 1; // RGB samples
constexpr int LF_TYPE_INT8X4 = 2; // RGBA samples
constexpr int LF_TYPE_INT16 = 3;  // 2-byte indices
constexpr int LF_TYPE_INT32 = 4;  // 4-byte indices

// The header's keywords for a channel format ("rgb", "rgba", "index"; "none" for anything
// else) and an element type ("int8", "int8x3", "int8x4", "int16", "int32"; "unknown").
inline const char *lfFormatName(int format) {
  switch (format) {
  case LF_FORMAT_RGB: return "rgb";
  case LF_FORMAT_RGBA: return "rgba";
  case LF_FORMAT_INDEX: return "index";
  default: return "none";
  }
}
inline const char *lfTypeName(int type) {
  static const char *const names[] = {"int8", "int8x3", "int8x4", "int16", "int32"};
  return type >= LF_TYPE_INT8 && type <= LF_TYPE_INT32 ? names[type] : "unknown";
}

constexpr int LIF_HDR_RESERVE = 60000; // header length of files this writer makes

// One channel description.
struct segHdr {
  int format;     // LF_FORMAT_*
  int type;       // LF_TYPE_*
  int64_t offset; // byte position of the channel relative to hdr_length
  int64_t size;   // bytes of the channel; 0: this slab or codebook is not in the file
  void *owner;    // vq_seg: its LFVQ record; slab_seg: the slab record (writer only)
};

// A slab's depth segment ("bgnsegment depth N", or "bgnsegment packed_depth N"): the
// counts and fixed point it declares and its channels (lf/io/depth_segment.h).
struct depthHdr {
  bool declared;        // reader: the header has one for this slab; writer: one is written
  int nu, nv, ns, nt;   // "samples_uv", "samples_st"
  double scale, offset; // disparity = offset + scale * value
  segHdr disparity;     // "bgnchannel disparity", type int16
  segHdr confidence;    // "bgnchannel confidence", type int8; size 0 when there is none
  // A packed depth (lf/io/depth_code.h) instead of the two channels:
  bool packed;         // the segment is "packed_depth"
  bool has_confidence; // "confidence 1"
  int64_t step;        // "step"
  int64_t void_value;  // "void"
  int64_t warp_s[2];   // "warp_s A B"
  int64_t warp_t[2];   // "warp_t A B"
  segHdr code;         // "bgnchannel code", type bytes
};

// A parsed header (reader) or the writer's bookkeeping. Allocated with new, value-
// initialised; owned by the operator that opened the file.
struct slabHdr {
  int64_t hdr_length;                 // header length L: data starts at this file position
  int64_t datasize;                   // "datasize" (reader); data bytes written (writer)
  segHdr slab_seg[LF_MAX_SLABS];      // entry N: the channel of slab N
  segHdr vq_seg[LF_MAX_SLABS];        // entry N: the channel of codebook N
  FILE *file;                         // the open LIF file
  const char *path;                   // the file's name as the caller gave it, for messages
  int64_t file_size;                  // bytes of the file (reader)
  int slab_codebook[LF_MAX_SLABS];    // codebook number slab N names, -1 for none (reader)
  bool failed;                        // a write failed: the file must not replace its target
  LFOutputFile *output;               // writer: the new file that replaces `path` at the end
  LFOutputFile *plain;                // writer, for a packed container: the plain LIF bytes,
                                      // a scratch file never put in place
  depthHdr depth_seg[LF_MAX_SLABS];   // entry N: the depth of slab N
  const uint8_t *whole[LF_MAX_SLABS]; // reader: the memory slab N was read whole into by the
                                      // setup, for the pass to take as its chain memory
  int container;                      // writer: LFContainer the finished file is packed in
  int zstd_level;                     // writer: its Zstandard level
  bool pack_depth;                    // writer: depth as packed segments (LF_ATTR_DEPTH_ERROR)
  double depth_error;                 // writer: their error bound, ST samples
};
