// Checks that a parsed slab description is sound and fits its file before anything is
// allocated for it, and the sizes a checked slab takes in memory.
#pragma once

#include <cstdint>

#include "lf/io/lif_header.h"
#include "lf/lf.h"

// Index width in bytes for a codebook of `tiles` codewords: 1, 2 or 4.
int lfIndexWidth(int tiles);
// Checks that slab N's description (scratch record `slab`) is sound and fits the file:
// sample counts, format, channel type and size, codebook tiles and size, channel bounds.
// Reports the first problem naming the file and returns false. On success a slab with
// indices gets bytes_per_sample 2, the width of the 16-bit indices it holds in memory.
bool lfCheckSlab(const slabHdr *hdr, LFSlab *slab);
// Checks that a channel (`what` `n`, as messages name it) lies within the data region of
// the file. Reports the problem naming the file and returns false.
bool lfCheckChannelBounds(const slabHdr *hdr, const segHdr &seg, const char *what, int n);
// Bytes the samples (or 16-bit indices) of a checked slab take in memory.
int64_t lfSlabMemoryBytes(const LFSlab *slab);
// Bytes of the codewords of a checked codebook.
int64_t lfCodebookBytes(const LFVQ *vq);
