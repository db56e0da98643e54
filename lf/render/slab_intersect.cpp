// Slab intersection in clip space: both planes are projected and clipped, and their
// images intersected in normalised device coordinates.
#include "lf/render/slab_intersect.h"

#include <cmath>
#include <cstring>

#include "lf/base/assert.h"
#include "lf/base/plane_map.h"

namespace lf {

void combineMatrices(const double *projection, const double *model_view, double *T) {
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      double sum = 0;
      for (int k = 0; k < 4; k++)
        sum += projection[4 * i + k] * model_view[4 * k + j];
      T[4 * i + j] = sum;
    }
}

namespace {

// The interpolation basis of one polygon: three vertices with ow replaced by 1/ow and
// ox, oy, oz and coord multiplied by it, and the reciprocal of their doubled area.
struct Basis {
  LFVertex v[3];
  double inv;
};

LFVertex divided(const LFVertex &in) {
  LFVertex v = in;
  if (v.ow != 1.0) {
    v.ow = 1 / v.ow;
    v.ox *= v.ow;
    v.oy *= v.ow;
    v.oz *= v.ow;
    v.coord[0] *= v.ow;
    v.coord[1] *= v.ow;
  }
  return v;
}

double areaOf(const LFVertex &a0, const LFVertex &a1, const LFVertex &a2) {
  return (a2.oy - a0.oy) * (a1.ox - a0.ox) - (a2.ox - a0.ox) * (a1.oy - a0.oy);
}

// The first three vertices; when they are collinear (a corner on a clipping plane makes
// a vertex twice) the triple of largest area instead, so the polygon still has finite
// plane coordinates.
Basis basisOf(const LFVertex *poly, int n) {
  Basis basis;
  for (int k = 0; k < 3; k++)
    basis.v[k] = divided(poly[k]);
  double area = areaOf(basis.v[0], basis.v[1], basis.v[2]);
  if (area != 0 && std::isfinite(1 / area)) {
    basis.inv = 1 / area;
    return basis;
  }
  LFVertex d[LF_CLIP_VERTICES];
  const int m = n < LF_CLIP_VERTICES ? n : LF_CLIP_VERTICES;
  for (int k = 0; k < m; k++)
    d[k] = divided(poly[k]);
  double best = 0;
  for (int i = 0; i < m; i++)
    for (int j = i + 1; j < m; j++)
      for (int k = j + 1; k < m; k++) {
        const double a = areaOf(d[i], d[j], d[k]);
        if (std::fabs(a) > best && std::isfinite(1 / a)) {
          best = std::fabs(a);
          basis.v[0] = d[i];
          basis.v[1] = d[j];
          basis.v[2] = d[k];
        }
      }
  basis.inv = 1 / areaOf(basis.v[0], basis.v[1], basis.v[2]);
  return basis;
}

// Barycentric weights of point (px, py) in the basis triangle.
void weights(const Basis &b, double px, double py, double *l1, double *l2) {
  const LFVertex &a0 = b.v[0], &a1 = b.v[1], &a2 = b.v[2];
  const double dx = a0.ox - px, dy = a0.oy - py;
  *l1 = ((a2.ox - px) * dy - (a2.oy - py) * dx) * b.inv;
  *l2 = ((a1.oy - py) * dx - (a1.ox - px) * dy) * b.inv;
}

double lerp3(double f0, double f1, double f2, double l1, double l2) {
  return f0 + l1 * (f1 - f0) + l2 * (f2 - f0);
}

} // namespace

