// Polygon set-up and triangle rasterisation: visible polygons to pixel coordinates and
// fixed-point sample units, then scan conversion with perspective-correct plane
// coordinates into spans for the resampling kernels.
//
// Pixel (column c, row r) has its centre at (c, r); it belongs to a triangle when
// y_top < r <= y_bottom and x_left < c <= x_right on that row, so pixels on an edge
// shared by two triangles belong to exactly one of them.
#pragma once

#include "lf/lf.h"
#include "lf/render/draw_state.h"
#include "lf/render/slab_intersect.h"

namespace lf {

// Maps n vertices to pixel coordinates (the draw state's viewport) and scales their
// w-divided plane coordinates to fixed-point sample units: (n - 1) << frac per axis.
void preparePolygon(const LFSlab *slab, LFPolyVertex *vertices, int n, const LFDrawState *draw);

// Draws one triangle of prepared vertices into the frame with the slab's kernel
// (spanVQ for a vector-quantised slab, spanRaw otherwise), using the draw state's span
// buffer. A triangle with collinear or non-finite vertices draws nothing.
void rasterTriangle(const LFSlab *slab, const LFPolyVertex *a, const LFPolyVertex *b,
                    const LFPolyVertex *c);

// As rasterTriangle, drawing only rows row_begin <= r < row_end into `span` (room for
// view_width entries). Edge and plane values are stepped from the triangle's top exactly
// as for the whole triangle, so drawing disjoint row ranges gives the same pixels.
void rasterTriangleRows(const LFSlab *slab, const LFPolyVertex *a, const LFPolyVertex *b,
                        const LFPolyVertex *c, int row_begin, int row_end, LFSpanCoord *span);

// As rasterTriangle, drawing only the rows of part `part` of `parts` (lfOwnsRow) into
// `span` (room for view_width entries), with the same stepping as the whole triangle.
void rasterTrianglePart(const LFSlab *slab, const LFPolyVertex *a, const LFPolyVertex *b,
                        const LFPolyVertex *c, int part, int parts, LFSpanCoord *span);

// The coordinates of a span of `count` pixels into `span`: per pixel u = trunc(u_w / w_uv
// + off_uv) and likewise v, s, t, then every quantity stepped by its x gradient, in
// double precision and in this order. `q` holds w_uv, u_w, v_w, w_st, s_w, t_w at the
// first pixel (it may be left stepped) and `dqdx` their gradients. The rasteriser's
// inner loop; the same result at every instruction-set level.
void fillSpan(LFSpanCoord *span, int count, double *q, const double *dqdx, double off_uv,
              double off_st);

// What draws the spans of a triangle: a kernel with its own data, and the rounding offsets
// added to the u, v and to the s, t coordinates before truncation (0 for an axis that is
// blended, half a sample for a point-sampled one). draw gets the span of one row of part
// `part` (the span buffer is reused for the next); done, when set, runs once for each part
// after the last triangle of the slab, so a sink may keep spans and draw them then.
struct LFSpanSink {
  void (*draw)(const LFSlab *slab, LFSpanCoord *span, int x0, int row, int count, int part,
               const void *user);
  void (*done)(const LFSlab *slab, int part, const void *user);
  const void *user;
  double off_uv, off_st;
};

// As rasterTrianglePart, each span going to `sink` instead of the draw state's filter.
void rasterTriangleSink(const LFSlab *slab, const LFPolyVertex *a, const LFPolyVertex *b,
                        const LFPolyVertex *c, int part, int parts, LFSpanCoord *span,
                        const LFSpanSink &sink);

} // namespace lf

// Truncation toward zero saturated to the int range (NaN gives INT_MIN): the plain
// truncation for every value an int can hold.
int lfTruncate(double v);
