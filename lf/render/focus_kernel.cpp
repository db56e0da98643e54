// The focus-and-aperture kernel and the ray geometry it evaluates per pixel.
#include "lf/render/focus_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lf/focus.h"
#include "lf/render/plane_map.h"
#include "lf/render/resample.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lf {

namespace {

double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double distance3(const double *a, const double *b) {
  const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(dot3(d, d));
}

} // namespace

LFFocusGeometry focusGeometry(const LFSlab *slab, const LFDrawState &d, double distance) {
  LFFocusGeometry g;
  if (!(distance > 0) || !perspectiveAtEye(d.projection))
    return g;
  const LFShared *sh = slab->shared;
  const LFPlaneMap uv = planeMap(slab->uv_quad), st = planeMap(slab->st_quad);
  const LFPixelRays rays =
      pixelRays(d.model_view, d.projection, d.center_x, d.half_width, d.center_y, d.half_height);
  if (!uv.valid || !st.valid || !rays.valid)
    return g;

  // Fixed-point (s, t) of a point: its plane coordinates times (n - 1) << frac.
  const double scale_s = double((sh->ns - 1) << sh->frac[2]);
  const double scale_t = double((sh->nt - 1) << sh->frac[3]);
  auto stOf = [&](const double X[3], double *s, double *t) {
    double c[2];
    coordOf(st, X, c);
    *s = c[0] * scale_s;
    *t = c[1] * scale_t;
  };

  // UV sample (i, j) lies at plane coordinates (i / (nu - 1), j / (nv - 1)).
  const double step_u = sh->nu > 1 ? 1.0 / (sh->nu - 1) : 0.0;
  const double step_v = sh->nv > 1 ? 1.0 / (sh->nv - 1) : 0.0;
  const double c00[2] = {0, 0}, c10[2] = {step_u, 0}, c01[2] = {0, step_v};
  double q0[3], qi[3], qj[3];
  pointOf(uv, c00, q0);
  pointOf(uv, c10, qi);
  pointOf(uv, c01, qj);
  double p0[3], pc[3], pr[3];
  if (!pointAt(rays, 0, 0, distance, p0) || !pointAt(rays, 1, 0, distance, pc) ||
      !pointAt(rays, 0, 1, distance, pr))
    return g;

  const double *n = st.normal;
  g.h_st = st.offset;
  g.nq0 = dot3(n, q0);
  g.nq_i = dot3(n, qi) - g.nq0;
  g.nq_j = dot3(n, qj) - g.nq0;
  double s, t;
  stOf(q0, &g.sq0, &g.tq0);
  stOf(qi, &s, &t);
  g.sq_i = s - g.sq0;
  g.tq_i = t - g.tq0;
  stOf(qj, &s, &t);
  g.sq_j = s - g.sq0;
  g.tq_j = t - g.tq0;
  g.np0 = dot3(n, p0);
  g.np_c = dot3(n, pc) - g.np0;
  g.np_r = dot3(n, pr) - g.np0;
  stOf(p0, &g.sp0, &g.tp0);
  stOf(pc, &s, &t);
  g.sp_c = s - g.sp0;
  g.tp_c = t - g.tp0;
  stOf(pr, &s, &t);
  g.sp_r = s - g.sp0;
  g.tp_r = t - g.tp0;

  // UV steps without a component along the ST plane's normal: the planes are parallel and
  // every ray of a pixel meets the ST plane at the same fraction of its way to the focus.
  g.parallel = std::fabs(g.nq_i) <= 1e-9 * distance3(qi, q0) &&
               std::fabs(g.nq_j) <= 1e-9 * distance3(qj, q0);
  if (g.parallel)
    g.nq_i = g.nq_j = 0;
  g.refocus = true;
  return g;
}

LFAperture makeAperture(double radius, int shape) {
  LFAperture a;
  if (!(radius >= LF_MIN_APERTURE))
    return a;
  const double r = std::min(radius, LF_MAX_APERTURE);
  const bool gauss = shape == LF_APERTURE_GAUSS;
  const double sigma = r / 2;
  a.radius = r;
  a.support = gauss ? std::max(1.5 * r, 1.0) : r + 0.5;
  a.weights.resize(size_t(a.support * a.support * LFAperture::kSteps) + 1);
  for (size_t k = 0; k < a.weights.size(); k++) {
    const double d2 = (double(k) + 0.5) / LFAperture::kSteps; // the middle of the entry
    const double d = std::sqrt(d2);
    double w;
    if (d > a.support)
      w = 0;
    else if (gauss)
      w = std::exp(-d2 / (2 * sigma * sigma));
    else
      w = std::clamp(r + 0.5 - d, 0.0, 1.0);
    a.weights[k] = float(w);
  }
  return a;
}

