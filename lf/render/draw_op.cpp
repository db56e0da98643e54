// The draw operator of the dataflow engine.
#include "lf/render/draw_op.h"

#include "lf/attrs.h"
#include "lf/codewords.h"
#include "lf/context.h"
#include "lf/context_state.h"
#include "lf/filter.h"
#include "lf/stage.h"

#include "lf/base/simd.h"
#include "lf/base/thread_pool.h"
#include "lf/render/draw_state.h"
#include "lf/render/index_tables.h"
#include "lf/render/raster.h"
#include "lf/render/row_bands.h"
#include "lf/render/slab_intersect.h"
#include <vector>

namespace lf {

namespace {

// True when the kernels can draw the slab: index tables, samples, and for a VQ slab a
// plain codebook of 4-byte codewords.
bool drawable(const LFSlab *slab) {
  const LFShared *sh = slab->shared;
  if (!sh || !slab->samples || !sh->hi[0] || (sh->prep_flags & LF_PREP_DRAW) == 0)
    return false;
  if (!sh->vq)
    return slab->sample_size == 4;
  const LFVQ *vq = sh->vq;
  return vq->type == 0 && vq->codebook && vq->tiles > 0 && vq->elem_bytes == 4;
}

// One slab's prepared polygons, drawn part by part.
struct SlabJob {
  const LFSlab *slab;
  const LFPolyVertex *vertices;
  const int *counts;
  const LFSpanSink *sink; // null: the draw state's filter
  LFSpanCoord *spans[LF_MAX_RENDER_THREADS];
};

void drawPart(int part, int parts, void *user) {
  const SlabJob &job = *static_cast<const SlabJob *>(user);
  const LFPolyVertex *poly = job.vertices;
  for (int p = 0; p < 2 && job.counts[p] > 0; p++) {
    const int n = job.counts[p];
    for (int j = 2; j < n; j++) {
      if (job.sink)
        rasterTriangleSink(job.slab, &poly[0], &poly[j - 1], &poly[j], part, parts, job.spans[part],
                           *job.sink);
      else
        rasterTrianglePart(job.slab, &poly[0], &poly[j - 1], &poly[j], part, parts,
                           job.spans[part]);
    }
    poly += n;
  }
  if (job.sink && job.sink->done)
    job.sink->done(job.slab, part, job.sink->user);
}

// Span buffers of parts 1 and up (part 0 uses the draw state's), kept with the context;
// they only grow, so an unchanged viewport allocates nothing.
struct PartSpans : LFOpState {
  std::vector<std::vector<LFSpanCoord>> spans;
};

} // namespace

bool prepareSlab(LFSlab *slab) {
  LFShared *sh = slab->shared;
  if (!sh)
    return true;
  // A description prepared earlier whose layout has changed since (compressed in
  // memory, or restored to raw) is prepared again: its tables would address outside
  // the new samples.
  if ((sh->prep_flags & LF_PREP_DRAW) && !lfIndicesCurrent(sh))
    sh->prep_flags &= ~LF_PREP_DRAW;
  if ((sh->prep_flags & LF_PREP_DRAW) == 0) {
    lfPrepareCodebook(sh->vq);
    if (!lfMakeIndices(sh))
      return false;
    for (int &f : sh->frac)
      f = LF_FRAC_BITS;
    // Marked once the tables exist, so a failed preparation is tried again.
    sh->prep_flags |= LF_PREP_DRAW;
  }
  // Raw slabs that share a description each hold their own samples: each is widened.
  // For a VQ slab this widens the codebook once.
  return !slab->samples || widenSamples(slab, 255, 4, 1);
}

bool slabDrawable(const LFSlab *slab) { return drawable(slab); }

bool prepareDraw(LFStage *stage, LFContext *ctx) {
  lfReadDrawAttrs(stage->attrs, &ctx->draw.interp);
  for (int i = 0; i < ctx->slab_cnt; i++)
    if (!prepareSlab(ctx->slabs[i]))
      return false;
  return true;
}

int renderSlab(LFSlab *slab) { return renderSlabWith(slab, nullptr); }

int renderSlabWith(LFSlab *slab, const LFSpanSink *sink) {
  if (!drawable(slab))
    return 0;
  LFDrawState &d = ops->draw;
  LFPolyVertex vertices[2 * LF_POLY_VERTICES];
  int counts[2] = {0, 0};
  if (!lfSlabIntersecting(slab->uv_quad, slab->st_quad, d.model_view, d.projection, vertices,
                          counts))
    return 0;
  LFPolyVertex *poly = vertices;
  for (int p = 0; p < 2 && counts[p] > 0; p++) {
    preparePolygon(slab, poly, counts[p], &d);
    poly += counts[p];
  }

  // Frames of a few bands are not worth waking the pool for.
  int parts = lfRenderThreads();
  const int bands = (d.view_height + LF_ROW_BAND - 1) / LF_ROW_BAND;
  if (parts > bands)
    parts = bands;
  SlabJob job{slab, vertices, counts, sink, {}};
  job.spans[0] = reinterpret_cast<LFSpanCoord *>(d.span_buffer);
  if (parts > 1) {
    std::vector<std::vector<LFSpanCoord>> &part_spans = lfOpState<PartSpans>(ops).spans;
    if (int(part_spans.size()) < parts - 1)
      part_spans.resize(size_t(parts - 1));
    for (int i = 1; i < parts; i++) {
      std::vector<LFSpanCoord> &buffer = part_spans[size_t(i - 1)];
      if (buffer.size() < size_t(d.view_width))
        buffer.resize(size_t(d.view_width));
      job.spans[i] = buffer.data();
    }
  }
  lfRunParts(parts, drawPart, &job);
  lfCancelPoint(); // rows left undrawn when cancelled
  return 1;
}

} // namespace lf

