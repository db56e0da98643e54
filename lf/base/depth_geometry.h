// Where the rays of a slab go through a surface point: the slab's planes as maps, its
// disparity unit and, for parallel planes, the affine shift of a point's ST position from
// one UV sample to another (lf/depth.h defines the disparity).
#pragma once

#include "lf/base/plane_map.h"
#include "lf/lf.h"

namespace lf {

struct LFDepthGeometry {
  bool valid = false;    // both planes have maps and the UV cells land on the ST plane
  bool parallel = false; // the planes are parallel: the shift below is exact
  double kappa = 0;      // lfDisparityUnit
  // A point of disparity D seen at ST position (s, t) from UV position (u, v) is seen at
  // (s, t) + D m (u' - u, v' - v) from (u', v'), all in sample units; m is the ST samples
  // a UV step moves a point at infinity, divided by kappa (the identity on square slabs).
  double m[4] = {1, 0, 0, 1}; // row-major: s from (du, dv), then t
  LFPlaneMap uv, st;
  int n[4] = {0, 0, 0, 0}; // nu, nv, ns, nt
};

// The geometry of a slab with a description (invalid otherwise).
LFDepthGeometry depthGeometry(const LFSlab *slab);

// The point of UV sample position (u, v) and of ST sample position (s, t), in space.
void uvPoint(const LFDepthGeometry &g, double u, double v, double X[3]);
void stPoint(const LFDepthGeometry &g, double s, double t, double X[3]);
// The ST sample position (s, t) where the ray from UV position (u, v) through X meets the
// ST plane; false when it does not (parallel to the plane, or X on the UV point).
bool stThrough(const LFDepthGeometry &g, double u, double v, const double X[3], double *s,
               double *t);

} // namespace lf