namespace {

// A UV sample's share of its sample addresses.
struct UVRef {
  int h, l;
};

// Sample addresses of a raw slab: the sum of the eight table entries.
struct RawFetch {
  const uint8_t *samples;
  const int *const *hi;
  const int *const *lo;
  explicit RawFetch(const LFSlab *slab)
      : samples(slab->samples), hi(slab->shared->hi), lo(slab->shared->lo) {}
  UVRef uv(int i, int j) const { return {hi[0][i] + lo[0][i] + hi[1][j] + lo[1][j], 0}; }
  const uint8_t *at(UVRef r, int is, int it) const {
    return samples + 4 * size_t(r.h + hi[2][is] + lo[2][is] + hi[3][it] + lo[3][it]);
  }
};

// Sample addresses of a vector-quantised slab: the coarse entries give the tile's
// codeword number (kept below the codebook size), the fine entries the sample inside it.
struct VQFetch {
  const uint16_t *indices;
  const uint8_t *codebook;
  const int *const *hi;
  const int *const *lo;
  int bits;
  uint32_t last_code;
  explicit VQFetch(const LFSlab *slab)
      : indices(reinterpret_cast<const uint16_t *>(slab->samples)),
        codebook(static_cast<const uint8_t *>(slab->shared->vq->codebook)), hi(slab->shared->hi),
        lo(slab->shared->lo) {
    const LFVQ *vq = slab->shared->vq;
    bits = vq->ubits + vq->vbits + vq->sbits + vq->tbits;
    last_code = uint32_t(vq->tiles - 1);
  }
  UVRef uv(int i, int j) const { return {hi[0][i] + hi[1][j], lo[0][i] + lo[1][j]}; }
  const uint8_t *at(UVRef r, int is, int it) const {
    const uint32_t code = std::min(uint32_t(indices[r.h + hi[2][is] + hi[3][it]]), last_code);
    return codebook + 4 * ((size_t(code) << bits) + size_t(r.l + lo[2][is] + lo[3][it]));
  }
};

// A ray of the aperture: its UV sample and the fixed-point ST point it meets.
struct Tap {
  UVRef uv;
  int s, t;
};

struct Axes {
  int frac[4], mask[4], max[4];
  int n[4];
  double st_max[2]; // the last ST sample, in fixed point: the plane's extent
  explicit Axes(const LFShared *sh) {
    const int counts[4] = {sh->nu, sh->nv, sh->ns, sh->nt};
    for (int a = 0; a < 4; a++) {
      n[a] = counts[a];
      frac[a] = sh->frac[a];
      mask[a] = (1 << frac[a]) - 1;
      max[a] = (n[a] << frac[a]) - 1;
    }
    st_max[0] = double((n[2] - 1) << frac[2]);
    st_max[1] = double((n[3] - 1) << frac[3]);
  }
};

inline int32_t clampTo(int32_t c, int32_t max) { return c < 0 ? 0 : (c > max ? max : c); }

// The s, t bilinear value of a tap: along s first, then along t, as the specified kernels.
template <typename Fetch> void stValue(const Fetch &f, const Axes &ax, const Tap &p, int out[4]) {
  const int is = p.s >> ax.frac[2], ws = p.s & ax.mask[2];
  const int it = p.t >> ax.frac[3], wt = p.t & ax.mask[3];
  const uint8_t *a = f.at(p.uv, is, it), *b = f.at(p.uv, is + 1, it);
  const uint8_t *c = f.at(p.uv, is, it + 1), *e = f.at(p.uv, is + 1, it + 1);
  for (int k = 0; k < 4; k++) {
    const int s0 = lfLerp(a[k], b[k], ws, ax.frac[2]);
    const int s1 = lfLerp(c[k], e[k], ws, ax.frac[2]);
    out[k] = lfLerp(s0, s1, wt, ax.frac[3]);
  }
}

// Writes bytes 1..3 of the pixel, each plus its tint modulo 256; byte 0 is kept.
inline void writePixel(uint8_t *pixel, const int *value, int tint1, int tint2) {
  pixel[1] = uint8_t(value[1] + tint1);
  pixel[2] = uint8_t(value[2] + tint2);
  pixel[3] = uint8_t(value[3]);
}

// The radius-0 blend of four valid corners c[du][dv]: along u, then along v.
inline int blendUV(const int c[2][2], const Axes &ax, int wu, int wv) {
  const int v0 = lfLerp(c[0][0], c[1][0], wu, ax.frac[0]);
  const int v1 = lfLerp(c[0][1], c[1][1], wu, ax.frac[0]);
  return lfLerp(v0, v1, wv, ax.frac[1]);
}

// The per-pixel ray geometry: where the ray of UV sample (i, j) meets the ST plane.
struct PixelRays {
  const LFFocusGeometry &g;
  double np = 0, sp = 0, tp = 0;
  // Parallel planes: s(i, j) = s0 + i si + j sj; ok false when no ray meets the plane.
  bool ok = true;
  double s0 = 0, si = 0, sj = 0, t0 = 0, ti = 0, tj = 0;

