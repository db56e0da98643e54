// A slab's samples as a caller holds them: their size in memory, handing the buffer over
// to a caller that keeps pointers into it, reading them as colours whatever their storage,
// and comparing two slabs.
//
// The library replaces a slab's buffer behind its callers' backs in two places: drawing
// widens raw samples to 4 bytes each (the fill byte first; sample_size becomes 4) and
// releases the old buffer, and compressing narrows widened RGB samples back to 3 bytes,
// again into a new buffer. A caller that shows the samples without copying them (an
// array view of a binding) takes the buffer over with lfTakeSamples before such a batch.
#pragma once

#include <cstdint>

#include "lf/lf.h"

// Bytes of slab->samples as held now: for a raw slab nu * nv * ns * nt samples of
// sample_size bytes (bytes_per_sample while sample_size is 0); for a vector-quantised
// slab its 16-bit index array, one index per tile. 0 when the slab holds no samples or
// has no description.
int64_t lfSlabSampleBytes(const LFSlab *slab);

// Hands the buffer slab->samples points to over to the caller and gives the slab a
// copy of it (lfSlabSampleBytes bytes), so the caller's pointers into the old buffer
// stay valid whatever the library later does to the slab. The caller releases the
// returned buffer with std::free. Returns null, changing nothing, when the slab holds no
// samples, or after reporting when the copy cannot be allocated.
uint8_t *lfTakeSamples(LFSlab *slab);

// Colour bytes of one sample as the slab's file stores them: 3 or 4 (for a
// vector-quantised slab, those of its codewords, also after drawing widened them); 0 for
// a slab without a description.
int lfSlabColourBytes(const LFSlab *slab);

// Decodes slice (u, v) of a slab into `out`: ns x nt samples of lfSlabColourBytes bytes,
// t fastest, as a raw file would hold them (widened samples narrowed back; a
// vector-quantised slab through its codebook, a codeword number beyond the codebook
// giving zeros). Returns false, writing nothing, when the slab holds no samples, (u, v)
// lies outside it, or a vector-quantised slab has no codewords.
bool lfDecodeSlice(const LFSlab *slab, int u, int v, uint8_t *out);

// How two slabs of one shape differ, colour byte by colour byte.
struct LFSlabDifference {
  int64_t bytes = 0;        // colour bytes compared
  double squared_error = 0; // sum of their squared differences
  int max_error = 0;        // largest difference of one byte, 0..255
};

// Compares every sample of two slabs (each raw or vector-quantised) into *out. Returns
// false, leaving *out as it was, when either cannot be decoded (lfDecodeSlice) or they
// differ in sample counts or colour bytes.
bool lfCompareSlabs(const LFSlab *a, const LFSlab *b, LFSlabDifference *out);
