// The create operator and its advance routines.
#include "lf/create.h"
#include "lf/base/checked_size.h"

#include <cstdlib>

#include "lf/attrs.h"
#include "lf/base/alloc.h"
#include "lf/context.h"
#include "lf/context_state.h"
#include "lf/stage.h"

namespace {

// Adapts the caller's block function to the engine's block_cb signature, with the LFGenerator
// arriving as the stage's user_data. A false result is turned into lfFail(1), which matters
// because lfDataflow ignores the return value here and stops on the status alone.
int generateBlock(LFContext *ctx, int, LFPosition *pos, double *, void *, int, void *out,
                  int out_size, void *user_data) {
  LFGenerator *gen = static_cast<LFGenerator *>(user_data);
  const LFSlab *slab = ctx->slabs[pos->pos_slab];
  if (!gen->block(slab, pos, static_cast<uint8_t *>(out), out_size, gen->user)) {
    lfError("create: the generator failed at slab %d, u %d, v %d\n", slab->index, pos->pos_u,
            pos->pos_v);
    lfFail(1);
    return 0;
  }
  return 1;
}

int generateFinish(LFContext *, LFStage *, void *user_data) {
  LFGenerator *gen = static_cast<LFGenerator *>(user_data);
  gen->finish(gen->user);
  return 1;
}

// Steps t fastest and carries into s. It does not wrap s: lfStep clears both before each step, and
// lfAdvanceSampleBlock does its own wrap at ns.
void advanceSample(const LFContext *ctx, LFStage *stage) {
  const LFShared *sh = ctx->slabs[stage->pos.pos_slab]->shared;
  if (++stage->pos.pos_t >= sh->nt) {
    stage->pos.pos_t = 0;
    stage->pos.pos_s++;
  }
}

} // namespace

void lfCreateAttrs(LFContext *ctx, LFStage *stage) {
  int nu = 16, nv = 16, ns = 256, nt = 256, bps = 3;
  if (const double *a = stage->attrs) {
    while (!lfIsAttrEnd(*a)) {
      int code = lfAttrInt(*a++);
      // At the end marker this yields 0 without moving on, so a list cut short after a count code
      // gives a zero count, which the range check below refuses.
      auto value = [&]() { return lfIsAttrEnd(*a) ? 0 : lfAttrInt(*a++); };
      switch (code) {
      case LF_ATTR_SAMPLES_UV:
        nu = value();
        nv = value();
        break;
      case LF_ATTR_SAMPLES_ST:
        ns = value();
        nt = value();
        break;
      case LF_ATTR_FORMAT: {
        int f = value();
        if (f == LF_CREATE_RGB)
          bps = 3;
        else if (f == LF_CREATE_RGBA)
          bps = 4;
        break;
      }
      default: break;
      }
    }
  }
  // The defaults give 16 x 16 x 256 x 256 x 3 = 50331648 bytes. Each count is also tested by
  // itself, since two negative counts would multiply to a positive size.
  const int64_t slab_bytes = lfSaturatedProduct({nu, nv, ns, nt, bps});
  if (nu < 1 || nv < 1 || ns < 1 || nt < 1 || slab_bytes > LF_CREATE_MAX_SLAB_BYTES) {
    lfError("create: cannot make slabs of %d x %d x %d x %d samples of %d bytes\n", nu, nv, ns, nt,
            bps);
    lfFail(1);
    return;
  }
  // Tested after validation, so bad attributes fail the batch even with no active slab.
  if (ctx->slab_cnt == 0)
    return;

  // The old descriptions and codebooks go; the old samples no longer fit them.
  lfDropSlabData(ctx, ctx->slabs, ctx->slab_cnt);

  // One record serves all the active slabs; lfStep compares these pointers to decide whether
  // buffers need resizing.
  LFShared *shared = lfNewRecord<LFShared>("Api");
  shared->nu = nu;
  shared->nv = nv;
  shared->ns = ns;
  shared->nt = nt;
  shared->bytes_per_sample = bps;
  for (int i = 0; i < ctx->slab_cnt; i++)
    ctx->slabs[i]->shared = shared;
  ctx->flags |= LF_DF_UNIFORM;
}

void *lfCreateSetup(LFContext *ctx, LFStage *stage) {
  // The mode table sets LF_DF_PARSE only on a group's first pass, so a later encoding pass
  // generates again under the same description.
  if (ctx->flags & LF_DF_PARSE) {
    lfCreateAttrs(ctx, stage);
    if (lfState(ctx).status)
      return nullptr;
  }
  LFGenerator *gen = static_cast<LFGenerator *>(stage->arg);
  const bool blocks = lfBlocksPass(ctx);
  if (stage->method != LF_METHOD_CREATE_SAMPLE && stage->method != LF_METHOD_CREATE_SLICE)
    return nullptr;
  stage->block_cb = gen && gen->block ? generateBlock : nullptr;
  stage->finish_cb = gen && gen->finish ? generateFinish : nullptr;
  // A slice pass needs no advance, because lfSizeBuffers gives it one repeat per step and lfStep
  // sets the position.
  if (stage->method == LF_METHOD_CREATE_SAMPLE)
    stage->advance_cb = blocks ? lfAdvanceSampleBlock : lfAdvanceSample;
  else
    stage->advance_cb = blocks ? lfAdvanceBlock : lfAdvanceNone;
  return gen;
}

int lfAdvanceSample(LFContext *ctx, int, LFStage *stage) {
  advanceSample(ctx, stage);
  stage->out += stage->out_size;
  return 0;
}

int lfAdvanceSampleBlock(LFContext *ctx, int, LFStage *stage) {
  advanceSample(ctx, stage);
  const LFSlab *slab = ctx->slabs[stage->pos.pos_slab];
  if (stage->pos.pos_s >= slab->shared->ns) {
    stage->pos.pos_s = 0;
    const int vbits = lfSlabTileBits(slab, 1);
    // Within a block the order is t, s, v, then u. With vbits 2 and pos_v0 4, v runs 4, 5, 6, 7;
    // then 8 & 3 is 0, so v returns to 4 and u moves on.
    if ((++stage->pos.pos_v & ((1 << vbits) - 1)) == 0) {
      stage->pos.pos_v = stage->pos.pos_v0;
      stage->pos.pos_u++;
    }
  }
  stage->out += stage->out_size;
  return 0;
}
