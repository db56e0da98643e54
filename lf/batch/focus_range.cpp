// The focus distances of the slab on a view's axis.
#include "lf/focus_range.h"

#include <algorithm>
#include <cmath>

#include "lf/base/plane_map.h"
#include "lf/depth.h"
#include "lf/field.h"
#include "lf/focus.h"

namespace {

// Distance along the unit direction `dir` from `eye` to the plane; NaN when parallel.
double along(const lf::LFPlaneMap &m, const double eye[3], const double dir[3]) {
  const double facing = m.normal[0] * dir[0] + m.normal[1] * dir[1] + m.normal[2] * dir[2];
  if (facing == 0)
    return NAN;
  return (m.offset - (m.normal[0] * eye[0] + m.normal[1] * eye[1] + m.normal[2] * eye[2])) / facing;
}

} // namespace

bool lfFocusRange(const LFView *view, double *nearest, double *farthest, double *st_plane) {
  double dir[3], length = 0;
  for (int k = 0; k < 3; k++) {
    dir[k] = view->center[k] - view->eye[k];
    length += dir[k] * dir[k];
  }
  length = std::sqrt(length);
  if (!(length > 0) || !std::isfinite(length))
    return false;
  for (double &d : dir)
    d /= length;

  const LFSlab *chosen = nullptr;
  double t_uv = 0, t_st = 0;
  for (int pass = 0; pass < 2 && !chosen; pass++)
    for (int n = 0; n < LF_MAX_SLABS && !chosen; n++) {
      const LFSlab *slab = lfSlab(n);
      LFVertex uv[4], st[4];
      if (lfSlabKind(slab) == LF_SLAB_NONE || !lfSlabQuad(slab, LF_UV_PLANE, uv) ||
          !lfSlabQuad(slab, LF_ST_PLANE, st) || !(lfDisparityUnit(slab) > 0))
        continue;
      const lf::LFPlaneMap muv = lf::planeMap(uv), mst = lf::planeMap(st);
      if (!muv.valid || !mst.valid)
        continue;
      const double a = along(muv, view->eye, dir), b = along(mst, view->eye, dir);
      if (!(b > 0) || !std::isfinite(a) || a == b)
        continue;
      double hit[3], coord[2];
      for (int k = 0; k < 3; k++)
        hit[k] = view->eye[k] + b * dir[k];
      lf::coordOf(mst, hit, coord);
      if (pass == 0 && !lf::insideQuad(mst, coord))
        continue;
      chosen = slab, t_uv = a, t_st = b;
    }
  if (!chosen)
    return false;

  const double k = lfDisparityUnit(chosen);
  // k / 4 either way: from 0.8 to 4/3 of the way from the UV plane to the ST plane.
  const double reach = std::min(LF_FOCUS_RANGE_DISPARITY, k / 4);
  double lo = -reach, hi = reach;
  if (const LFDepth *depth = lfSlabDepth(chosen); depth && depth->lo <= depth->hi) {
    lo = std::max(double(depth->lo), -LF_MAX_DISPARITY);
    hi = std::min(double(depth->hi), 0.75 * k); // beyond, the distances run off to infinity
  }
  if (hi - lo < 0.5) { // a flat scene: half a sample either way of it
    const double mid = (lo + hi) / 2;
    lo = mid - 0.25, hi = mid + 0.25;
  }
  // The point at fraction lambda from the UV plane to the ST plane, along the axis.
  auto distance = [&](double disparity) {
    const double lambda = lfFractionOfDisparity(chosen, disparity);
    return t_uv + lambda * (t_st - t_uv);
  };
  const double d_lo = distance(lo), d_hi = distance(hi);
  *nearest = std::clamp(std::min(d_lo, d_hi), LF_MIN_FOCUS, LF_MAX_FOCUS);
  *farthest = std::clamp(std::max(d_lo, d_hi), LF_MIN_FOCUS, LF_MAX_FOCUS);
  *st_plane = t_st;
  return std::isfinite(*nearest) && std::isfinite(*farthest) && *nearest < *farthest;
}
