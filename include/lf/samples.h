// A slab's samples as a caller holds them: their size in memory, and handing the buffer
// over to a caller that keeps pointers into it.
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
