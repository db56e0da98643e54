// Autofocus: the depth at which the rays of the aperture agree best around a pixel.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "lf/base/depth_geometry.h"
#include "lf/base/plane_map.h"
#include "lf/camera.h"
#include "lf/context.h"
#include "lf/depth.h"
#include "lf/focus.h"
#include "lf/render/depth_kernel.h"
#include "lf/render/draw_op.h"
#include "lf/render/focus_kernel.h"
#include "lf/status.h"
#include "lf/view.h"

namespace {

constexpr int kWindow = 3;             // the window reaches 3 pixels each way: 7 x 7
constexpr double kMinRadius = 2;       // the aperture judged, in UV sample steps, at least
constexpr double kMaxDisparity = 8;    // ST samples per UV step at the ends of the search
constexpr int kCoarseSteps = 96;       // depths of the first search
constexpr int kFineSteps = 16;         // depths between two neighbours of the first search
constexpr double kFlatVariance = 0.25; // squared colour levels: less spread is no detail

// A slab with its planes' maps.
struct Seen {
  LFSlab *slab = nullptr;
  lf::LFPlaneMap uv, st;
  double near = 0;
};

// Where the ray of pixel (c, r) meets the slab's planes: the UV point's fixed-point (u, v)
// and the eye depths of both points. The eye on (or within the near distance of) a plane
// sees that plane at its foot point, as the renderer draws it. False when the ray does not
// reach both quads the way the renderer's slab intersection lets it.
bool rayOnSlab(const Seen &s, const lf::LFPixelRays &rays, double c, double r, double *u, double *v,
               double *depth_uv, double *depth_st, double st[2] = nullptr) {
  double at1[3];
  if (!lf::pointAt(rays, c, r, 1.0, at1))
    return false;
  const double *e = rays.eye;
  const double dir[3] = {at1[0] - e[0], at1[1] - e[1], at1[2] - e[2]}; // depth 1 per unit
  double coord[2][2], depth[2];
  const lf::LFPlaneMap *maps[2] = {&s.uv, &s.st};
  bool on_plane[2];
  for (int p = 0; p < 2; p++) {
    const lf::LFPlaneMap &m = *maps[p];
    const double d = lf::distanceTo(m, e);
    on_plane[p] = d == 0 || std::fabs(d) < s.near;
    double X[3];
    if (on_plane[p]) {
      for (int i = 0; i < 3; i++)
        X[i] = e[i] - d * m.normal[i];
      depth[p] = 0;
    } else {
      const double along = m.normal[0] * dir[0] + m.normal[1] * dir[1] + m.normal[2] * dir[2];
      depth[p] = -d / along;
      if (!std::isfinite(depth[p]))
        return false;
      for (int i = 0; i < 3; i++)
        X[i] = e[i] + depth[p] * dir[i];
    }
    lf::coordOf(m, X, coord[p]);
    if (!lf::insideQuad(m, coord[p]))
      return false;
  }
  if (!on_plane[1] && depth[1] < s.near)
    return false; // the ST point behind the front plane
  if (!on_plane[0] && !on_plane[1] && depth[0] >= 0 && depth[0] > depth[1])
    return false; // seen from behind the ST plane
  const LFShared *sh = s.slab->shared;
  *u = coord[0][0] * double((sh->nu - 1) << sh->frac[0]);
  *v = coord[0][1] * double((sh->nv - 1) << sh->frac[1]);
  if (st) {
    st[0] = coord[1][0] * (sh->ns - 1);
    st[1] = coord[1][1] * (sh->nt - 1);
  }
  *depth_uv = depth[0];
  *depth_st = depth[1];
  return true;
}

// One window pixel: where its ray meets the UV plane, in UV sample units.
struct WindowPixel {
  double c, r, u, v;
};

// The colour spread among the aperture's rays through the focal point at `distance`,
// averaged over the window's pixels; infinity when too few rays meet the ST plane.
double spread(const Seen &s, const LFDrawState &camera, const lf::LFAperture &aperture,
              const std::vector<WindowPixel> &window, double distance) {
  const lf::LFFocusGeometry g = lf::focusGeometry(s.slab, camera, distance);
  if (!g.refocus)
    return std::numeric_limits<double>::infinity();
  const LFShared *sh = s.slab->shared;
  double total = 0;
  int pixels = 0;
  for (const WindowPixel &p : window) {
    const double np = g.np0 + p.c * g.np_c + p.r * g.np_r;
    const double sp = g.sp0 + p.c * g.sp_c + p.r * g.sp_r;
    const double tp = g.tp0 + p.c * g.tp_c + p.r * g.tp_r;
    double w_all = 0, w_in = 0, mean[3] = {0, 0, 0}, square = 0;
    const int i0 = std::max(0, int(std::ceil(p.u - aperture.support)));
    const int i1 = std::min(sh->nu - 1, int(std::floor(p.u + aperture.support)));
    const int j0 = std::max(0, int(std::ceil(p.v - aperture.support)));
    const int j1 = std::min(sh->nv - 1, int(std::floor(p.v + aperture.support)));
    for (int i = i0; i <= i1; i++)
      for (int j = j0; j <= j1; j++) {
        const double w = aperture.weight((i - p.u) * (i - p.u) + (j - p.v) * (j - p.v));
        if (w == 0)
          continue;
        w_all += w;
        const double nq = g.nq0 + i * g.nq_i + j * g.nq_j;
        const double lambda = (g.h_st - nq) / (np - nq);
        const double sq = g.sq0 + i * g.sq_i + j * g.sq_j, tq = g.tq0 + i * g.tq_i + j * g.tq_j;
        float rgb[3];
        if (!lf::focusSample(s.slab, i, j, sq + lambda * (sp - sq), tq + lambda * (tp - tq), rgb))
          continue;
        w_in += w;
        for (int k = 0; k < 3; k++) {
          mean[k] += w * rgb[k];
          square += w * rgb[k] * rgb[k];
        }
      }
    if (w_in < 0.5 * w_all || !(w_in > 0))
      continue;
    double var = square / w_in;
    for (double m : mean)
      var -= (m / w_in) * (m / w_in);
    total += std::max(0.0, var);
    pixels++;
  }
  return pixels > 0 ? total / pixels : std::numeric_limits<double>::infinity();
}

} // namespace