void fillPolygonVertices(const LFVertex *A, int n_a, const LFVertex *B, int n_b,
                         const LFPoint2 *points, int n, LFPolyVertex *out) {
  const Basis a = basisOf(A, n_a), b = basisOf(B, n_b);
  const LFVertex &a0 = a.v[0], &a1 = a.v[1], &a2 = a.v[2];
  const LFVertex &b0 = b.v[0], &b1 = b.v[1], &b2 = b.v[2];
  for (int i = 0; i < n; i++) {
    const double px = points[i].x, py = points[i].y;
    LFPolyVertex &o = out[i];
    o.x = px;
    o.y = py;
    double l1, l2;
    weights(a, px, py, &l1, &l2);
    o.w_uv = lerp3(a0.ow, a1.ow, a2.ow, l1, l2);
    o.z_uv = lerp3(a0.oz, a1.oz, a2.oz, l1, l2);
    o.u_w = lerp3(a0.coord[0], a1.coord[0], a2.coord[0], l1, l2);
    o.v_w = lerp3(a0.coord[1], a1.coord[1], a2.coord[1], l1, l2);
    weights(b, px, py, &l1, &l2);
    o.w_st = lerp3(b0.ow, b1.ow, b2.ow, l1, l2);
    o.z_st = lerp3(b0.oz, b1.oz, b2.oz, l1, l2);
    o.s_w = lerp3(b0.coord[0], b1.coord[0], b2.coord[0], l1, l2);
    o.t_w = lerp3(b0.coord[1], b1.coord[1], b2.coord[1], l1, l2);
  }
}

void eyePlaneCoords(const double *model_view, const LFVertex *quad, LFVertex *poly, int n) {
  for (int k = 0; k < 3; k++) {
    const LFVertex &q = quad[k];
    const double *m = model_view;
    poly[k].ox = m[0] * q.x + m[1] * q.y + m[2] * q.z + m[3] * q.w;
    poly[k].oy = m[4] * q.x + m[5] * q.y + m[6] * q.z + m[7] * q.w;
    poly[k].oz = m[8] * q.x + m[9] * q.y + m[10] * q.z + m[11] * q.w;
    poly[k].ow = m[12] * q.x + m[13] * q.y + m[14] * q.z + m[15] * q.w;
  }
  const double e0x = poly[0].ox, e0y = poly[0].oy, e1x = poly[1].ox, e1y = poly[1].oy;
  const double e2x = poly[2].ox, e2y = poly[2].oy;
  const double D = (e2y - e0y) * (e1x - e0x) - (e1y - e0y) * (e2x - e0x);
  const double l1 = (e2x * e0y - e2y * e0x) / D;
  const double l2 = (e0x * e1y - e0y * e1x) / D;
  double c[2];
  for (int i = 0; i < 2; i++)
    c[i] = quad[0].coord[i] + l2 * (quad[2].coord[i] - quad[0].coord[i]) +
           l1 * (quad[1].coord[i] - quad[0].coord[i]);
  for (int k = 0; k < n; k++) {
    poly[k].coord[0] = c[0];
    poly[k].coord[1] = c[1];
  }
}

} // namespace lf

