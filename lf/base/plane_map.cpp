// Slab planes as maps between space and plane coordinates, and pixel rays in space.
#include "lf/base/plane_map.h"

#include <cmath>
#include <cstring>

namespace lf {

namespace {

double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool finite3(const double *a) {
  return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]);
}

// Inverse of a 4 x 4 row-major matrix by cofactors. Returns false when it is singular.
bool invert4(const double *m, double *out) {
  // Results gather in a local array, so `out` may be the same array as `m`, and `out` stays
  // untouched when the matrix is refused.
  double inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Expansion along row 0 of `m`: the four cofactors it needs are column 0 of `inv`, already
  // computed above.
  const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // Only an exact zero or a non-finite determinant is refused, so a mere change of scale passes: a
  // uniform scale of 1e-3 has determinant 1e-9 and is still inverted.
  if (det == 0 || !std::isfinite(det))
    return false;
  for (int i = 0; i < 16; i++)
    out[i] = inv[i] / det;
  return true;
}

// How far outside its edges a point still counts as inside a quad, as a fraction of the
// quad's extent: an eye placed on a corner or an edge by arithmetic (a grid's outer
// camera) lands a few rounding errors, or a grid view's 1e-7 steps (lf/view.h), off it.
constexpr double kInsideTolerance = 1e-6;

// With this last row w stays 1, so points go through the matrix and its inverse without a
// division. The comparison is exact.
bool affine(const double *m) { return m[12] == 0 && m[13] == 0 && m[14] == 0 && m[15] == 1; }

} // namespace

// Each early return leaves `valid` false and other fields possibly unset. The functions that take
// the map do not look at `valid`, so callers must check it first.
LFPlaneMap planeMap(const LFVertex *quad) {
  LFPlaneMap m;
  double X[3][3];
  // Three corners fix the plane. Corner 3's position is never read; only its coordinates are, for
  // insideQuad.
  for (int k = 0; k < 3; k++) {
    const LFVertex &v = quad[k];
    if (v.w == 0 || !std::isfinite(v.w))
      return m;
    X[k][0] = v.x / v.w;
    X[k][1] = v.y / v.w;
    X[k][2] = v.z / v.w;
    if (!finite3(X[k]))
      return m;
  }
  for (int k = 0; k < 4; k++) {
    m.corners[k][0] = quad[k].coord[0];
    m.corners[k][1] = quad[k].coord[1];
  }
  for (int i = 0; i < 3; i++) {
    m.origin[i] = X[0][i];
    m.e1[i] = X[1][i] - X[0][i];
    m.e2[i] = X[2][i] - X[0][i];
  }
  for (int i = 0; i < 2; i++) {
    m.c0[i] = quad[0].coord[i];
    m.d1[i] = quad[1].coord[i] - quad[0].coord[i];
    m.d2[i] = quad[2].coord[i] - quad[0].coord[i];
  }
  const double *e1 = m.e1, *e2 = m.e2;
  double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                 e1[0] * e2[1] - e1[1] * e2[0]};
  const double len = std::sqrt(dot3(n, n));
  const double g11 = dot3(e1, e1), g12 = dot3(e1, e2), g22 = dot3(e2, e2);
  // Equals g11 g22 sin² of the angle between the edges, hence the relative test below. For edges
  // (2,0,0) and (0,3,0) it is 4 * 9 - 0 = 36.
  const double det_g = g11 * g22 - g12 * g12;
  // Zero when the corners' coordinates lie on one line: pointOf could not then be solved. The
  // tests below are phrased so that NaN fails them too.
  const double det_c = m.d1[0] * m.d2[1] - m.d2[0] * m.d1[1];
  // Nearly collinear corners (the squared sine of their angle below 1e-12) have no plane.
  if (!(len > 0) || !(det_g > 1e-12 * g11 * g22) || det_c == 0 || !std::isfinite(det_c))
    return m;
  for (int i = 0; i < 3; i++)
    m.normal[i] = n[i] / len;
  m.offset = dot3(m.normal, m.origin);
  m.gram_inv[0] = g22 / det_g;
  m.gram_inv[1] = -g12 / det_g;
  m.gram_inv[2] = -g12 / det_g;
  m.gram_inv[3] = g11 / det_g;
  m.coord_inv[0] = m.d2[1] / det_c;
  m.coord_inv[1] = -m.d2[0] / det_c;
  m.coord_inv[2] = -m.d1[1] / det_c;
  m.coord_inv[3] = m.d1[0] / det_c;
  m.valid = true;
  return m;
}