int lfAutofocus(const LFView *view, int x, int y, double *distance) {
  if (view->width <= 0 || view->height <= 0 || x < 0 || y < 0 || x >= view->width ||
      y >= view->height) {
    lfError("lfAutofocus: pixel (%d, %d) is not a pixel of a %d x %d frame\n", x, y, view->width,
            view->height);
    return LF_AUTOFOCUS_BAD_VIEW;
  }
  LFDrawState camera{};
  if (int status = lfViewCamera(view, camera.model_view, camera.projection))
    return status;
  camera.half_width = camera.center_x = (view->width - 1) / 2.0;
  camera.half_height = camera.center_y = (view->height - 1) / 2.0;
  const lf::LFPixelRays rays =
      lf::pixelRays(camera.model_view, camera.projection, camera.center_x, camera.half_width,
                    camera.center_y, camera.half_height);
  if (!rays.valid || !ops || !ops->cur_field)
    return LF_AUTOFOCUS_NOTHING;
  const double c = x, r = view->height - 1 - y; // frame rows count from the bottom

  // The slab the frame shows at the pixel: the last one in slab order that reaches it.
  Seen seen;
  double depth_uv = 0, depth_st = 0;
  {
    const LFKeepContextGoing keep_going; // a slab that cannot be prepared is passed over
    for (LFSlab *slab : ops->cur_field->slab) {
      if (!slab || !slab->samples || !lf::prepareSlab(slab) || !lf::slabDrawable(slab))
        continue;
      Seen s;
      s.slab = slab;
      s.uv = lf::planeMap(slab->uv_quad);
      s.st = lf::planeMap(slab->st_quad);
      s.near = lf::nearDistance(camera.projection);
      double su, sv, du, dt;
      if (s.uv.valid && s.st.valid && rayOnSlab(s, rays, c, r, &su, &sv, &du, &dt)) {
        seen = s;
        depth_uv = du, depth_st = dt;
      }
    }
  }
  if (!seen.slab || !(depth_st > depth_uv))
    return LF_AUTOFOCUS_NOTHING;
  const LFShared *sh = seen.slab->shared;

  std::vector<WindowPixel> window;
  std::vector<double> disparities; // of the surface the window's rays meet, from the depth
  const LFDepth *depth = seen.slab->depth;
  const bool has_depth = depth && depth->nu == sh->nu && depth->nv == sh->nv &&
                         depth->ns == sh->ns && depth->nt == sh->nt;
  const lf::LFDepthGeometry geometry =
      has_depth ? lf::depthGeometry(seen.slab) : lf::LFDepthGeometry{};
  for (int dy = -kWindow; dy <= kWindow; dy++)
    for (int dx = -kWindow; dx <= kWindow; dx++) {
      const double pc = c + dx, pr = r + dy;
      double pu, pv, du, dt, st[2];
      if (pc < 0 || pr < 0 || pc >= view->width || pr >= view->height ||
          !rayOnSlab(seen, rays, pc, pr, &pu, &pv, &du, &dt, st))
        continue;
      window.push_back({pc, pr, pu / (1 << sh->frac[0]), pv / (1 << sh->frac[1])});
      if (geometry.valid) {
        float confidence = 0;
        const double D = lf::surfaceDisparity(depth, geometry, window.back().u, window.back().v,
                                              st[0], st[1], &confidence);
        if (confidence > 0)
          disparities.push_back(D);
      }
    }

  // With depth: the surface the window sees, its median disparity, where it lies along the
  // pixel's ray (a fraction lambda of the way from its UV point to its ST point, whose eye
  // depths are depth_uv and depth_st).
  if (disparities.size() * 2 > window.size() && !window.empty()) {
    std::nth_element(disparities.begin(), disparities.begin() + long(disparities.size() / 2),
                     disparities.end());
    const double D = disparities[disparities.size() / 2];
    if (!(D < geometry.kappa * (1 - 1e-5)))
      return LF_AUTOFOCUS_FLAT; // at infinity (to the precision of the depth): no distance
    const double lambda = 1 / (1 - D / geometry.kappa);
    *distance = std::clamp(depth_uv + lambda * (depth_st - depth_uv), LF_MIN_FOCUS, LF_MAX_FOCUS);
    return 0;
  }

  // Depths as beta = (depth_st - depth_uv) / (depth - depth_uv): 1 on the ST plane, 0 at
  // infinity, even steps in beta being even steps in 1 / distance from the UV plane. The
  // ends are where the rays of neighbouring UV samples land kMaxDisparity ST samples apart.
  const lf::LFFocusGeometry at_st = lf::focusGeometry(seen.slab, camera, depth_st);
  const double per_step =
      std::max(std::hypot(at_st.sq_i, at_st.tq_i), std::hypot(at_st.sq_j, at_st.tq_j)) /
      (1 << sh->frac[2]);
  const double reach = per_step > 0 ? kMaxDisparity / per_step : 50.0;
  const double beta_lo = std::max(0.02, 1 - reach), beta_hi = std::min(50.0, 1 + reach);
  auto depthAt = [&](double beta) { return depth_uv + (depth_st - depth_uv) / beta; };
  const lf::LFAperture aperture = lf::makeAperture(
      std::max(kMinRadius, std::min(view->aperture, LF_MAX_APERTURE)), LF_APERTURE_DISC);
  auto score = [&](double beta) { return spread(seen, camera, aperture, window, depthAt(beta)); };

  const double step = (beta_hi - beta_lo) / kCoarseSteps;
  std::vector<double> coarse(kCoarseSteps + 1);
  int best = -1;
  double lowest = std::numeric_limits<double>::infinity(), highest = 0;
  for (int k = 0; k <= kCoarseSteps; k++) {
    coarse[size_t(k)] = score(beta_lo + k * step);
    if (std::isfinite(coarse[size_t(k)]))
      highest = std::max(highest, coarse[size_t(k)]);
    if (coarse[size_t(k)] < lowest) {
      lowest = coarse[size_t(k)];
      best = k;
    }
  }
  if (best < 0)
    return LF_AUTOFOCUS_NOTHING;
  if (highest - lowest <= kFlatVariance)
    return LF_AUTOFOCUS_FLAT;

  // Finer steps between the best depth's neighbours, then the vertex of the parabola
  // through the finest minimum and its two neighbours.
  const double from = beta_lo + std::max(0, best - 1) * step;
  const double to = beta_lo + std::min(kCoarseSteps, best + 1) * step;
  const double fine = (to - from) / (2 * kFineSteps);
  std::vector<double> scores(2 * kFineSteps + 1);
  int k_best = 0;
  for (int k = 0; k <= 2 * kFineSteps; k++) {
    scores[size_t(k)] = score(from + k * fine);
    if (scores[size_t(k)] < scores[size_t(k_best)])
      k_best = k;
  }
  double beta = from + k_best * fine;
  if (k_best > 0 && k_best < 2 * kFineSteps) {
    const double a = scores[size_t(k_best - 1)], b = scores[size_t(k_best)],
                 e = scores[size_t(k_best + 1)];
    const double curve = a - 2 * b + e;
    if (std::isfinite(curve) && curve > 0)
      beta += std::clamp(0.5 * (a - e) / curve, -0.5, 0.5) * fine;
  }
  *distance = std::clamp(depthAt(beta), LF_MIN_FOCUS, LF_MAX_FOCUS);
  return 0;
}