namespace {

void toClip(const double *T, LFVertex &v) {
  v.ox = T[0] * v.x + T[1] * v.y + T[2] * v.z + T[3] * v.w;
  v.oy = T[4] * v.x + T[5] * v.y + T[6] * v.z + T[7] * v.w;
  v.oz = T[8] * v.x + T[9] * v.y + T[10] * v.z + T[11] * v.w;
  v.ow = T[12] * v.x + T[13] * v.y + T[14] * v.z + T[15] * v.w;
}

// The polygon's 2-D points (ox/ow, oy/ow). Returns false when a vertex has |ow| <= eps;
// the points are computed for every vertex all the same.
bool toPoints(const LFVertex *poly, int n, LFPoint2 *points) {
  bool ok = true;
  for (int i = 0; i < n; i++) {
    if (std::fabs(poly[i].ow) <= LF_W_EPSILON)
      ok = false;
    points[i].x = poly[i].ox / poly[i].ow;
    points[i].y = poly[i].oy / poly[i].ow;
  }
  return ok;
}

// Drops vertices equal to the one before them (cyclically). A corner lying exactly on a
// clipping plane comes out of the clipper twice, and a repeated vertex as the first
// triple would read as clockwise and turn the polygon inside out. Returns the new count,
// 0 when fewer than three distinct vertices remain.
int withoutRepeats(LFPoint2 *p, int n) {
  int m = 0;
  for (int i = 0; i < n; i++)
    if (m == 0 || p[i].x != p[m - 1].x || p[i].y != p[m - 1].y)
      p[m++] = p[i];
  while (m > 1 && p[m - 1].x == p[0].x && p[m - 1].y == p[0].y)
    m--;
  return m >= 3 ? m : 0;
}

// True when every vertex has the UV point no farther than the ST point; sets *mixed when
// some are and some are not.
bool allInFront(const LFPolyVertex *v, int n, bool *mixed) {
  int front = 0;
  for (int i = 0; i < n; i++)
    if (v[i].z_uv <= v[i].z_st)
      front++;
  *mixed = front > 0 && front < n;
  return front == n;
}

// Three vertices on which fillPolygonVertices interpolates the plane coordinates `coord`
// unchanged at every point, with w 1 and depth 0.
void constantPolygon(const double coord[2], LFVertex *poly) {
  const double corners[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  for (int k = 0; k < 3; k++) {
    poly[k] = LFVertex{};
    poly[k].ox = corners[k][0];
    poly[k].oy = corners[k][1];
    poly[k].ow = 1;
    poly[k].coord[0] = coord[0];
    poly[k].coord[1] = coord[1];
  }
}

// An eye on a slab plane, or nearer to it than the projection's near distance: every ray
// from the eye meets that plane at the eye's foot point, so the slab shows the other
// plane's visible region with the foot point's coordinates on this one when the foot point
// lies inside this plane's quad, and nothing when it lies outside. (Clipped in clip space,
// that plane lies on or behind the front plane and its image is empty or a sliver.) The ST
// plane is looked at first. Returns -1 when the eye is on neither plane, else the result of
// lfSlabIntersecting.
int eyeOnPlane(LFVertex *uv_quad, LFVertex *st_quad, const double *model_view,
               const double *projection, LFPolyVertex *out, int *counts) {
  double eye[3];
  if (!lf::perspectiveAtEye(projection) || !lf::eyePosition(model_view, eye))
    return -1;
  const double near = lf::nearDistance(projection);
  const lf::LFPlaneMap st_map = lf::planeMap(st_quad), uv_map = lf::planeMap(uv_quad);
  auto on = [&](const lf::LFPlaneMap &m) {
    if (!m.valid)
      return false;
    const double d = lf::distanceTo(m, eye);
    return d == 0 || std::fabs(d) < near;
  };
  const bool on_st = on(st_map);
  if (!on_st && !on(uv_map))
    return -1;
  const lf::LFPlaneMap &m = on_st ? st_map : uv_map;
  const double d = lf::distanceTo(m, eye);
  const double foot[3] = {eye[0] - d * m.normal[0], eye[1] - d * m.normal[1],
                          eye[2] - d * m.normal[2]};
  double coord[2];
  lf::coordOf(m, foot, coord);
  LFVertex constant[3];
  constantPolygon(coord, constant);

  counts[0] = counts[1] = 0;
  LFVertex poly[LF_CLIP_VERTICES];
  LFPoint2 points[LF_CLIP_VERTICES] = {};
  int n = 0;
  if (on_st) {
    // The report of an eye on the ST plane whose clip w vanishes there.
    const int n_st = lf::clipQuad(st_quad, lf_st_planes, poly);
    if (n_st > 0 && !toPoints(poly, n_st, points))
      lfError("lfSlabIntersecting: viewer on the ST plane\n");
    if (!lf::insideQuad(m, coord))
      return 0;
    n = lf::clipQuad(uv_quad, lf_front_planes, poly);
    if (n == 0)
      n = lf::clipQuad(uv_quad, lf_back_planes, poly);
    if (n == 0)
      return 0;
    toPoints(poly, n, points);
    lf::fillPolygonVertices(poly, n, constant, 3, points, n, out);
  } else {
    if (!lf::insideQuad(m, coord))
      return 0;
    n = lf::clipQuad(st_quad, lf_st_planes, poly);
    if (n == 0)
      return 0;
    toPoints(poly, n, points);
    lf::fillPolygonVertices(constant, 3, poly, n, points, n, out);
  }
  counts[0] = n;
  return 1;
}

} // namespace

int lfSlabIntersecting(LFVertex *uv_quad, LFVertex *st_quad, const double *model_view,
                       const double *projection, LFPolyVertex *out, int *counts) {
  double T[16];
  lf::combineMatrices(projection, model_view, T);
  for (int k = 0; k < 4; k++) {
    toClip(T, uv_quad[k]);
    toClip(T, st_quad[k]);
  }
  if (const int mended = eyeOnPlane(uv_quad, st_quad, model_view, projection, out, counts);
      mended >= 0)
    return mended;

  LFVertex st[LF_CLIP_VERTICES], front[LF_CLIP_VERTICES], back[LF_CLIP_VERTICES];
  const int n_st = lf::clipQuad(st_quad, lf_st_planes, st);
  if (n_st == 0)
    return 0;
  const int n_front = lf::clipQuad(uv_quad, lf_front_planes, front);
  const int n_back = lf::clipQuad(uv_quad, lf_back_planes, back);
  if (n_front == 0 && n_back == 0)
    return 0;

  LFPoint2 front_pts[LF_CLIP_VERTICES] = {}, back_pts[LF_CLIP_VERTICES] = {};
  LFPoint2 st_pts[LF_CLIP_VERTICES] = {};
  int kind = 0;
  if (!toPoints(front, n_front, front_pts))
    kind = 1;
  if (!toPoints(back, n_back, back_pts))
    kind = 2;
  if (!toPoints(st, n_st, st_pts))
    kind = 3;

  if (kind == 0) {
    counts[0] = counts[1] = 0;
    LFPolyVertex *next = out;
    int kept = 0;
    LFPoint2 pts[LF_CLIP_POINTS];
    LFPoint2 st_distinct[LF_CLIP_VERTICES], uv_distinct[LF_CLIP_VERTICES];
    std::memcpy(st_distinct, st_pts, sizeof st_distinct);
    const int m_st = withoutRepeats(st_distinct, n_st);
    if (n_front > 0) {
      std::memcpy(uv_distinct, front_pts, sizeof uv_distinct);
      const int m = withoutRepeats(uv_distinct, n_front);
      const int n = m && m_st ? lf::intersectPolygons(uv_distinct, m, st_distinct, m_st, pts) : 0;
      counts[0] = n;
      if (n > 0) {
        lf::fillPolygonVertices(front, n_front, st, n_st, pts, n, out);
        bool mixed;
        const bool in_front = allInFront(out, n, &mixed);
        if (mixed) {
          lfError("lfSlabIntersecting: two slab quads intersecting\n");
          return 0;
        }
        if (in_front) {
          kept = 1;
          next = out + n;
        }
      }
    }
    if (n_back > 0) {
      std::memcpy(uv_distinct, back_pts, sizeof uv_distinct);
      const int m = withoutRepeats(uv_distinct, n_back);
      const int n = m && m_st ? lf::intersectPolygons(uv_distinct, m, st_distinct, m_st, pts) : 0;
      counts[kept] = n;
      if (n > 0) {
        lf::fillPolygonVertices(back, n_back, st, n_st, pts, n, next);
        kept++;
      }
    }
    return kept > 0 ? 1 : 0;
  }

  counts[1] = 0;
  if (kind == 3) {
    lfError("lfSlabIntersecting: viewer on the ST plane\n");
    lf::eyePlaneCoords(model_view, st_quad, st, n_st);
    if (n_front > 0) {
      counts[0] = n_front;
      lf::fillPolygonVertices(front, n_front, st, n_st, front_pts, n_front, out);
    } else {
      counts[0] = n_back;
      lf::fillPolygonVertices(back, n_back, st, n_st, back_pts, n_back, out);
    }
  } else {
    counts[0] = n_st;
    LFVertex *uv = n_front > 0 ? front : back;
    const int n_uv = n_front > 0 ? n_front : n_back;
    lf::eyePlaneCoords(model_view, uv_quad, uv, n_uv);
    lf::fillPolygonVertices(uv, n_uv, st, n_st, st_pts, n_st, out);
  }
  return 1;
}