  PixelRays(const LFFocusGeometry &geometry, double c, double r) : g(geometry) {
    np = g.np0 + c * g.np_c + r * g.np_r;
    sp = g.sp0 + c * g.sp_c + r * g.sp_r;
    tp = g.tp0 + c * g.tp_c + r * g.tp_r;
    if (g.parallel) {
      const double lambda = (g.h_st - g.nq0) / (np - g.nq0);
      ok = std::isfinite(lambda);
      const double k = 1 - lambda;
      s0 = k * g.sq0 + lambda * sp;
      t0 = k * g.tq0 + lambda * tp;
      si = k * g.sq_i;
      sj = k * g.sq_j;
      ti = k * g.tq_i;
      tj = k * g.tq_j;
    }
  }

  // The fixed-point ST point of the ray of UV sample (i, j); false when it misses the
  // plane's extent.
  bool at(int i, int j, const Axes &ax, int *s_out, int *t_out) const {
    double s, t;
    if (g.parallel) {
      if (!ok)
        return false;
      s = s0 + i * si + j * sj;
      t = t0 + i * ti + j * tj;
    } else {
      const double nq = g.nq0 + i * g.nq_i + j * g.nq_j;
      const double lambda = (g.h_st - nq) / (np - nq);
      const double sq = g.sq0 + i * g.sq_i + j * g.sq_j, tq = g.tq0 + i * g.tq_i + j * g.tq_j;
      s = sq + lambda * (sp - sq);
      t = tq + lambda * (tp - tq);
    }
    if (!(s >= 0 && s <= ax.st_max[0] && t >= 0 && t <= ax.st_max[1]))
      return false;
    *s_out = int(s);
    *t_out = int(t);
    return true;
  }
};

// Accumulated weighted colours of one pixel.
struct Sum {
  float c[4] = {0, 0, 0, 0};
  float w = 0;
  void add(const int *value, float weight) {
    for (int k = 1; k < 4; k++)
      c[k] += weight * float(value[k]);
    w += weight;
  }
  // The normalised colour rounded to the nearest value; false when nothing contributed.
  bool result(int *value) const {
    if (!(w > 0))
      return false;
    const float inv = 1.0f / w;
    value[0] = 0;
    for (int k = 1; k < 4; k++)
      value[k] = std::min(255, int(c[k] * inv + 0.5f));
    return true;
  }
};

template <typename Fetch> struct Kernel {
  const LFSlab *slab;
  const LFFocusJob &job;
  const Fetch f;
  const Axes ax;
  int tint1, tint2;

  Kernel(const LFSlab *s, const LFFocusJob &j, bool vq)
      : slab(s), job(j), f(s), ax(s->shared), tint1(0), tint2(0) {
    if (vq && plane_view) {
      tint1 = 30;
      tint2 = 10;
    }
  }

  // Radius 0: the four UV samples around (u, v) with bilinear weights.
  void pinhole(const LFSpanCoord &c, int col, int row, uint8_t *pixel) const {
    const int u = clampTo(c.u, ax.max[0]), v = clampTo(c.v, ax.max[1]);
    const int iu = u >> ax.frac[0], wu = u & ax.mask[0];
    const int iv = v >> ax.frac[1], wv = v & ax.mask[1];
    const int iu1 = std::min(iu + 1, ax.n[0] - 1), iv1 = std::min(iv + 1, ax.n[1] - 1);
    const int ci[2] = {iu, iu1}, cj[2] = {iv, iv1};
    Tap taps[2][2];
    bool valid[2][2];
    int n_valid = 0;
    const LFFocusGeometry &g = job.geometry;
    if (g.refocus) {
      const PixelRays rays(g, col, row);
      for (int du = 0; du < 2; du++)
        for (int dv = 0; dv < 2; dv++) {
          Tap &t = taps[du][dv];
          t.uv = f.uv(ci[du], cj[dv]);
          valid[du][dv] = rays.at(ci[du], cj[dv], ax, &t.s, &t.t);
          n_valid += valid[du][dv];
        }
    } else {
      const int s = clampTo(c.s, ax.max[2]), t = clampTo(c.t, ax.max[3]);
      for (int du = 0; du < 2; du++)
        for (int dv = 0; dv < 2; dv++) {
          taps[du][dv] = {f.uv(ci[du], cj[dv]), s, t};
          valid[du][dv] = true;
        }
      n_valid = 4;
    }
    if (n_valid == 0)
      return;
    int values[2][2][4];
    for (int du = 0; du < 2; du++)
      for (int dv = 0; dv < 2; dv++)
        if (valid[du][dv])
          stValue(f, ax, taps[du][dv], values[du][dv]);
    int out[4];
    if (n_valid == 4) {
      // The specified renderer's quadrilinear blend, exactly.
      for (int k = 1; k < 4; k++) {
        const int corners[2][2] = {{values[0][0][k], values[0][1][k]},
                                   {values[1][0][k], values[1][1][k]}};
        out[k] = blendUV(corners, ax, wu, wv);
      }
    } else {
      const int one_u = 1 << ax.frac[0], one_v = 1 << ax.frac[1];
      const int wus[2] = {one_u - wu, wu}, wvs[2] = {one_v - wv, wv};
      Sum sum;
      for (int du = 0; du < 2; du++)
        for (int dv = 0; dv < 2; dv++)
          if (valid[du][dv])
            sum.add(values[du][dv], float(wus[du] * wvs[dv]));
      if (!sum.result(out))
        return;
    }
    writePixel(pixel, out, tint1, tint2);
  }

  // An aperture: every UV sample within its support around (u, v), weighted.
  void aperture(const LFSpanCoord &c, int col, int row, uint8_t *pixel) const {
    const LFAperture &a = *job.aperture;
    const double uc = double(clampTo(c.u, ax.max[0])) / (1 << ax.frac[0]);
    const double vc = double(clampTo(c.v, ax.max[1])) / (1 << ax.frac[1]);
    const int i0 = std::max(0, int(std::ceil(uc - a.support)));
    const int i1 = std::min(ax.n[0] - 1, int(std::floor(uc + a.support)));
    const int j0 = std::max(0, int(std::ceil(vc - a.support)));
    const int j1 = std::min(ax.n[1] - 1, int(std::floor(vc + a.support)));
    const LFFocusGeometry &g = job.geometry;
    const PixelRays rays(g, col, row);
    const int s_own = clampTo(c.s, ax.max[2]), t_own = clampTo(c.t, ax.max[3]);
    Sum sum;
    for (int i = i0; i <= i1; i++) {
      const double dx2 = (i - uc) * (i - uc);
      for (int j = j0; j <= j1; j++) {
        const float w = a.weight(dx2 + (j - vc) * (j - vc));
        if (w == 0)
          continue;
        Tap t{f.uv(i, j), s_own, t_own};
        if (g.refocus && !rays.at(i, j, ax, &t.s, &t.t))
          continue;
        int value[4];
        stValue(f, ax, t, value);
        sum.add(value, w);
      }
    }
    int out[4];
    if (sum.result(out))
      writePixel(pixel, out, tint1, tint2);
  }

  void span(const LFSpanCoord *span, int x0, int row, int count) const {
    const LFDrawState &d = ops->draw;
    uint8_t *pixel = d.frame + LF_PIXEL_BYTES * (size_t(x0) + size_t(row) * size_t(d.view_width));
    const bool pin = job.aperture->radius == 0;
    for (int x = 0; x < count; x++, pixel += LF_PIXEL_BYTES) {
      if (pin)
        pinhole(span[x], x0 + x, row, pixel);
      else
        aperture(span[x], x0 + x, row, pixel);
    }
  }
};

} // namespace

void focusSpan(const LFSlab *slab, LFSpanCoord *span, int x0, int row, int count, int,
               const void *job) {
  if (count <= 0)
    return;
  const LFFocusJob &j = *static_cast<const LFFocusJob *>(job);
  if (slab->shared->vq)
    Kernel<VQFetch>(slab, j, true).span(span, x0, row, count);
  else
    Kernel<RawFetch>(slab, j, false).span(span, x0, row, count);
}

bool focusSample(const LFSlab *slab, int i, int j, double s, double t, float rgb[3]) {
  const LFShared *sh = slab->shared;
  const Axes ax(sh);
  if (i < 0 || i >= sh->nu || j < 0 || j >= sh->nv)
    return false;
  if (!(s >= 0 && s <= ax.st_max[0] && t >= 0 && t <= ax.st_max[1]))
    return false;
  int value[4];
  if (sh->vq) {
    const VQFetch f(slab);
    stValue(f, ax, Tap{f.uv(i, j), int(s), int(t)}, value);
  } else {
    const RawFetch f(slab);
    stValue(f, ax, Tap{f.uv(i, j), int(s), int(t)}, value);
  }
  for (int k = 0; k < 3; k++)
    rgb[k] = float(value[k + 1]);
  return true;
}

} // namespace lf