void lfReadDrawAttrs(const double *attrs, int *interp) {
  if (!attrs)
    return;
  for (const double *a = attrs; !lfIsAttrEnd(*a); a++) {
    if (lfAttrInt(*a) != LF_INTERP)
      continue;
    // A list that ends where the value should be has nothing more to read.
    if (lfIsAttrEnd(a[1]))
      break;
    if (const int filter = lfFilterOfInterpValue(lfAttrInt(*++a)); filter >= 0)
      *interp = filter;
  }
}

void *lfDrawSetup(LFContext *ctx, LFStage *stage) {
  lf::setupDrawPass(ctx, stage, lfDrawBlock);
  return nullptr;
}

namespace {

// The callbacks of a draw batch on `ctx`: its own (lfRenderView's), else the process's.
LFGraphicsCallbacks *batchGraphics(LFContext *ctx) {
  LFGraphicsCallbacks *own = lfState(ctx).graphics;
  return own ? own : lf_graphics;
}

} // namespace

bool lf::setupDrawPass(LFContext *ctx, LFStage *stage, LFBlockFn block) {
  LFGraphicsCallbacks *graphics = batchGraphics(ctx);
  if (!graphics || !graphics->get_view) {
    lfError("lfDrawSetup: no graphics callbacks to ask for the view\n");
    lfFail(1);
    return false;
  }
  int x = 0, y = 0, width = 0, height = 0;
  graphics->get_view(ctx->draw.model_view, ctx->draw.projection, &x, &y, &width, &height);
  if (ctx->draw.pixel_size != 4 || !lf::setupFrame(x, y, width, height)) {
    lfError("lfDrawSetup: cannot set up a frame of %d x %d pixels\n", width, height);
    lfFail(1);
    return false;
  }
  lf::clearFrame();
  // The kernels' instruction-set level is chosen (and a refused LUMAREL_SIMD reported)
  // here, on the caller's thread, not on a drawing thread.
  lf::simdLevel();
  stage->block_cb = block;
  stage->finish_cb = lfDrawFinish;
  stage->advance_cb = lfAdvanceNone;
  return lf::prepareDraw(stage, ctx);
}

int lfDrawBlock(LFContext *ctx, int, LFPosition *pos, double *, void *, int, void *, int, void *) {
  if (pos->pos_slab >= 0 && pos->pos_slab < ctx->slab_cnt)
    lf::renderSlab(ctx->slabs[pos->pos_slab]);
  return 0;
}

int lfDrawFinish(LFContext *ctx, LFStage *, void *) {
  const LFDrawState &d = ctx->draw;
  LFGraphicsCallbacks *graphics = batchGraphics(ctx);
  if (graphics && graphics->present_frame)
    graphics->present_frame(d.view_x, d.view_y, d.view_width, d.view_height, d.reserved0,
                            d.reserved1, d.frame);
  return 0;
}
