// The binary channels behind a LIF header: slab blocks (one u-v slice of a raw slab,
// one u-v tile of codeword indices of a vector-quantised slab) and codebooks.
//
// Channel layouts, from file position hdr_length + offset:
//   raw slab  nu x nv slices in (u, v) order, each ns x nt samples (t fastest) of 3 or 4
//             bytes (the channel type int8x3 or int8x4)
//   indices   one run per u-v tile, tiles in (u / TU, v / TV) order; within a run one
//             index per s-t tile (s-tile major); W = lfIndexWidth(tiles) bytes each,
//             least significant byte first
//   codebook  tiles codewords of TU x TV x TS x TT samples of elem_bytes bytes
// In memory, indices are always 16-bit unsigned integers in host order.
#pragma once

#include <cstdint>
#include <cstdio>

#include "lf/io/lif_header.h"

namespace lf {

// Reads `count` little-endian integers of file_width bytes at absolute `position` into
// dest, each stored as an integer of mem_width bytes (1, 2, 4 or 8; narrower widths keep
// the low bytes). dest holds count * mem_width bytes. Returns 0, or -1 when the width is
// refused (reported) or the file ends or fails before count integers (not reported).
int ReadRawBlock(FILE *file, int64_t position, void *dest, int64_t count, int file_width,
                 int mem_width);
// Writes `count` integers of mem_width bytes (1, 2, 4 or 8; 1-byte values are signed,
// others unsigned) from src as file_width little-endian bytes each at `position`.
// Returns 0, or -1 when the width is refused (reported) or writing fails.
int WriteRawBlock(FILE *file, int64_t position, const void *src, int64_t count, int mem_width,
                  int file_width);

} // namespace lf

// Reads the samples of u in u_lo..u_hi and v in v_lo..v_hi of slab `number` (a slab
// checked by lfCheckSlab) into dest: consecutive raw slices from (u_lo, v_lo), or the
// 16-bit indices of whole u-v tiles. Every index is checked against the codebook's
// tiles. dest holds (u_hi-u_lo+1)(v_hi-v_lo+1) ns nt B bytes (raw) or twice the number
// of s-t tiles in the block (indices). `kind` LF_FORMAT_CODEBOOK is refused; `type` is
// not used. Returns 1 when read, 0 when refused or the file fails (reported).
int lfReadBlock(void *dest, int number, LFSlab *slab, slabHdr *hdr, FILE *file, int u_lo, int u_hi,
                int v_lo, int v_hi, int kind, int type);
// Writes the block at src (same layout as lfReadBlock's dest) of slab `number`. The
// first call for a slab places its channel at hdr->datasize with `format` and `type`.
// Returns 1 when written, 0 when refused or writing fails (reported; hdr->failed set
// on write failures).
int lfWriteBlock(const void *src, int number, LFSlab *slab, slabHdr *hdr, FILE *file, int u_lo,
                 int u_hi, int v_lo, int v_hi, int format, int type);

// Reports a codeword index of slab `number` (in the u-v tile at u, v) that is not below
// vq's codewords or wider than 16 bits, naming the file.
void lfReportBadIndex(const slabHdr *hdr, int number, const LFVQ *vq, uint32_t index, int u, int v);

// True when one of the n 16-bit values at p is above `limit` (sixteen at a time).
bool lfIndicesAbove(const uint16_t *p, int64_t n, uint16_t limit);

// Reads the whole index channel of a checked slab with indices and checks that every
// index is below its codebook's tiles and fits 16 bits. Returns false after reporting
// the first bad index (or a read failure).
bool lfCheckIndices(slabHdr *hdr, const LFSlab *slab);

// Reads codebook vq->number (checked by lfCheckSlab) into a new vq->codebook of
// lfCodebookBytes(vq) bytes. `shared` is not used. Returns 1, or 0 when memory runs
// out or the file fails (reported; codebook stays null).
int lfReadCodebook(LFVQ *vq, LFShared *shared, slabHdr *hdr, FILE *file);
// Writes the codewords of slab's vq record (`data` is its codebook) as codebook `number`,
// once per codebook: a codebook already written is skipped. kind must be
// LF_FORMAT_CODEBOOK. Returns 1 when written or skipped, 0 when refused (reported).
int lfWriteCodebook(const void *data, int number, LFSlab *slab, slabHdr *hdr, FILE *file, int kind,
                    int type);
