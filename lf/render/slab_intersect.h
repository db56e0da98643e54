// Slab intersection: the image regions whose rays cross both planes of a slab, as up
// to two convex polygons in normalised device coordinates with, at every vertex, the
// depth, 1/w and the w-divided plane coordinates of both planes.
#pragma once

#include "lf/lf.h"
#include "lf/render/plane_clip.h"
#include "lf/render/polygon_intersect.h"

// One vertex of a visible polygon.
struct LFPolyVertex {
  double x, y;     // normalised device position (pixel position after preparePolygon)
  double z_uv;     // depth oz/ow of the UV plane's point on this vertex's ray
  double w_uv;     // 1/ow of that point
  double z_st;     // depth of the ST plane's point
  double w_st;     // 1/ow of the ST point
  double u_w, v_w; // UV plane coordinates times w_uv (sample units after preparePolygon)
  double s_w, t_w; // ST plane coordinates times w_st
};

// Vertices of one visible polygon (two clipped quads meet in at most 18).
constexpr int LF_POLY_VERTICES = 18;

// Degeneracy threshold on |ow|: the single-precision 1e-6 as a double.
constexpr double LF_W_EPSILON = static_cast<double>(1e-6f);

// Finds the visible polygons of a slab. Writes the clip-space positions of all eight
// corners (ox .. ow), fills `out` (room for 2 * LF_POLY_VERTICES vertices: the first
// polygon, then the second) and `counts` (vertex counts of the two polygons; the caller
// zeroes them). Returns nonzero when something is visible; 0 when nothing is, or after
// reporting "lfSlabIntersecting: two slab quads intersecting".
// An eye on a plane of the slab, or nearer to it than the projection's near distance
// (perspective projections), sees the whole visible region of the other plane with the
// constant coordinates of the eye's foot point on this one when that point lies inside
// this plane's quad (edges included), and nothing otherwise; the ST plane is tried first.
int lfSlabIntersecting(LFVertex *uv_quad, LFVertex *st_quad, const double *model_view,
                       const double *projection, LFPolyVertex *out, int *counts);

namespace lf {

// T = projection x model_view (row-major, column vectors).
void combineMatrices(const double *projection, const double *model_view, double *T);

// The vertices of a visible polygon at n 2-D points, interpolated from the UV polygon A
// and the ST polygon B (n_a, n_b >= 3 vertices). A and B are not changed.
void fillPolygonVertices(const LFVertex *A, int n_a, const LFVertex *B, int n_b,
                         const LFPoint2 *points, int n, LFPolyVertex *out);

// For a viewer lying on the plane `quad`: puts the first three corners of the quad in
// eye coordinates into poly[0 .. 2] and gives every vertex of poly (n of them) the plane
// coordinates of the point where the eye is.
void eyePlaneCoords(const double *model_view, const LFVertex *quad, LFVertex *poly, int n);

} // namespace lf
