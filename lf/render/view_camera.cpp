// The camera of a view: the viewer's pinhole, or a camera of a slab's grid looking
// through the slab's ST quad; and the focus distance of a disparity.
#include <cmath>
#include <cstring>

#include "lf/base/depth_geometry.h"
#include "lf/base/plane_map.h"
#include "lf/depth.h"
#include "lf/focus.h"
#include "lf/status.h"
#include "lf/view.h"

namespace {

// How far past (u, v) the eye of a grid camera sits, in UV steps: the fixed-point UV
// coordinates of the eye's own position (6 fraction bits, truncated) then round to the
// camera, not to the one before it.
constexpr double kGridBias = 1e-7;
// How far beyond the ST quad's edges the frame's first and last pixel centres would lie
// if the quad filled the frame exactly, as a fraction of its half size: the quad reaches
// this much past them, so the rasteriser (which leaves out pixels whose centres lie
// exactly on a polygon's top or left edge) draws every row and column. It moves a pixel's
// ST position by at most (n - 1) / 2 * 1e-6 samples.
constexpr double kGridMargin = 1e-6;
// The near plane of a grid camera, as a fraction of the eye's distance to the ST plane.
constexpr double kGridNear = 1e-3;

double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross3(const double *a, const double *b, double *out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

bool drawableSlab(const LFSlab *slab) { return slab && slab->samples && slab->shared; }

// The grid camera's matrices for `slab` at UV position (u, v). False when the slab's
// planes are degenerate, the position is not finite or the eye lies on the ST plane.
bool gridCamera(const LFSlab *slab, double u, double v, double *model_view, double *projection) {
  const lf::LFDepthGeometry g = lf::depthGeometry(slab);
  if (!g.uv.valid || !g.st.valid || !std::isfinite(u) || !std::isfinite(v))
    return false;
  double eye[3];
  lf::uvPoint(g, u + kGridBias, v + kGridBias, eye);

  // The viewing axis: the ST plane's normal, towards the eye.
  double n[3] = {g.st.normal[0], g.st.normal[1], g.st.normal[2]};
  double h = lf::distanceTo(g.st, eye);
  if (h < 0) {
    for (double &c : n)
      c = -c;
    h = -h;
  }
  const double extent = std::sqrt(dot3(g.st.e1, g.st.e1) + dot3(g.st.e2, g.st.e2));
  if (!(h > 1e-9 * extent) || !std::isfinite(h))
    return false;

  // Eye axes: x along +s in the ST plane, y = n x x, z = n.
  const double c0[2] = {0, 0}, c1[2] = {1, 0};
  double p0[3], p1[3];
  lf::pointOf(g.st, c0, p0);
  lf::pointOf(g.st, c1, p1);
  double x[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const double along = dot3(x, n);
  for (int i = 0; i < 3; i++)
    x[i] -= along * n[i];
  const double len = std::sqrt(dot3(x, x));
  if (!(len > 0))
    return false;
  for (double &c : x)
    c /= len;
  double y[3];
  cross3(n, x, y);

  const double *rows[3] = {x, y, n};
  std::memset(model_view, 0, 16 * sizeof(double));
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++)
      model_view[4 * r + c] = rows[r][c];
    model_view[4 * r + 3] = -dot3(rows[r], eye);
  }
  model_view[15] = 1;

  // A point of the ST plane at eye coordinates (a, b, -h) has plane coordinates
  // cE + J (a, b); its ray from the eye lands there, so a point at eye depth -ze lands at
  // cE + J (xe, ye) h / -ze. NDC x = (1 + m) (2 s - 1), NDC y = (1 + m) (1 - 2 t).
  double cE[2], cx[2], cy[2];
  lf::coordOf(g.st, eye, cE);
  const double ex[3] = {eye[0] + x[0], eye[1] + x[1], eye[2] + x[2]};
  const double ey[3] = {eye[0] + y[0], eye[1] + y[1], eye[2] + y[2]};
  lf::coordOf(g.st, ex, cx);
  lf::coordOf(g.st, ey, cy);
  const double J[2][2] = {{cx[0] - cE[0], cy[0] - cE[0]}, {cx[1] - cE[1], cy[1] - cE[1]}};
  const double k = 1 + kGridMargin;
  std::memset(projection, 0, 16 * sizeof(double));
  projection[0] = 2 * k * h * J[0][0];
  projection[1] = 2 * k * h * J[0][1];
  projection[2] = -k * (2 * cE[0] - 1);
  projection[4] = -2 * k * h * J[1][0];
  projection[5] = -2 * k * h * J[1][1];
  projection[6] = -k * (1 - 2 * cE[1]);
  projection[10] = -1;
  projection[11] = -2 * kGridNear * h;
  projection[14] = -1;
  for (int i = 0; i < 16; i++)
    if (!std::isfinite(projection[i]) || !std::isfinite(model_view[i]))
      return false;
  return true;
}

// Where the ray from the eye through the frame's centre crosses a slab's plane: its point
// and plane coordinates. False when it runs parallel to the plane or meets it behind the eye.
bool centreRayMeets(const lf::LFPlaneMap &m, const double eye[3], const double dir[3], double X[3],
                    double coord[2]) {
  const double along = dot3(m.normal, dir);
  double mu = (m.offset - dot3(m.normal, eye)) / along;
  if (!std::isfinite(mu) || mu < -1e-9) // an eye on the plane meets it where it is
    return false;
  mu = std::fmax(mu, 0.0);
  for (int i = 0; i < 3; i++)
    X[i] = eye[i] + mu * dir[i];
  lf::coordOf(m, X, coord);
  return true;
}

} // namespace