// The edges need not be orthogonal or of unit length, so the dot products pass through the inverse
// Gram matrix to give a and b. With origin 0, e1 = (2,0,0), e2 = (1,1,0) and X = (3,1,5): p1 = 6,
// p2 = 4, a = 3 - 2 = 1, b = -3 + 4 = 1; the height 5 drops out.
void coordOf(const LFPlaneMap &m, const double X[3], double coord[2]) {
  const double v[3] = {X[0] - m.origin[0], X[1] - m.origin[1], X[2] - m.origin[2]};
  const double p1 = dot3(m.e1, v), p2 = dot3(m.e2, v);
  const double a = m.gram_inv[0] * p1 + m.gram_inv[1] * p2;
  const double b = m.gram_inv[2] * p1 + m.gram_inv[3] * p2;
  coord[0] = m.c0[0] + a * m.d1[0] + b * m.d2[0];
  coord[1] = m.c0[1] + a * m.d1[1] + b * m.d2[1];
}

// Undoes coordOf for points on the plane, up to rounding; for a point off it, the round trip ends
// at its projection.
void pointOf(const LFPlaneMap &m, const double coord[2], double X[3]) {
  const double p1 = coord[0] - m.c0[0], p2 = coord[1] - m.c0[1];
  const double a = m.coord_inv[0] * p1 + m.coord_inv[1] * p2;
  const double b = m.coord_inv[2] * p1 + m.coord_inv[3] * p2;
  for (int i = 0; i < 3; i++)
    X[i] = m.origin[i] + a * m.e1[i] + b * m.e2[i];
}

// Positive on the side e1 x e2 points to, so swapping corners 1 and 2 flips the sign.
double distanceTo(const LFPlaneMap &m, const double X[3]) { return dot3(m.normal, X) - m.offset; }

bool insideQuad(const LFPlaneMap &m, const double coord[2]) {
  const double(*c)[2] = m.corners;
  // `area` becomes twice the signed area, of which only the sign is used; `extent` is the largest
  // x or y step along an edge.
  double area = 0, extent = 0;
  for (int k = 0; k < 4; k++) {
    const double *a = c[k], *b = c[(k + 1) % 4];
    area += a[0] * b[1] - b[0] * a[1];
    extent = std::fmax(extent, std::fmax(std::fabs(b[0] - a[0]), std::fabs(b[1] - a[1])));
  }
  // Non-finite coordinates must stop here: a NaN cross product would compare false in the loop
  // below and count as inside.
  if (!(extent > 0) || !std::isfinite(coord[0]) || !std::isfinite(coord[1]))
    return false;
  // Makes the inner side of each edge positive for either winding of the corners.
  const double sign = area < 0 ? -1.0 : 1.0;
  for (int k = 0; k < 4; k++) {
    const double *a = c[k], *b = c[(k + 1) % 4];
    const double ex = b[0] - a[0], ey = b[1] - a[1];
    const double cross = sign * (ex * (coord[1] - a[1]) - ey * (coord[0] - a[0]));
    // `cross` is the distance from the edge's line times the edge length, so the bound carries
    // that length too. On a unit square, a point 5e-7 below the bottom edge passes and one 2e-6
    // below fails. Two equal corners give 0 < 0, which rejects nothing.
    if (cross < -kInsideTolerance * extent * std::hypot(ex, ey))
      return false;
  }
  return true;
}

