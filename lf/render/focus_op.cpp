// The focus-and-aperture draw method: its setup, attributes and block routine.
#include "lf/render/focus_op.h"

#include <cmath>

#include "lf/attrs.h"
#include "lf/context_state.h"
#include "lf/depth.h"
#include "lf/focus.h"
#include "lf/render/depth_kernel.h"
#include "lf/render/draw_op.h"
#include "lf/render/focus_kernel.h"
#include "lf/render/raster.h"

namespace {

// The settings of the running focus batch, and the spans an aperture keeps, reused from
// slab to slab and frame to frame: kept with the context, handed to the block routine as
// the stage's user data.
struct FocusBatch : LFOpState {
  double focus = 0;
  double radius = 0;
  int shape = LF_APERTURE_DISC;
  // Rebuilt by lfDrawFocusSetup from radius and shape; the jobs hold a pointer to it, so it must
  // stay unchanged while a slab is drawn.
  lf::LFAperture aperture;
  LFDepthAttrs depth;
  lf::LFFocusSpans kept;
};

} // namespace

// NaN fails every comparison here and is rejected; 0 is let through although it lies outside the
// limits, and means no refocus.
bool lfFocusInRange(double distance) {
  return distance == 0 || (distance >= LF_MIN_FOCUS && distance <= LF_MAX_FOCUS);
}

// Radii between 0 and LF_MIN_APERTURE pass; makeAperture turns them into a pinhole of radius 0.
bool lfApertureInRange(double radius) { return radius >= 0 && radius <= LF_MAX_APERTURE; }

// Writes an output only for a value in range, so the caller sets the defaults first. When a code
// is repeated, its last valid value wins.
void lfReadFocusAttrs(const double *attrs, double *focus, double *aperture, int *shape) {
  if (!attrs)
    return;
  for (const double *a = attrs; !lfIsAttrEnd(*a); a++) {
    const int code = lfAttrInt(*a);
    // A depth value may equal a focus code, so it is stepped over: two entries for LF_DEPTH_RANGE,
    // one for the others, stopping short of the end marker so that the loop still finds it.
    if (code == LF_DEPTH_CORRECT || code == LF_DEPTH_VIEW || code == LF_DEPTH_RANGE) {
      // Their values are not codes.
      for (int k = code == LF_DEPTH_RANGE ? 2 : 1; k > 0 && !lfIsAttrEnd(a[1]); k--)
        a++;
      continue;
    }
    // LF_INTERP passes this test only to have its value consumed below; nothing is stored for it.
    if (code != LF_FOCUS && code != LF_APERTURE && code != LF_APERTURE_SHAPE && code != LF_INTERP)
      continue;
    if (lfIsAttrEnd(a[1]))
      break;
    // Consumed before it is checked, so a rejected value is not read as the next code.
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

void lfReadDepthAttrs(const double *attrs, LFDepthAttrs *out) {
  if (!attrs)
    return;
  for (const double *a = attrs; !lfIsAttrEnd(*a); a++) {
    const int code = lfAttrInt(*a);
    if (code == LF_DEPTH_CORRECT || code == LF_DEPTH_VIEW) {
      if (lfIsAttrEnd(a[1]))
        break;
      const int value = lfAttrInt(*++a);
      if (value == 0 || value == 1)
        (code == LF_DEPTH_CORRECT ? out->correct : out->view) = value == 1;
    } else if (code == LF_DEPTH_RANGE) {
      // The order matters: a[2] may lie beyond the list when a[1] is already the end marker.
      if (lfIsAttrEnd(a[1]) || lfIsAttrEnd(a[2]))
        break;
      const double lo = a[1], hi = a[2];
      // Both bounds are skipped even if rejected: a range of 5, 2 leaves `out` as it was and
      // reading resumes after the 2.
      a += 2;
      if (std::isfinite(lo) && std::isfinite(hi) && lo < hi) {
        out->has_range = true;
        out->lo = lo;
        out->hi = hi;
      }
    } else if (code == LF_FOCUS || code == LF_APERTURE || code == LF_APERTURE_SHAPE ||
               code == LF_INTERP) {
      if (lfIsAttrEnd(a[1]))
        break;
      a++; // their values are not codes
    }
  }
}

void *lfDrawFocusSetup(LFContext *ctx, LFStage *stage) {
  if (!lf::setupDrawPass(ctx, stage, lfDrawFocusBlock))
    return nullptr;
  FocusBatch &batch = lfOpState<FocusBatch>(ctx);
  // The batch state outlives a draw, and the readers leave absent or invalid settings untouched,
  // so without this reset the previous draw's values would persist.
  batch.focus = 0;
  batch.radius = 0;
  batch.shape = LF_APERTURE_DISC;
  batch.depth = LFDepthAttrs{};
  lfReadFocusAttrs(stage->attrs, &batch.focus, &batch.radius, &batch.shape);
  batch.aperture = lf::makeAperture(batch.radius, batch.shape);
  lfReadDepthAttrs(stage->attrs, &batch.depth);
  // A range given in the attributes takes precedence; otherwise lfDepthRange supplies it, with 0
  // to 1 when it reports failure.
  if (batch.depth.view && !batch.depth.has_range &&
      !lfDepthRange(&batch.depth.lo, &batch.depth.hi)) {
    batch.depth.lo = 0;
    batch.depth.hi = 1;
  }
  // Keeps the range from being empty: bounds of 3 and 3 become 3 and 4.
  if (!(batch.depth.hi > batch.depth.lo))
    batch.depth.hi = batch.depth.lo + 1;
  return &batch;
}

int lfDrawFocusBlock(LFContext *ctx, int, LFPosition *pos, double *, void *, int, void *, int,
                     void *user_data) {
  if (pos->pos_slab < 0 || pos->pos_slab >= ctx->slab_cnt || !user_data)
    return 0;
  FocusBatch &batch = *static_cast<FocusBatch *>(user_data);
  LFSlab *slab = ctx->slabs[pos->pos_slab];
  if (!lf::slabDrawable(slab))
    return 0;
  const LFDepthAttrs &da = batch.depth;
  const LFDepth *depth = slab->depth;
  const LFShared *sh = slab->shared;
  // A depth map whose sample counts differ from the slab's on any axis is treated as absent.
  const bool has_depth = depth && depth->nu == sh->nu && depth->nv == sh->nv &&
                         depth->ns == sh->ns && depth->nt == sh->nt;
  if (da.view && !has_depth)
    return 0; // a depth view shows only the slabs that have one
  const lf::LFFocusGeometry focus = lf::focusGeometry(slab, ctx->draw, batch.focus);
  if ((da.correct || da.view) && has_depth) {
    lf::LFDepthJob job;
    job.depth = depth;
    job.geometry = lf::depthGeometry(slab);
    // Without valid depth geometry, control falls through to the focus kernel below.
    if (job.geometry.valid) {
      job.focus = focus;
      job.aperture = &batch.aperture;
      job.view = da.view;
      job.lo = da.lo;
      job.hi = da.hi;
      const lf::LFSpanSink sink{lf::depthSpan, nullptr, &job, 0.0, 0.0};
      lf::renderSlabWith(slab, &sink);
      return 0;
    }
  }
  // With an aperture, focusSpan collects spans in batch.kept and focusDone draws and empties them;
  // a pinhole is drawn at once, leaving focusDone nothing to do.
  const lf::LFFocusJob job{focus, &batch.aperture, &batch.kept};
  const lf::LFSpanSink sink{lf::focusSpan, lf::focusDone, &job, 0.0, 0.0};
  lf::renderSlabWith(slab, &sink);
  return 0;
}
