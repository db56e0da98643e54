// The depth-corrected kernel: the surface along each eye ray from the slab's depth, the
// UV samples around the ray reprojected through it, a thin lens through the focus, and
// the depth view.
#include "lf/render/depth_kernel.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "lf/base/simd.h"
#include "lf/render/depth_kernel_wide.h"
#include "lf/render/index_tables.h"
#include "lf/render/sample_fetch.h"

namespace lf {

namespace {

// The slab's depth, read at the nearest sample.
struct DepthLookup {
  const uint16_t *values;
  const uint8_t *confidence;
  float offset, scale;
  int nv, ns, nt;
  explicit DepthLookup(const LFDepth *d)
      : values(d->disparity), confidence(d->confidence), offset(float(d->offset)),
        scale(float(d->scale)), nv(d->nv), ns(d->ns), nt(d->nt) {}
  size_t index(int i, int j, double s, double t) const {
    const int is = std::clamp(int(std::floor(s + 0.5)), 0, ns - 1);
    const int it = std::clamp(int(std::floor(t + 0.5)), 0, nt - 1);
    return ((size_t(i) * size_t(nv) + size_t(j)) * size_t(ns) + size_t(is)) * size_t(nt) +
           size_t(it);
  }
  float at(int i, int j, double s, double t) const {
    return offset + scale * float(values[index(i, j, s, t)]);
  }
  float confidenceAt(int i, int j, double s, double t) const {
    return confidence ? float(confidence[index(i, j, s, t)]) * (1.0f / 255) : 1.0f;
  }
};

// Where the ray from UV position (a, b) through the point of disparity D on the two-plane
// ray (u, v, s, t) meets the ST plane, in ST sample units; false when it does not.
bool reproject(const LFDepthGeometry &g, double u, double v, double s, double t, double D, double a,
               double b, double *sa, double *ta) {
  if (g.parallel) {
    const double da = a - u, db = b - v;
    *sa = s + D * (g.m[0] * da + g.m[1] * db);
    *ta = t + D * (g.m[2] * da + g.m[3] * db);
    return true;
  }
  double Q[3], S[3], X[3];
  uvPoint(g, u, v, Q);
  stPoint(g, s, t, S);
  if (D < g.kappa) {
    const double lambda = 1 / (1 - D / g.kappa);
    for (int k = 0; k < 3; k++)
      X[k] = Q[k] + lambda * (S[k] - Q[k]);
    return stThrough(g, a, b, X, sa, ta);
  }
  // At or beyond infinity: the ray from (a, b) parallel to this one.
  double A[3];
  uvPoint(g, a, b, A);
  for (int k = 0; k < 3; k++)
    X[k] = A[k] + (S[k] - Q[k]);
  return stThrough(g, a, b, X, sa, ta);
}

// The UV samples around a UV position and their bilinear weights (a single column or row of
// views has one sample along that axis).
struct Corners {
  int i[2], j[2];
  double w[2][2];
  Corners(double u, double v, int nu, int nv) {
    const int iu = std::clamp(int(std::floor(u)), 0, std::max(0, nu - 2));
    const int iv = std::clamp(int(std::floor(v)), 0, std::max(0, nv - 2));
    const double fu = nu > 1 ? std::clamp(u - iu, 0.0, 1.0) : 0.0;
    const double fv = nv > 1 ? std::clamp(v - iv, 0.0, 1.0) : 0.0;
    i[0] = iu, i[1] = std::min(iu + 1, nu - 1);
    j[0] = iv, j[1] = std::min(iv + 1, nv - 1);
    w[0][0] = (1 - fu) * (1 - fv), w[1][0] = fu * (1 - fv);
    w[0][1] = (1 - fu) * fv, w[1][1] = fu * fv;
  }
};

constexpr int kFixedPointSteps = 2;
// A surface within this of the disparity at infinity (ST samples per UV step) is no surface
// to draw through: it is what stored depth says where no ray of the field meets anything
// (a background's samples all hold the disparity at infinity, with confidence 0).
// Reprojected through infinity, the rays of the UV samples would land a whole view's shift
// away, on the antialiased outlines of what they see there (samples whose centre rays pass
// the object, so that their depth agrees), and draw thin copies of the outlines over the
// background. Such a ray is drawn instead through the nearest surface that one of its UV
// samples sees at the ray's own ST point: a ray grazing a silhouette, or passing just
// beside it where drawing without depth leaves a halo, is taken through the object, whose
// rays through that point land on its edge or beside it; the samples that see the object
// there and those that see nothing there take part, by their weights. When no sample sees
// a surface at the ray's ST point, the ray is drawn on the ST plane from the samples that
// see nothing there either.
constexpr double kFar = 0.5;
// Disparities closer than this (ST samples per UV step) are one surface.
constexpr double kSameSurface = 1.0;

// The fixed point of UV sample (i, j) along ray (u, v, s, t): the disparity D at which the
// sample's own depth, read where the ray through the point of disparity D lands on its
// view, is D again; `steps` steps from `start`.
double onView(const DepthLookup &d, const LFDepthGeometry &g, int i, int j, double u, double v,
              double s, double t, double start, int steps) {
  double D = start;
  for (int k = 0; k < steps; k++) {
    double sa, ta;
    if (!reproject(g, u, v, s, t, D, i, j, &sa, &ta))
      break;
    D = d.at(i, j, sa, ta);
  }
  return D;
}

// Of the candidate disparities found[k] (their corners' weights w[k] > 0), the surface the
// ray meets: each candidate is confirmed by the corners whose own depth, where the ray
// through it lands on their view, is that candidate again (confirmed(j, D)); of the
// candidates with at least half the best confirming weight, the nearest (the smallest
// disparity, so an occluder that some views see wins over what lies behind it), averaged
// with the disparities its confirming corners read. A ray that no corner confirms keeps
// `fallback`.
// Each distinct candidate's reads are made once; when the result is the picked candidate
// itself, `at_result` (when not null) receives the four reads there and true is stored
// in *have_reads (unused corners' entries are not set).
template <typename Real, typename Read>
Real chooseSurface(const Real found[4], const Real w[4], Real fallback, Read read,
                   Real *at_result = nullptr, bool *have_reads = nullptr) {
  Real support[4], reads[4][4], best = 0;
  int same[4]; // the first candidate of equal value
  for (int k = 0; k < 4; k++) {
    support[k] = 0;
    same[k] = k;
    if (!(w[k] > 0))
      continue;
    for (int m = 0; m < k; m++)
      if (w[m] > 0 && found[m] == found[k]) {
        same[k] = m;
        break;
      }
    if (same[k] != k) {
      support[k] = support[same[k]];
      continue;
    }
    for (int j = 0; j < 4; j++)
      if (w[j] > 0) {
        reads[k][j] = read(j, found[k]);
        if (std::fabs(reads[k][j] - found[k]) < Real(kSameSurface))
          support[k] += w[j];
      }
    best = std::max(best, support[k]);
  }
  if (have_reads)
    *have_reads = false;
  if (!(best > 0))
    return fallback;
  int pick = -1;
  for (int k = 0; k < 4; k++)
    if (w[k] > 0 && support[k] >= Real(0.5) * best && (pick < 0 || found[k] < found[pick]))
      pick = k;
  pick = same[pick];
  Real sum = 0, weight = 0;
  for (int j = 0; j < 4; j++) {
    if (!(w[j] > 0))
      continue;
    const Real r = reads[pick][j];
    if (std::fabs(r - found[pick]) < Real(kSameSurface)) {
      sum += w[j] * r;
      weight += w[j];
    }
  }
  const Real D = sum / weight;
  if (at_result && D == found[pick]) {
    for (int j = 0; j < 4; j++)
      at_result[j] = reads[pick][j];
    *have_reads = true;
  }
  return D;
}

// The surface along ray (u, v, s, t): each UV sample around (u, v) finds where the ray
// crosses what it sees (its fixed point, from its own depth at the ray's ST point, or
// from `start` when that is finite), and chooseSurface picks among them; a ray that no
// sample confirms lies on the ST plane (disparity 0), as drawn without depth.
double surface(const DepthLookup &d, const LFDepthGeometry &g, const Corners &c, double u, double v,
               double s, double t, double start, int steps) {
  double found[4], w[4];
  for (int k = 0; k < 4; k++) {
    const int a = k & 1, b = k >> 1;
    w[k] = c.w[a][b];
    found[k] = w[k] > 0 ? onView(d, g, c.i[a], c.j[b], u, v, s, t,
                                 std::isfinite(start) ? start : d.at(c.i[a], c.j[b], s, t), steps)
                        : 0.0;
  }
  return chooseSurface<double>(found, w, 0.0, [&](int k, double D) {
    const int a = k & 1, b = k >> 1;
    double sa, ta;
    if (!reproject(g, u, v, s, t, D, c.i[a], c.j[b], &sa, &ta))
      return double(LF_MAX_DISPARITY) * 4; // confirms nothing
    return double(d.at(c.i[a], c.j[b], sa, ta));
  });
}

// The confidence of surface D along ray (u, v, s, t): that of the heaviest UV sample around
// the ray that sees it (its own depth where the ray through the surface lands is D again),
// or of the nearest sample when none does. Read at a sample that sees something else, a
// ray to the background beside an object would take the object's confidence.
float surfaceConfidence(const DepthLookup &d, const LFDepthGeometry &g, const Corners &c, double u,
                        double v, double s, double t, double D) {
  int best = -1;
  double best_w = -1, sa[4], ta[4];
  for (int k = 0; k < 4; k++) {
    const int a = k & 1, b = k >> 1;
    sa[k] = s, ta[k] = t;
    if (!reproject(g, u, v, s, t, D, c.i[a], c.j[b], &sa[k], &ta[k]))
      continue;
    if (c.w[a][b] > best_w && std::fabs(d.at(c.i[a], c.j[b], sa[k], ta[k]) - D) < kSameSurface)
      best = k, best_w = c.w[a][b];
  }
  if (best < 0) {
    const int a = c.w[1][0] + c.w[1][1] > 0.5 ? 1 : 0;
    const int b = c.w[0][1] + c.w[1][1] > 0.5 ? 1 : 0;
    best = a + 2 * b;
  }
  return d.confidenceAt(c.i[best & 1], c.j[best >> 1], sa[best], ta[best]);
}

template <typename Fetch> struct Kernel {
  const LFDepthJob &job;
  const Fetch f;
  const Axes ax;
  const DepthLookup d;
  int tint1 = 0, tint2 = 0;
  double unit_s, unit_t; // fixed-point units of one ST sample
  bool fast;             // parallel planes at radius 0 (fastPinhole)
  float fm[4];           // LFDepthGeometry::m
  float far;             // the disparity from which a surface is drawn on the ST plane
  bool wide = false;     // fastPinhole's search eight pixels a step (AVX2)
  LFPinholeSetup pinhole{};
  bool wide_blend = false; // and its blend (fraction bits of 6)
  LFWideSpan blend{};

  Kernel(const LFSlab *slab, const LFDepthJob &j, bool vq)
      : job(j), f(slab), ax(slab->shared), d(j.depth) {
    const LFTint tint = planeViewTint(vq, 3);
    tint1 = tint.byte1;
    tint2 = tint.byte2;
    unit_s = double(1 << ax.frac[2]);
    unit_t = double(1 << ax.frac[3]);
    fast = j.geometry.parallel && !j.view && !(j.aperture->radius > 0);
    for (int k = 0; k < 4; k++)
      fm[k] = float(j.geometry.m[k]);
    far = float(j.geometry.kappa - kFar);
    // The wide search indexes the depth in 32-bit lanes.
    const double values = double(ax.n[0]) * ax.n[1] * ax.n[2] * ax.n[3];
    wide = LF_SIMD_X86 && fast && simdLevel() >= LF_SIMD_AVX2 && values >= 2 &&
           values < double(INT32_MAX);
    if (wide) {
      pinhole.values = d.values;
      pinhole.offset = d.offset, pinhole.scale = d.scale;
      for (int k = 0; k < 4; k++) {
        pinhole.n[k] = ax.n[k];
        pinhole.frac[k] = ax.frac[k];
        pinhole.max[k] = ax.max[k];
        pinhole.m[k] = fm[k];
      }
      pinhole.unit_s = float(unit_s), pinhole.unit_t = float(unit_t);
      pinhole.st_max[0] = float(ax.st_max[0]), pinhole.st_max[1] = float(ax.st_max[1]);
      pinhole.far = far;
      wide_blend = wideSpan(slab, vq, 3, tint1, tint2, &blend);
    }
  }

  // The fixed-point ST point of (s, t) in sample units; false off the plane's extent.
  // (A point within one fixed-point unit of the extent, as the rasteriser's own points at
  // the plane's edges may be, is taken as on it.)
  bool fixedST(double s, double t, int *fs, int *ft) const {
    const double x = s * unit_s, y = t * unit_t;
    if (!(x >= -1 && x <= ax.st_max[0] + 1 && y >= -1 && y <= ax.st_max[1] + 1))
      return false;
    *fs = int(std::clamp(x, 0.0, ax.st_max[0]));
    *ft = int(std::clamp(y, 0.0, ax.st_max[1]));
    return true;
  }

  // The colour of the two-plane ray (u, v, s, t) seen through the surface of disparity D:
  // the UV samples around (u, v) reprojected through it, sampled bilinearly in s and t and
  // blended bilinearly (the four of them as the resampling kernels blend, in 16-bit lanes;
  // when some miss their ST plane, the others by their normalised weights). False when
  // none reaches its plane.
  bool rayColour(double u, double v, double s, double t, double surface_D, int out[4]) const {
    const Corners c(u, v, ax.n[0], ax.n[1]);
    double D = surface_D;
    const bool beyond = D >= double(far);
    bool void_ray = false;
    if (beyond) {
      double nearest = INFINITY;
      for (int a = 0; a < 2; a++)
        for (int b = 0; b < 2; b++)
          if (c.w[a][b] > 0) {
            const double r = d.at(c.i[a], c.j[b], s, t);
            if (r < double(far))
              nearest = std::min(nearest, r);
          }
      void_ray = !(nearest < INFINITY);
      D = void_ray ? 0.0 : nearest;
    }
    const int one_u = 1 << ax.frac[0], one_v = 1 << ax.frac[1];
    const int wu = std::clamp(int((u - c.i[0]) * one_u), 0, one_u - 1);
    const int wv = std::clamp(int((v - c.j[0]) * one_v), 0, one_v - 1);
    UVRef uv[2][2];
    STCell cells[2][2];
    bool valid[2][2], seen[2][2] = {{false, false}, {false, false}};
    int n_valid = 0, n_seen = 0;
    for (int a = 0; a < 2; a++)
      for (int b = 0; b < 2; b++) {
        uv[a][b] = {f.axis(0, c.i[a]).h + f.axis(1, c.j[b]).h,
                    f.axis(0, c.i[a]).l + f.axis(1, c.j[b]).l};
        double sa, ta;
        int fs, ft;
        valid[a][b] = reproject(job.geometry, u, v, s, t, D, c.i[a], c.j[b], &sa, &ta) &&
                      fixedST(sa, ta, &fs, &ft);
        if (valid[a][b]) {
          cells[a][b] = cellAt(f, ax, fs, ft);
          n_valid++;
          const double r = d.at(c.i[a], c.j[b], sa, ta);
          const bool same = std::fabs(r - D) < kSameSurface;
          seen[a][b] = beyond ? r >= double(far) || (!void_ray && same) : same;
          n_seen += seen[a][b] && c.w[a][b] > 0;
        }
      }
    // Samples that see something else at the surface point (it is hidden from them) drop
    // out, unless all would.
    if (n_seen > 0 && n_seen < n_valid)
      for (int a = 0; a < 2; a++)
        for (int b = 0; b < 2; b++)
          if (valid[a][b] && !seen[a][b]) {
            valid[a][b] = false;
            n_valid--;
          }
    return blendCorners(f, ax, uv, cells, valid, n_valid, wu, wv, out);
  }

  // The colour of ray (u, v, s, t) as a float sum of its corners' bilinear s, t values,
  // weighted: what a lens sample adds.
  bool rayColourF(double u, double v, double s, double t, double D, F4 *colour) const {
    const Corners c(u, v, ax.n[0], ax.n[1]);
    F4 sum = F4::zero();
    float weight = 0;
    for (int a = 0; a < 2; a++)
      for (int b = 0; b < 2; b++) {
        if (!(c.w[a][b] > 0))
          continue;
        double sa, ta;
        int fs, ft;
        if (!reproject(job.geometry, u, v, s, t, D, c.i[a], c.j[b], &sa, &ta) ||
            !fixedST(sa, ta, &fs, &ft))
          continue;
        const UVRef uv = f.uv(c.i[a], c.j[b]);
        const STCell cell = cellAt(f, ax, fs, ft);
        float bw[4];
        cellWeights(cell, ax, bw);
        const float w = float(c.w[a][b]);
        sum = sum + (F4::of(f.at(uv, cell.c[0])) * bw[0] + F4::of(f.at(uv, cell.c[1])) * bw[1] +
                     F4::of(f.at(uv, cell.c[2])) * bw[2] + F4::of(f.at(uv, cell.c[3])) * bw[3]) *
                        w;
        weight += w;
      }
    if (!(weight > 0))
      return false;
    *colour = sum * (1.0f / weight);
    return true;
  }

  // The disparity a lens ray meeting surface D is drawn through: the ST plane from `far` on.
  double drawnAt(double D) const { return D >= double(far) ? 0.0 : D; }

  // The disparity of the focus along the pixel's eye ray (0 on each slab's ST plane).
  double focusDisparity(int col, int row) const {
    const LFFocusGeometry &g = job.focus;
    if (!g.refocus || !job.geometry.parallel)
      return 0;
    const double np = g.np0 + col * g.np_c + row * g.np_r;
    const double lambda = (np - g.nq0) / (g.h_st - g.nq0);
    if (!(lambda > 0))
      return -LF_MAX_DISPARITY;
    return job.geometry.kappa * (1 - 1 / lambda);
  }

  // A thin lens: lens positions on a grid of 1 / m UV steps over the aperture, each ray
  // through the focal point drawn depth-corrected from the surface it meets (its search
  // starting at this pixel's surface, D). m grows with the distance of the surface from
  // the focus, so the blur is sampled about once per ST sample (at most kLensSamples rays).
  bool lens(double u0, double v0, double s0, double t0, double D, int col, int row,
            int out[4]) const {
    const LFAperture &a = *job.aperture;
    const double Df = focusDisparity(col, row);
    constexpr double kLensSamples = 256;
    const double m_cap =
        std::max(1.0, std::floor(std::sqrt(kLensSamples / 3.14159) / (a.support + 0.5)));
    const double m = std::clamp(std::ceil(std::fabs(D - Df)), 1.0, m_cap);
    const double h = 1 / m;
    const int k0 = int(std::ceil(std::max(0.0, u0 - a.support) * m - 1e-9));
    const int k1 = int(std::floor(std::min(double(ax.n[0] - 1), u0 + a.support) * m + 1e-9));
    const int l0 = int(std::ceil(std::max(0.0, v0 - a.support) * m - 1e-9));
    const int l1 = int(std::floor(std::min(double(ax.n[1] - 1), v0 + a.support) * m + 1e-9));
    F4 sum = F4::zero();
    float weight = 0;
    for (int k = k0; k <= k1; k++)
      for (int l = l0; l <= l1; l++) {
        const double la = k * h, lb = l * h;
        const float w = a.weight((la - u0) * (la - u0) + (lb - v0) * (lb - v0));
        if (w == 0)
          continue;
        double sa, ta;
        if (!reproject(job.geometry, u0, v0, s0, t0, Df, la, lb, &sa, &ta))
          continue;
        if (!(sa >= 0 && sa <= ax.n[2] - 1 && ta >= 0 && ta <= ax.n[3] - 1))
          continue;
        const Corners c(la, lb, ax.n[0], ax.n[1]);
        const double Da = drawnAt(surface(d, job.geometry, c, la, lb, sa, ta, D, 1));
        F4 colour;
        if (!rayColourF(la, lb, sa, ta, Da, &colour))
          continue;
        sum = sum + colour * w;
        weight += w;
      }
    return normalised(sum, weight, out);
  }

  // Parallel planes at radius 0: the same steps in single precision, the four UV samples
  // side by side, each sample's shift per unit of disparity worked out once per pixel.
  // Corners whose ray leaves their ST plane drop out, as in rayColour.
  bool fastPinhole(const LFSpanCoord &c, uint8_t *px) const {
    const float fu_max = float(ax.max[0]), fv_max = float(ax.max[1]);
    const float u = float(clampTo(c.u, ax.max[0])) * (1.0f / float(1 << ax.frac[0]));
    const float v = float(clampTo(c.v, ax.max[1])) * (1.0f / float(1 << ax.frac[1]));
    (void)fu_max, (void)fv_max;
    const float s0 = float(c.s) * float(1.0 / unit_s), t0 = float(c.t) * float(1.0 / unit_t);
    const int nu = ax.n[0], nv = ax.n[1], ns = ax.n[2], nt = ax.n[3];
    const int iu = std::min(int(u), std::max(0, nu - 2)),
              iv = std::min(int(v), std::max(0, nv - 2));
    const int i1 = std::min(iu + 1, nu - 1), j1 = std::min(iv + 1, nv - 1);
    const float fu = nu > 1 ? u - float(iu) : 0.0f, fv = nv > 1 ? v - float(iv) : 0.0f;
    const int ci[4] = {iu, i1, iu, i1}, cj[4] = {iv, iv, j1, j1};
    const float w[4] = {(1 - fu) * (1 - fv), fu * (1 - fv), (1 - fu) * fv, fu * fv};
    const float *m = fm;
    const float smax = float(ns - 1), tmax = float(nt - 1);
    float ds[4], dt[4], found[4];
    size_t base[4];
    for (int k = 0; k < 4; k++) {
      const float du = float(ci[k]) - u, dv = float(cj[k]) - v;
      ds[k] = m[0] * du + m[1] * dv;
      dt[k] = m[2] * du + m[3] * dv;
      base[k] = (size_t(ci[k]) * size_t(nv) + size_t(cj[k])) * size_t(ns) * size_t(nt);
    }
    auto read = [&](int k, float s, float t) {
      const int is = int(std::clamp(s, 0.0f, smax) + 0.5f);
      const int it = int(std::clamp(t, 0.0f, tmax) + 0.5f);
      return d.offset + d.scale * float(d.values[base[k] + size_t(is) * size_t(nt) + size_t(it)]);
    };
    bool still[4];  // found[k] reads itself on corner k's view
    float first[4]; // corner k's read at the ray's own ST point
    for (int k = 0; k < 4; k++) {
      found[k] = 0;
      still[k] = false;
      if (!(w[k] > 0))
        continue; // unused
      float D = read(k, s0, t0);
      first[k] = D;
      for (int step = 0; step < kFixedPointSteps; step++) {
        const float next = read(k, s0 + D * ds[k], t0 + D * dt[k]);
        if (next == D) {
          still[k] = true;
          break; // a fixed point: the further steps read the same
        }
        D = next;
      }
      found[k] = D;
    }
    // A corner's own fixed point is not read again.
    auto readAt = [&](int k, float D) {
      return still[k] && D == found[k] ? D : read(k, s0 + D * ds[k], t0 + D * dt[k]);
    };
    float at_D[4];
    bool have = false;
    float D = chooseSurface<float>(found, w, 0.0f, readAt, at_D, &have);
    const bool beyond = D >= far;
    bool void_ray = false;
    if (beyond) {
      float nearest = INFINITY;
      for (int k = 0; k < 4; k++)
        if (w[k] > 0 && first[k] < far)
          nearest = std::min(nearest, first[k]);
      void_ray = !(nearest < INFINITY);
      D = void_ray ? 0.0f : nearest;
      have = false;
    }
    bool seen[4];
    int n_seen = 0;
    for (int k = 0; k < 4; k++) {
      // Corners without weight are never seen (nor read).
      const float r = w[k] > 0 ? (have ? at_D[k] : readAt(k, D)) : 0.0f;
      const bool same = std::fabs(r - D) < float(kSameSurface);
      seen[k] = w[k] > 0 && (beyond ? r >= far || (!void_ray && same) : same);
      n_seen += seen[k] && w[k] > 0;
    }
    LFPinholeFound found_at;
    found_at.iu[0] = iu, found_at.iv[0] = iv;
    found_at.valid[0] = 0;
    for (int k = 0; k < 4; k++) {
      const float x = (s0 + D * ds[k]) * float(unit_s), y = (t0 + D * dt[k]) * float(unit_t);
      const bool on_plane =
          x >= -1 && x <= float(ax.st_max[0]) + 1 && y >= -1 && y <= float(ax.st_max[1]) + 1;
      if (on_plane && (n_seen == 0 || seen[k] || !(w[k] > 0))) {
        found_at.valid[0] |= uint8_t(1 << k);
        found_at.x[k][0] = int(std::clamp(x, 0.0f, float(ax.st_max[0])));
        found_at.y[k][0] = int(std::clamp(y, 0.0f, float(ax.st_max[1])));
      }
    }
    const int one_u = 1 << ax.frac[0], one_v = 1 << ax.frac[1];
    found_at.wu[0] = std::clamp(int(fu * float(one_u)), 0, one_u - 1);
    found_at.wv[0] = std::clamp(int(fv * float(one_v)), 0, one_v - 1);
    blendFound(found_at, 0, px);
    return true;
  }

  // The blend of what fastPinhole (or the wide search) found for pixel `lane` of `found`.
  void blendFound(const LFPinholeFound &found, int lane, uint8_t *px) const {
    const int iu = found.iu[lane], iv = found.iv[lane];
    const int ci[2] = {iu, std::min(iu + 1, ax.n[0] - 1)};
    const int cj[2] = {iv, std::min(iv + 1, ax.n[1] - 1)};
    UVRef uv[2][2];
    STCell cells[2][2];
    bool valid[2][2];
    int n_valid = 0;
    for (int k = 0; k < 4; k++) {
      const int a = k & 1, b = k >> 1;
      uv[a][b] = {f.axis(0, ci[a]).h + f.axis(1, cj[b]).h, f.axis(0, ci[a]).l + f.axis(1, cj[b]).l};
      valid[a][b] = (found.valid[lane] >> k) & 1;
      if (valid[a][b])
        cells[a][b] = cellAt(f, ax, found.x[k][lane], found.y[k][lane]);
      n_valid += valid[a][b];
    }
    int out[4];
    if (blendCorners(f, ax, uv, cells, valid, n_valid, found.wu[lane], found.wv[lane], out))
      writePixel(px, out, tint1, tint2);
  }

  void pixel(const LFSpanCoord &c, int col, int row, uint8_t *px) const {
    if (fast && fastPinhole(c, px))
      return;
    const double u = clampTo(c.u, ax.max[0]) / double(1 << ax.frac[0]);
    const double v = clampTo(c.v, ax.max[1]) / double(1 << ax.frac[1]);
    const double s = c.s / unit_s, t = c.t / unit_t;
    const Corners corners(u, v, ax.n[0], ax.n[1]);
    const double D = surface(d, job.geometry, corners, u, v, s, t, NAN, kFixedPointSteps);
    int out[4];
    if (job.view) {
      uint8_t rgb[3] = {0, 0, 0};
      if (surfaceConfidence(d, job.geometry, corners, u, v, s, t, D) > 0)
        lfDepthColour((job.hi - D) / (job.hi - job.lo), rgb);
      out[1] = rgb[0], out[2] = rgb[1], out[3] = rgb[2];
      writePixel(px, out, 0, 0);
      return;
    }
    const bool drawn = job.aperture->radius > 0 ? lens(u, v, s, t, D, col, row, out)
                                                : rayColour(u, v, s, t, D, out);
    if (drawn)
      writePixel(px, out, tint1, tint2);
  }

  void span(const LFSpanCoord *span, int x0, int row, int count) const {
    const LFDrawState &ds = ops->draw;
    uint8_t *px = ds.frame + LF_PIXEL_BYTES * (size_t(x0) + size_t(row) * size_t(ds.view_width));
#if LF_SIMD_X86
    if (wide) {
      LFPinholeFound found;
      for (int x = 0; x < count; x += 8) {
        const int n = std::min(8, count - x);
        avx2::pinholeFind(pinhole, span + x, n, &found);
        if (wide_blend)
          avx2::pinholeBlend(blend, found, n, px);
        else
          for (int k = 0; k < n; k++)
            blendFound(found, k, px + LF_PIXEL_BYTES * k);
        px += LF_PIXEL_BYTES * n;
      }
      return;
    }
#endif
    for (int x = 0; x < count; x++, px += LF_PIXEL_BYTES)
      pixel(span[x], x0 + x, row, px);
  }
};

} // namespace

double surfaceDisparity(const LFDepth *depth, const LFDepthGeometry &g, double u, double v,
                        double s, double t, float *confidence) {
  const DepthLookup d(depth);
  const Corners c(u, v, depth->nu, depth->nv);
  const double D = surface(d, g, c, u, v, s, t, NAN, kFixedPointSteps);
  *confidence = surfaceConfidence(d, g, c, u, v, s, t, D);
  return D;
}

void depthSpan(const LFSlab *slab, LFSpanCoord *span, int x0, int row, int count, int,
               const void *job) {
  if (count <= 0)
    return;
  const LFDepthJob &j = *static_cast<const LFDepthJob *>(job);
  if (slab->shared->vq)
    Kernel<VQFetch>(slab, j, true).span(span, x0, row, count);
  else
    Kernel<RawFetch>(slab, j, false).span(span, x0, row, count);
}

} // namespace lf
