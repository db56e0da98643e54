// The fetch stage: the engine's source of slices from slabs already in memory.
#pragma once

#include "lf/lf.h"

// Setup: installs lfFetchSlice and the source advance of the running pass. Returns null.
void *lfFetchSetup(LFContext *ctx, LFStage *stage);
// Block callback: copies the slice (or, for a vector-quantised slab outside a
// compression pipeline, the u-v tile of 16-bit indices) at `pos` into out; out_size must
// be its exact size (checked). RGB samples that drawing widened to 4 bytes are handed on
// as 3-byte samples. Returns 1.
int lfFetchSlice(LFContext *ctx, int slab_count, LFPosition *pos, double *attrs, void *in,
                 int in_size, void *out, int out_size, void *user_data);
