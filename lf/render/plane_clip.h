// Clipping of clip-space polygons against planes: a slab plane's quadrilateral cut to
// the part of space the slab intersection keeps (the half-space in front of or behind
// the eye, and the side planes of the view or its guard band).
//
// Clip vertices are held in LFVertex records: only ox, oy, oz, ow and coord are used.
#pragma once

#include "lf/lf.h"

// Vertices of a clipped quadrilateral: a quad clipped by five planes has at most 9.
constexpr int LF_CLIP_VERTICES = 10;

// A clipping plane (a, b, c, d): a clip-space point is inside when
// a ox + b oy + c oz + d ow >= 0.
using LFPlane = double[4];

// The plane lists: the ST plane, the UV plane in front of the eye, the UV plane behind it.
extern const double lf_st_planes[5][4];
extern const double lf_front_planes[5][4];
extern const double lf_back_planes[5][4];

using LFInsideFn = int (*)(const LFVertex *vertex, const double *plane);
using LFCopyFn = void (*)(const LFVertex *from, LFVertex *to);
using LFIntersectFn = void (*)(const LFVertex *outside, const LFVertex *inside, const double *plane,
                               LFVertex *result);

namespace lf {

// Clips the clip-space quadrilateral `quad` (its ox .. ow and coord) against the five
// planes in order into `out` (room for LF_CLIP_VERTICES). Returns the vertex count.
int clipQuad(const LFVertex *quad, const double planes[5][4], LFVertex *out);

// Clips the convex polygon in[0 .. n-1] against one plane into `out` (room for n + 1
// vertices). Returns the vertex count: 0, n, or 2 plus the inside vertices.
int clipConvex(const LFVertex *const *in, int n, const double *plane, LFInsideFn inside,
               LFCopyFn copy, LFIntersectFn intersect, LFVertex *out);

// 1 when the vertex is inside the plane (a result that is not a number is outside).
int planeInside(const LFVertex *vertex, const double *plane);
// Copies ox, oy, oz, ow and coord.
void copyClipVertex(const LFVertex *from, LFVertex *to);
// The point where the segment from an outside to an inside vertex meets the plane; on
// the front plane z + w = 0 the point is put exactly on it.
void planeIntersect(const LFVertex *outside, const LFVertex *inside, const double *plane,
                    LFVertex *result);

} // namespace lf