const LFSlab *lfGridViewSlab(const LFView *view) {
  if (view->camera != LF_CAMERA_GRID || !ops || !ops->cur_field)
    return nullptr;
  if (view->grid_slab >= 0) {
    if (view->grid_slab >= LF_MAX_SLABS)
      return nullptr;
    const LFSlab *slab = ops->cur_field->slab[view->grid_slab];
    return drawableSlab(slab) ? slab : nullptr;
  }
  for (const LFSlab *slab : ops->cur_field->slab)
    if (drawableSlab(slab))
      return slab;
  return nullptr;
}

bool lfGridViewSize(const LFView *view, int *width, int *height) {
  const LFSlab *slab = lfGridViewSlab(view);
  if (!slab)
    return false;
  *width = slab->shared->ns;
  *height = slab->shared->nt;
  return true;
}

int lfViewCamera(const LFView *view, double model_view[16], double projection[16]) {
  if (view->camera != LF_CAMERA_GRID) {
    if (int status = lfCameraModelMatrix(view->eye, view->center, model_view))
      return status;
    lfViewProjection(view, projection);
    return 0;
  }
  const LFSlab *slab = lfGridViewSlab(view);
  if (!slab) {
    lfError("lfViewCamera: no slab %d in memory to take a grid camera from\n", view->grid_slab);
    return LF_VIEW_NO_GRID;
  }
  if (!gridCamera(slab, view->grid_u, view->grid_v, model_view, projection)) {
    lfError("lfViewCamera: slab %d gives no grid camera at (%g, %g): its planes are degenerate, "
            "or the eye would lie on its ST plane\n",
            slab->index, view->grid_u, view->grid_v);
    return LF_VIEW_NO_GRID;
  }
  return 0;
}

int lfFocusOfDisparity(const LFView *view, double disparity, double *distance) {
  double model_view[16], projection[16];
  if (int status = lfViewCamera(view, model_view, projection))
    return status;
  const lf::LFPixelRays rays = lf::pixelRays(model_view, projection, 0, 1, 0, 1);
  double far_point[3];
  if (!ops || !ops->cur_field || !rays.valid || !std::isfinite(disparity) ||
      !lf::pointAt(rays, 0, 0, 1, far_point)) {
    lfError("lfFocusOfDisparity: no slab in memory to find disparity %g in\n", disparity);
    return 1;
  }
  const double dir[3] = {far_point[0] - rays.eye[0], far_point[1] - rays.eye[1],
                         far_point[2] - rays.eye[2]};

  // The slab seen at the frame's centre: the last in slab order whose quads the ray
  // crosses, else the first whose planes it crosses at all.
  struct Meeting {
    const LFSlab *slab = nullptr;
    double uv[3], st[3];
  } seen, met;
  for (const LFSlab *slab : ops->cur_field->slab) {
    if (!drawableSlab(slab))
      continue;
    const lf::LFPlaneMap uv = lf::planeMap(slab->uv_quad), st = lf::planeMap(slab->st_quad);
    Meeting m;
    m.slab = slab;
    double cu[2], cs[2];
    if (!uv.valid || !st.valid || !centreRayMeets(uv, rays.eye, dir, m.uv, cu) ||
        !centreRayMeets(st, rays.eye, dir, m.st, cs))
      continue;
    if (lf::insideQuad(uv, cu) && lf::insideQuad(st, cs))
      seen = m;
    if (!met.slab)
      met = m;
  }
  const Meeting &chosen_at = seen.slab ? seen : met;
  const LFSlab *chosen = chosen_at.slab;
  if (!chosen) {
    lfError("lfFocusOfDisparity: the view's centre ray meets no slab's planes\n");
    return 1;
  }
  const double *uv_point = chosen_at.uv, *st_point = chosen_at.st;
  // The library's disparity is the benchmarks' negated.
  const double lambda = lfFractionOfDisparity(chosen, -disparity);
  double P[3];
  for (int i = 0; i < 3; i++)
    P[i] = uv_point[i] + lambda * (st_point[i] - uv_point[i]);
  const double d = lf::depthOf(rays, P);
  if (!std::isfinite(lambda) || !(d >= LF_MIN_FOCUS && d <= LF_MAX_FOCUS)) {
    lfError("lfFocusOfDisparity: disparity %g of slab %d lies at no focus distance from %g to %g "
            "in front of the eye (its disparity at infinity is %g)\n",
            disparity, chosen->index, LF_MIN_FOCUS, LF_MAX_FOCUS, -lfDisparityUnit(chosen));
    return 1;
  }
  *distance = d;
  return 0;
}
