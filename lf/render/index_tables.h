// Index tables and sample widening: the per-axis tables through which the kernels find a
// sample without multiplications, and the conversion of samples or codewords to 4 bytes.
//
// Tables of a description (one zero-filled block owned by hi[0]), in this order:
// hi u, hi v, hi s, hi t, lo u, lo v, lo s, lo t, each with n + 1 entries for an axis of
// n samples, the last a copy of the one before it.
//   raw slab: hi + lo of all four axes is the sample's position in `samples`, stored in
//             tiles of 2^tile[a] samples (LF_TILE; all 0 is the plain order)
//   VQ slab:  the hi entries add up to the tile's element in the index array, the lo
//             entries to the sample's position inside its codeword
#pragma once

#include "lf/lf.h"

// (Re)builds the eight tables of `shared`, releasing earlier ones. Returns false after
// a fatal report on standard error and failure status 1 when the tile sizes do not
// divide the sample counts ("lfMakeIndices: nu = ..."), the positions would not fit an
// int, or the tables cannot be allocated ("lfMakeIndices: can't allocate storage").
bool lfMakeIndices(LFShared *shared);

// How lfMakeIndices lays out one axis: entry i of the coarse table is
// (i >> shift) * step, of the fine table (i & mask) << fine_shift. The resampling kernels
// that compute positions instead of looking them up use the same numbers.
struct LFAxisLayout {
  int shift;      // log2 of the tile size along the axis
  int mask;       // tile size - 1
  int step;       // coarse entry per tile: samples (raw) or tile numbers (VQ)
  int fine_shift; // sum of the tile logarithms of the axes after this one
};

// The layout of the u, v, s, t tables of `shared`. Returns false when lfMakeIndices would
// refuse the description: a count below 1, a tile size that does not divide its count,
// or more samples than an int holds.
bool lfIndexLayout(const LFShared *shared, LFAxisLayout axes[4]);

// True when the tables of `shared` exist and match its current counts and tiles (a
// description whose samples were quantised, or restored to raw, after its tables were
// built no longer matches). Cost: one pass over the tables, no allocation.
bool lfIndicesCurrent(const LFShared *shared);

namespace lf {

// Converts a raw slab's samples, or a VQ slab's codebook, to `width` bytes per sample:
// each sample's old bytes with width - old bytes of `fill` before them (fill_first) or
// after them. Nothing happens when the width is already `width`. Returns the new (or
// unchanged) array, or null after reporting when there is nothing to convert, the old
// width is not between 1 and width, or the array cannot be allocated.
uint8_t *widenSamples(LFSlab *slab, int fill, int width, int fill_first);

} // namespace lf
