// The focus-and-aperture draw method: its setup, attributes and block routine.
#include "lf/render/focus_op.h"

#include <cmath>

#include "lf/attrs.h"
#include "lf/focus.h"
#include "lf/render/draw_op.h"
#include "lf/render/focus_kernel.h"
#include "lf/render/raster.h"

namespace {

// The settings of the running focus batch.
struct FocusBatch {
  double focus = 0;
  double radius = 0;
  int shape = LF_APERTURE_DISC;
  lf::LFAperture aperture;
};

FocusBatch g_batch;

} // namespace

bool lfFocusInRange(double distance) {
  return distance == 0 || (distance >= LF_MIN_FOCUS && distance <= LF_MAX_FOCUS);
}

bool lfApertureInRange(double radius) { return radius >= 0 && radius <= LF_MAX_APERTURE; }

void lfReadFocusAttrs(const double *attrs, double *focus, double *aperture, int *shape) {
  if (!attrs)
    return;
  for (const double *a = attrs; !lfIsAttrEnd(*a); a++) {
    const int code = lfAttrInt(*a);
    if (code != LF_FOCUS && code != LF_APERTURE && code != LF_APERTURE_SHAPE && code != LF_INTERP)
      continue;
    if (lfIsAttrEnd(a[1]))
      break;
    const double value = *++a;
    if (code == LF_FOCUS && lfFocusInRange(value))
      *focus = value;
    else if (code == LF_APERTURE && lfApertureInRange(value))
      *aperture = value;
    else if (code == LF_APERTURE_SHAPE &&
             (lfAttrInt(value) == LF_APERTURE_DISC || lfAttrInt(value) == LF_APERTURE_GAUSS))
      *shape = lfAttrInt(value);
  }
}

void *lfDrawFocusSetup(LFContext *ctx, LFStage *stage) {
  if (!lf::setupDrawPass(ctx, stage, lfDrawFocusBlock))
    return nullptr;
  g_batch = FocusBatch{};
  lfReadFocusAttrs(stage->attrs, &g_batch.focus, &g_batch.radius, &g_batch.shape);
  g_batch.aperture = lf::makeAperture(g_batch.radius, g_batch.shape);
  return &g_batch;
}

int lfDrawFocusBlock(LFContext *ctx, int, LFPosition *pos, double *, void *, int, void *, int,
                     void *) {
  if (pos->pos_slab < 0 || pos->pos_slab >= ctx->slab_cnt)
    return 0;
  LFSlab *slab = ctx->slabs[pos->pos_slab];
  if (!lf::slabDrawable(slab))
    return 0;
  static lf::LFFocusSpans kept; // reused from slab to slab and frame to frame
  const lf::LFFocusJob job{lf::focusGeometry(slab, ctx->draw, g_batch.focus), &g_batch.aperture,
                           &kept};
  const lf::LFSpanSink sink{lf::focusSpan, lf::focusDone, &job, 0.0, 0.0};
  lf::renderSlabWith(slab, &sink);
  return 0;
}
