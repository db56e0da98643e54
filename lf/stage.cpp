// The stage layer's queries and default callbacks.
#include "lf/stage.h"

#include <climits>

#include "lf/base/assert.h"

// Tells the operators what one unit of the running pass is and supplies the stock advance and
// finish callbacks. The context's flags separate block passes from slice passes, and that test
// decides both whether units are indices and which advance function a source stage gets.
int lfSlabTileBits(const LFSlab *slab, int axis) {
  const LFVQ *vq = slab->shared ? slab->shared->vq : nullptr;
  if (!vq)
    return 0;
  const int bits[4] = {vq->ubits, vq->vbits, vq->sbits, vq->tbits};
  return bits[axis];
}

bool lfBlocksPass(const LFContext *ctx) { return ctx->flags & (LF_DF_RANDOM | LF_DF_BLOCKS); }

bool lfUnitsAreIndices(const LFContext *ctx, const LFSlab *slab) {
  return slab->shared && slab->shared->vq && !lfBlocksPass(ctx);
}

int lfIndexTileBytes(const LFSlab *slab) {
  const LFShared *sh = slab->shared;
  // Widened to 64 bits before multiplying. With ns = nt = 32 and two bits each for s and t, 2048
  // >> 4 gives 128 bytes.
  const int64_t bytes =
      (2 * (int64_t(sh->ns) * sh->nt)) >> (lfSlabTileBits(slab, 2) + lfSlabTileBits(slab, 3));
  LF_ASSERT(bytes <= INT_MAX, "Dataflow");
  return static_cast<int>(bytes);
}

int lfAdvanceBlock(LFContext *ctx, int, LFStage *stage) {
  const int vbits = lfSlabTileBits(ctx->slabs[stage->pos.pos_slab], 1);
  stage->pos.pos_v++;
  // With vbits 2 and pos_v0 4, v runs 4 to 7, then 8 wraps to 4 and u moves on. This relies on
  // pos_v0 being a multiple of the tile size.
  if ((stage->pos.pos_v & ((1 << vbits) - 1)) == 0) {
    stage->pos.pos_v = stage->pos.pos_v0;
    stage->pos.pos_u++;
  }
  stage->out += stage->out_size;
  return 0;
}

int lfAdvanceNone(LFContext *, int, LFStage *) { return 0; }

int lfFinishNone(LFContext *, LFStage *, void *) { return 0; }

LFAdvanceFn lfSourceAdvance(const LFContext *ctx) {
  return lfBlocksPass(ctx) ? lfAdvanceBlock : lfAdvanceNone;
}