bool eyePosition(const double *model_view, double eye[3]) {
  double inv[16];
  if (!affine(model_view) || !invert4(model_view, inv))
    return false;
  // The eye is the point the matrix sends to the origin, which is the inverse's last column. A
  // translation by -5 in z gives the eye (0, 0, 5).
  eye[0] = inv[3];
  eye[1] = inv[7];
  eye[2] = inv[11];
  return finite3(eye);
}

bool perspectiveAtEye(const double *p) {
  return p[12] == 0 && p[13] == 0 && p[14] < 0 && p[15] == 0;
}

double nearDistance(const double *p) {
  if (!perspectiveAtEye(p))
    return 0.0;
  // On the axis z + w = (p10 + p14) ze + p11 + p15, and depth is -ze. With p10 = -2, p11 = -3, p14
  // = -1, p15 = 0 this is -3 / -3 = 1. A zero denominator gives a non-finite value, turned into 0
  // below.
  const double near = (p[11] + p[15]) / (p[10] + p[14]);
  return std::isfinite(near) && near > 0 ? near : 0.0;
}

LFPixelRays pixelRays(const double *model_view, const double *projection, double center_x,
                      double half_width, double center_y, double half_height) {
  LFPixelRays rays;
  std::memcpy(rays.model_view, model_view, sizeof rays.model_view);
  std::memcpy(rays.projection, projection, sizeof rays.projection);
  rays.center_x = center_x;
  rays.half_width = half_width;
  rays.center_y = center_y;
  rays.half_height = half_height;
  const double *p = projection;
  // pointAt divides by this same determinant, and it needs w before it knows x and y, hence the
  // zeros required of p12 and p13. p14 and p15 are free, so a parallel projection is accepted too.
  const double det = p[0] * p[5] - p[1] * p[4];
  if (!affine(model_view) || p[12] != 0 || p[13] != 0 || det == 0 || !std::isfinite(det) ||
      !invert4(model_view, rays.inverse))
    return rays;
  rays.eye[0] = rays.inverse[3];
  rays.eye[1] = rays.inverse[7];
  rays.eye[2] = rays.inverse[11];
  rays.valid = finite3(rays.eye);
  return rays;
}

// Runs the projection backwards: pixel to normalised x and y, times w to clip space, then to eye
// space and through the inverse to object space. `X` is written even when the final finiteness
// test fails.
bool pointAt(const LFPixelRays &rays, double c, double r, double depth, double X[3]) {
  if (!rays.valid)
    return false;
  const double *p = rays.projection;
  // A viewport of no width maps every column to the centre. With centre 320 and half width 320,
  // column 480 gives 0.5.
  const double x = rays.half_width > 0 ? (c - rays.center_x) / rays.half_width : 0.0;
  const double y = rays.half_height > 0 ? (r - rays.center_y) / rays.half_height : 0.0;
  // The eye looks along negative z, so depth 2 is ze = -2.
  const double ze = -depth;
  const double w = p[14] * ze + p[15];
  if (!(w > 0))
    return false;
  // p0 xe + p1 ye = x w - p2 ze - p3 and p4 xe + p5 ye = y w - p6 ze - p7.
  const double bx = x * w - p[2] * ze - p[3], by = y * w - p[6] * ze - p[7];
  const double det = p[0] * p[5] - p[1] * p[4];
  const double xe = (bx * p[5] - p[1] * by) / det, ye = (p[0] * by - p[4] * bx) / det;
  const double *m = rays.inverse;
  for (int i = 0; i < 3; i++)
    X[i] = m[4 * i] * xe + m[4 * i + 1] * ye + m[4 * i + 2] * ze + m[4 * i + 3];
  return finite3(X);
}

// Row 2 of the model-view matrix gives the eye-space z, negated into a depth; for a point from
// pointAt it returns the depth asked for, up to rounding.
double depthOf(const LFPixelRays &rays, const double X[3]) {
  const double *m = rays.model_view;
  return -(m[8] * X[0] + m[9] * X[1] + m[10] * X[2] + m[11]);
}

} // namespace lf
