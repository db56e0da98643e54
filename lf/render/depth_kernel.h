// The depth-corrected kernel of the focus-and-aperture draw method (LF_DEPTH_CORRECT and
// LF_DEPTH_VIEW, lf/depth.h): per pixel, the surface seen along the eye ray from the
// slab's depth, and the rays of the UV samples around it reprojected through that point.
//
// Coordinates as the rasteriser writes them into the span: fixed point with LF_FRAC_BITS
// fraction bits, u = 64 i being UV sample i.
#pragma once

#include "lf/base/depth_geometry.h"
#include "lf/depth.h"
#include "lf/lf.h"
#include "lf/render/draw_state.h"
#include "lf/render/focus_kernel.h"

namespace lf {

// What one slab's depth-corrected spans need.
struct LFDepthJob {
  const LFDepth *depth;     // the slab's own (its counts are the slab's)
  LFDepthGeometry geometry; // the slab's planes
  LFFocusGeometry focus;    // the focus of the batch (refocus false: each slab's ST plane)
  const LFAperture *aperture;
  bool view = false;     // draw the disparity in false colour
  double lo = 0, hi = 1; // the disparities of the colour map's ends
};

// The kernel (an LFSpanSink's draw, `job` an LFDepthJob): draws `count` pixels of row `row`
// from column x0. Preconditions as the focus kernel's.
void depthSpan(const LFSlab *slab, LFSpanCoord *span, int x0, int row, int count, int part,
               const void *job);

// The disparity of the surface that the two-plane ray (u, v, s, t) (sample units) meets,
// as the kernel finds it from the depth of the UV samples around (u, v): their depth at
// the ray's ST point, then two fixed-point steps, each reading their depth where the ray
// through the last estimate lands on their views. *confidence gets the confidence there of
// the heaviest of them that sees that surface (of the nearest when none does).
double surfaceDisparity(const LFDepth *depth, const LFDepthGeometry &g, double u, double v,
                        double s, double t, float *confidence);

} // namespace lf
