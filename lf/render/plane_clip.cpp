// Clipping of clip-space polygons against the planes of the slab intersection.
#include "lf/render/plane_clip.h"

#include "lf/base/assert.h"

// Cuts a quadrilateral in clip space down to the part inside five planes. clipQuad feeds the
// polygon through clipConvex once per plane, each result being the input of the next. clipConvex
// finds the single run of inside vertices, copies it and closes it with two new points from
// planeIntersect. The side planes here bound x and y by 2w, those of the front list by 1.0001w.
const double lf_st_planes[5][4] = {
    {0, 0, 1, 1}, {1, 0, 0, 2}, {-1, 0, 0, 2}, {0, 1, 0, 2}, {0, -1, 0, 2}};
const double lf_front_planes[5][4] = {
    {0, 0, 1, 1}, {1, 0, 0, 1.0001}, {-1, 0, 0, 1.0001}, {0, 1, 0, 1.0001}, {0, -1, 0, 1.0001}};
// Each plane is the negated front plane, so w is negative inside: at w = -1, x may run from
// -1.0001 to 1.0001.
const double lf_back_planes[5][4] = {{0, 0, -1, -1},
                                     {-1, 0, 0, -1.0001},
                                     {1, 0, 0, -1.0001},
                                     {0, -1, 0, -1.0001},
                                     {0, 1, 0, -1.0001}};

namespace lf {

int planeInside(const LFVertex *v, const double *plane) {
  const double d = plane[0] * v->ox + plane[1] * v->oy + plane[2] * v->oz + plane[3] * v->ow;
  return d >= 0 ? 1 : 0;
}

void copyClipVertex(const LFVertex *from, LFVertex *to) {
  to->ox = from->ox;
  to->oy = from->oy;
  to->oz = from->oz;
  to->ow = from->ow;
  to->coord[0] = from->coord[0];
  to->coord[1] = from->coord[1];
}

void planeIntersect(const LFVertex *a, const LFVertex *b, const double *plane, LFVertex *r) {
  const double da = plane[0] * a->ox + plane[1] * a->oy + plane[2] * a->oz + plane[3] * a->ow;
  const double db = plane[0] * b->ox + plane[1] * b->oy + plane[2] * b->oz + plane[3] * b->ow;
  // g is the weight of a. With da = -1 and db = 3 it is 3/4, and 0.75 * -1 + 0.25 * 3 = 0 lies on
  // the plane. Passing the outside vertex first keeps db - da positive for finite distances.
  const double g = db / (db - da);
  r->ox = g * a->ox + (1 - g) * b->ox;
  r->oy = g * a->oy + (1 - g) * b->oy;
  r->oz = g * a->oz + (1 - g) * b->oz;
  r->ow = g * a->ow + (1 - g) * b->ow;
  r->coord[0] = g * a->coord[0] + (1 - g) * b->coord[0];
  r->coord[1] = g * a->coord[1] + (1 - g) * b->coord[1];
  // On the front plane z + w = 0 the new vertex is put exactly on the plane.
  if (plane[2] == 1.0 && plane[3] == 1.0) {
    // A non-negative w is kept and z follows it; a negative or NaN w is replaced from z.
    if (!(r->ow >= 0))
      r->ow = -r->oz;
    else
      r->oz = -r->ow;
  }
}

int clipConvex(const LFVertex *const *in, int n, const double *plane, LFInsideFn inside,
               LFCopyFn copy, LFIntersectFn intersect, LFVertex *out) {
  if (n == 0)
    return 0;
  const int a = inside(in[0], plane);
  // Searches backwards for the last vertex on the other side from in[0]; reaching 0 means that no
  // edge crosses the plane.
  int j = n - 1;
  while (j >= 1 && inside(in[j], plane) == a)
    j--;
  if (j == 0) {
    if (!a)
      return 0;
    for (int i = 0; i < n; i++)
      copy(in[i], &out[i]);
    return n;
  }
  // The run of value a through in[0] is b .. p (cyclic); r precedes b, s follows p.
  const int r = j, b = (j + 1) % n;
  int p = 0;
  while (inside(in[p + 1], plane) == a)
    p++;
  const int s = p + 1;

  int m = 0;
  if (a) {
    intersect(in[s], in[p], plane, &out[m++]);
    intersect(in[r], in[b], plane, &out[m++]);
    // The run may wrap past the end, so the loop stops after copying p. Inside flags 1, 0, 0, 1
    // give b = 3 and p = 0, hence two crossings, then vertices 3 and 0.
    for (int i = b;; i = (i + 1) % n) {
      copy(in[i], &out[m++]);
      if (i == p)
        break;
    }
  } else {
    intersect(in[p], in[s], plane, &out[m++]);
    for (int i = s; i <= r; i++)
      copy(in[i], &out[m++]);
    intersect(in[b], in[r], plane, &out[m++]);
  }
  return m;
}

int clipQuad(const LFVertex *quad, const double planes[5][4], LFVertex *out) {
  // Two buffers alternate because clipConvex reads its input through pointers while writing its
  // output.
  LFVertex buffer[2][LF_CLIP_VERTICES];
  for (int k = 0; k < 4; k++)
    copyClipVertex(&quad[k], &buffer[0][k]);
  int n = 4, cur = 0;
  for (int p = 0; p < 5; p++) {
    const LFVertex *in[LF_CLIP_VERTICES];
    for (int i = 0; i < n; i++)
      in[i] = &buffer[cur][i];
    n = clipConvex(in, n, planes[p], planeInside, copyClipVertex, planeIntersect, buffer[cur ^ 1]);
    cur ^= 1;
    LF_ASSERT(n < LF_CLIP_VERTICES, "Inter");
  }
  for (int i = 0; i < n; i++)
    copyClipVertex(&buffer[cur][i], &out[i]);
  return n;
}

} // namespace lf
