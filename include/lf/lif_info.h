// What a LIF file's header declares, without loading its data: the file's sizes, every
// slab the file holds (with its depth) and every codebook it declares, as the header
// states them.
//
//     LFLIFInfo info;
//     if (lfDescribeLIF("field.lif", &info) == 0)
//       for (int i = 0; i < info.slab_count; i++)
//         std::printf("slab %d: %s\n", info.slabs[i].number, info.slabs[i].storage);
//
// Nothing here is checked beyond what parsing the header needs: a described file may
// still fail to load (lf/load.h says why when it does).
#pragma once

#include <cstdint>

#include "lf/lf.h"

// One channel of the data region.
struct LFLIFChannelInfo {
  const char *type; // "int8", "int8x3", "int8x4", "int16", "int32" or "unknown"
  int64_t offset;   // bytes from the end of the header
  int64_t size;     // bytes
};

// A slab's depth (lf/depth.h) as its depth segment declares it.
struct LFLIFDepthInfo {
  bool present;                // the file has a depth segment for the slab (and it was read:
                               // lfSetDepthReading(0) skips them)
  int samples[4];              // nu, nv, ns, nt as declared
  double scale, offset;        // disparity = offset + scale * value
  LFLIFChannelInfo disparity;  // 16-bit values
  LFLIFChannelInfo confidence; // 8-bit values; size 0 when there is none
  bool packed;                 // a packed depth ("packed_depth"): the two channels are empty,
  LFLIFChannelInfo code;       // its code holds them (type "bytes")
};

// A slab the file holds (one whose channel has a non-zero size).
struct LFLIFSlabInfo {
  int number;               // 0..29
  const char *storage;      // "rgb", "rgba", "vq" (format index), or "none"
  int codebook;             // the codebook its "compression vq" names, -1 for none
  int samples[4];           // nu, nv, ns, nt as declared
  LFVertex uv_quad[4];      // corners of the UV plane (position and plane coordinates)
  LFVertex st_quad[4];      // corners of the ST plane
  LFLIFChannelInfo channel; // its samples or codeword indices
  LFLIFDepthInfo depth;     // its depth segment, if any
};

// A codebook the file declares.
struct LFLIFCodebookInfo {
  int number;               // 0..29
  int tiles;                // codewords
  int tile_size[4];         // samples along u, v, s, t (0 for a size no power of two matches)
  const char *format;       // "rgb", "rgba", "index" or "none"
  LFLIFChannelInfo channel; // its codewords
};

struct LFLIFInfo {
  bool gzip;             // the file is gzip-compressed; sizes below are of its contents
  int container;         // LFContainer (lf/container.h) of the file: plain, gzip or zstd
  int64_t file_size;     // bytes of the LIF data; compressed: the header and the data its
                         // layout declares (to the end of the farthest channel), unchecked
  int64_t header_length; // bytes of the header, its closing NUL included
  int64_t datasize;      // the header's "datasize"
  int slab_count;        // entries of slabs, in ascending number
  LFLIFSlabInfo slabs[LF_MAX_SLABS];
  int codebook_count; // entries of codebooks, in ascending number
  LFLIFCodebookInfo codebooks[LF_MAX_SLABS];
};

// Parses the header of the LIF file at `path`, plain or compressed, into *info.
// Returns 0, or 1 after the problem and "Cannot read <path>" have been reported (then
// lfFailureReason() holds the first report, and *info is zero-filled but for `gzip` and
// `container`).
// The strings in *info are constants of the library.
int lfDescribeLIF(const char *path, LFLIFInfo *info);
