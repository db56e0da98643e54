// The fetch stage: copies the slices (or index tiles) of slabs already in memory into
// a pass, for the write and compress operators.
#include "lf/fetch.h"

#include <cstring>

#include "lf/base/assert.h"
#include "lf/stage.h"

void *lfFetchSetup(LFContext *ctx, LFStage *stage) {
  stage->block_cb = lfFetchSlice;
  stage->finish_cb = lfFinishNone;
  stage->advance_cb = lfSourceAdvance(ctx);
  return nullptr;
}

int lfFetchSlice(LFContext *ctx, int, LFPosition *pos, double *, void *, int, void *out,
                 int out_size, void *) {
  const LFSlab *slab = ctx->slabs[pos->pos_slab];
  const LFShared *sh = slab->shared;
  int64_t offset;
  if (lfUnitsAreIndices(ctx, slab)) {
    const int tile_size = lfIndexTileBytes(slab);
    LF_ASSERT(out_size == tile_size, "Dataflow");
    const int ub = lfSlabTileBits(slab, 0), vb = lfSlabTileBits(slab, 1);
    const int64_t tile = int64_t(pos->pos_u >> ub) * (sh->nv >> vb) + (pos->pos_v >> vb);
    offset = tile * tile_size;
  } else {
    const int slice_size = sh->bytes_per_sample * sh->ns * sh->nt;
    const int output_size = out_size;
    LF_ASSERT(output_size == slice_size, "Dataflow");
    const int64_t slice = int64_t(pos->pos_u) * sh->nv + pos->pos_v;
    if (sh->bytes_per_sample == 3 && slab->sample_size == 4) {
      // Drawn RGB samples are held widened to 4 bytes, the fill byte first: the pass
      // gets them as stored.
      const uint8_t *in = slab->samples + slice * 4 * sh->ns * sh->nt;
      uint8_t *o = static_cast<uint8_t *>(out);
      for (int i = 0; i < sh->ns * sh->nt; i++)
        std::memcpy(o + 3 * i, in + 4 * i + 1, 3);
      return 1;
    }
    offset = int64_t(slice_size) * slice;
  }
  std::memcpy(out, slab->samples + offset, static_cast<size_t>(out_size));
  return 1;
}
