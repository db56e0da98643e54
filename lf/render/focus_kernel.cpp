// The focus-and-aperture kernel and the ray geometry it evaluates per pixel.
#include "lf/render/focus_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lf/base/plane_map.h"
#include "lf/base/simd.h"
#include "lf/base/thread_pool.h"
#include "lf/focus.h"
#include "lf/render/resample.h"
#include "lf/render/row_bands.h"
#include "lf/render/sample_fetch.h"
#include "lf/render/span_wide.h"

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
  a.past = a.weights.size();
  while (a.past > 1 && a.weights[a.past - 1] == 0)
    a.past--;
  a.plateau = 1;
  while (a.plateau < a.past && a.weights[a.plateau] == a.weights[0])
    a.plateau++;
  return a;
}

namespace {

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

template <typename Fetch> struct Kernel {
  const LFFocusJob &job;
  const LFSlab *slab;
  const bool vq;
  const Fetch f;
  const Axes ax;
  int tint1 = 0, tint2 = 0;

  Kernel(const LFSlab *s, const LFFocusJob &j, bool quantised)
      : job(j), slab(s), vq(quantised), f(s), ax(s->shared) {
    const LFTint tint = planeViewTint(vq, 3);
    tint1 = tint.byte1;
    tint2 = tint.byte2;
  }

  // Radius 0 with a focus distance: the four UV samples around (u, v) with bilinear
  // weights, each read where its ray through the pixel's focal point meets the ST plane;
  // with all four contributing, the resampling kernels' quadrilinear blend exactly. (Without
  // refocus, focusSpan draws with the quadrilinear kernels themselves.)

  void pinhole(const LFSpanCoord &c, int col, int row, uint8_t *pixel) const {
    const int u = clampTo(c.u, ax.max[0]), v = clampTo(c.v, ax.max[1]);
    const int iu = u >> ax.frac[0], wu = u & ax.mask[0];
    const int iv = v >> ax.frac[1], wv = v & ax.mask[1];
    const int ci[2] = {iu, std::min(iu + 1, ax.n[0] - 1)};
    const int cj[2] = {iv, std::min(iv + 1, ax.n[1] - 1)};
    UVRef uv[2][2];
    STCell cells[2][2];
    bool valid[2][2];
    int n_valid = 0;
    for (int du = 0; du < 2; du++)
      for (int dv = 0; dv < 2; dv++)
        uv[du][dv] = {f.axis(0, ci[du]).h + f.axis(1, cj[dv]).h,
                      f.axis(0, ci[du]).l + f.axis(1, cj[dv]).l};
    const PixelRays rays(job.geometry, col, row);
    for (int du = 0; du < 2; du++)
      for (int dv = 0; dv < 2; dv++) {
        int s, t;
        valid[du][dv] = rays.at(ci[du], cj[dv], ax, &s, &t);
        if (valid[du][dv]) {
          cells[du][dv] = cellAt(f, ax, s, t);
          n_valid++;
        }
      }
    if (n_valid == 0)
      return;
    int out[4];
    if (!blendCorners(f, ax, uv, cells, valid, n_valid, wu, wv, out))
      return;
    writePixel(pixel, out, tint1, tint2);
  }

  // What an aperture needs of one pixel.
  struct Pixel {
    double uc, vc;                 // (u, v) in UV sample units
    int i0, i1, j0, j1;            // its window of UV samples
    STCell cell;                   // without refocus: its own ST point
    double s0, si, sj, t0, ti, tj; // with refocus on parallel planes: the rays' ST points
    double np, sp, tp;             // with refocus on other planes: the focal point
    bool ok;                       // some ray can meet the ST plane
  };

  void preparePixel(const LFSpanCoord &c, int col, int row, Pixel &p) const {
    const LFAperture &a = *job.aperture;
    p.uc = double(clampTo(c.u, ax.max[0])) / (1 << ax.frac[0]);
    p.vc = double(clampTo(c.v, ax.max[1])) / (1 << ax.frac[1]);
    p.i0 = std::max(0, int(std::ceil(p.uc - a.support)));
    p.i1 = std::min(ax.n[0] - 1, int(std::floor(p.uc + a.support)));
    p.j0 = std::max(0, int(std::ceil(p.vc - a.support)));
    p.j1 = std::min(ax.n[1] - 1, int(std::floor(p.vc + a.support)));
    const LFFocusGeometry &g = job.geometry;
    p.ok = p.i0 <= p.i1 && p.j0 <= p.j1;
    if (!g.refocus) {
      p.cell = cellAt(f, ax, clampTo(c.s, ax.max[2]), clampTo(c.t, ax.max[3]));
      return;
    }
    const PixelRays rays(g, col, row);
    p.ok = p.ok && rays.ok;
    p.s0 = rays.s0, p.si = rays.si, p.sj = rays.sj;
    p.t0 = rays.t0, p.ti = rays.ti, p.tj = rays.tj;
    p.np = rays.np, p.sp = rays.sp, p.tp = rays.tp;
  }

  // The fixed-point ST point of the ray of UV sample (i, j) through the pixel's focal point;
  // false when it misses the plane's extent.
  bool rayAt(const Pixel &p, int i, int j, int *s_out, int *t_out) const {
    const LFFocusGeometry &g = job.geometry;
    double s, t;
    if (g.parallel) {
      s = p.s0 + i * p.si + j * p.sj;
      t = p.t0 + i * p.ti + j * p.tj;
    } else {
      const double nq = g.nq0 + i * g.nq_i + j * g.nq_j;
      const double lambda = (g.h_st - nq) / (p.np - nq);
      const double sq = g.sq0 + i * g.sq_i + j * g.sq_j, tq = g.tq0 + i * g.tq_i + j * g.tq_j;
      s = sq + lambda * (p.sp - sq);
      t = tq + lambda * (p.tp - tq);
    }
    if (!(s >= 0 && s <= ax.st_max[0] && t >= 0 && t <= ax.st_max[1]))
      return false;
    *s_out = int(s);
    *t_out = int(t);
    return true;
  }

  // A pixel an aperture draws: its coordinates and where in the frame it goes.
  struct Entry {
    const LFSpanCoord *coord;
    int col, row;
  };
  // Pixels drawn together: a band of rows, this many columns wide.
  static constexpr int kTileColumns = 32;
  static constexpr int kTilePixels = LF_ROW_BAND * kTileColumns;

  // An aperture over up to kTilePixels pixels: every UV sample within the support around
  // each pixel's (u, v), weighted, sampled bilinearly in s, t in floating point. The rays
  // of one UV sample are gathered for all the pixels in turn, so that neighbouring pixels
  // read neighbouring samples of that sample's slice. Pixels are written in order, so of
  // two entries for one pixel the later wins.
  void apertureTile(const Entry *entries, int count) const {
#if LF_SIMD_X86
    const int level = simdLevel();
    LFWideSpan k;
    if (level >= LF_SIMD_AVX2 && wideSpan(slab, vq, 3, tint1, tint2, &k)) {
      apertureLanes(k, level, entries, count);
      return;
    }
#endif
    const LFAperture &a = *job.aperture;
    const bool refocus = job.geometry.refocus;
    Pixel px[kTilePixels];
    int I0 = ax.n[0], I1 = -1, J0 = ax.n[1], J1 = -1;
    for (int x = 0; x < count; x++) {
      Pixel &p = px[x];
      preparePixel(*entries[x].coord, entries[x].col, entries[x].row, p);
      if (!p.ok)
        continue;
      I0 = std::min(I0, p.i0), I1 = std::max(I1, p.i1);
      J0 = std::min(J0, p.j0), J1 = std::max(J1, p.j1);
    }
    // Without refocus the four samples of a pixel's cell are summed apart (one blend at
    // the end); with refocus each ray's blend goes into sums[x][0].
    F4 sums[kTilePixels][4];
    float weights[kTilePixels];
    for (int x = 0; x < count; x++) {
      for (F4 &v : sums[x])
        v = F4::zero();
      weights[x] = 0;
    }
    for (int i = I0; i <= I1; i++)
      for (int j = J0; j <= J1; j++) {
        const UVRef uv = f.uv(i, j);
        for (int x = 0; x < count; x++) {
          const Pixel &p = px[x];
          if (!p.ok || i < p.i0 || i > p.i1 || j < p.j0 || j > p.j1)
            continue;
          const float w = a.weight((i - p.uc) * (i - p.uc) + (j - p.vc) * (j - p.vc));
          if (w == 0)
            continue;
          F4 *sum = sums[x];
          if (!refocus) {
            for (int k = 0; k < 4; k++)
              sum[k] = sum[k] + F4::of(f.at(uv, p.cell.c[k])) * w;
          } else {
            int s, t;
            if (!rayAt(p, i, j, &s, &t))
              continue;
            const STCell cell = cellAt(f, ax, s, t);
            float b[4];
            cellWeights(cell, ax, b);
            sum[0] =
                sum[0] + (F4::of(f.at(uv, cell.c[0])) * b[0] + F4::of(f.at(uv, cell.c[1])) * b[1] +
                          F4::of(f.at(uv, cell.c[2])) * b[2] + F4::of(f.at(uv, cell.c[3])) * b[3]) *
                             w;
          }
          weights[x] += w;
        }
      }
    const LFDrawState &d = ops->draw;
    for (int x = 0; x < count; x++) {
      F4 sum = sums[x][0];
      if (!refocus) {
        float b[4];
        cellWeights(px[x].cell, ax, b);
        sum = sums[x][0] * b[0] + sums[x][1] * b[1] + sums[x][2] * b[2] + sums[x][3] * b[3];
      }
      int out[4];
      if (normalised(sum, weights[x], out))
        writePixel(d.frame + LF_PIXEL_BYTES * (size_t(entries[x].col) +
                                               size_t(entries[x].row) * size_t(d.view_width)),
                   out, tint1, tint2);
    }
  }

#if LF_SIMD_X86
  // apertureTile in the wide kernels: each pixel prepared and finished as apertureTile
  // prepares and finishes it, the sums made by apertureSums (span_wide.h).
  void apertureLanes(const LFWideSpan &k, int level, const Entry *entries, int count) const {
    const LFAperture &a = *job.aperture;
    const bool refocus = job.geometry.refocus;
    static thread_local LFApertureLanes lanes;
    static thread_local LFApertureSums sums;
    Pixel px[LFApertureLanes::kLanes];
    for (int x = 0; x < count; x++) {
      Pixel &p = px[x];
      preparePixel(*entries[x].coord, entries[x].col, entries[x].row, p);
      lanes.uc[x] = p.uc, lanes.vc[x] = p.vc;
      lanes.i0[x] = p.ok ? p.i0 : 1, lanes.i1[x] = p.ok ? p.i1 : 0;
      lanes.j0[x] = p.j0, lanes.j1[x] = p.j1;
      if (!refocus) {
        const LFSpanCoord &c = *entries[x].coord;
        lanes.s[x] = clampTo(c.s, ax.max[2]);
        lanes.t[x] = clampTo(c.t, ax.max[3]);
      } else {
        lanes.s0[x] = p.s0, lanes.si[x] = p.si, lanes.sj[x] = p.sj;
        lanes.t0[x] = p.t0, lanes.ti[x] = p.ti, lanes.tj[x] = p.tj;
        lanes.np[x] = p.np, lanes.sp[x] = p.sp, lanes.tp[x] = p.tp;
      }
    }
    for (int x = count; x < (count + 15) / 16 * 16; x++) {
      lanes.i0[x] = lanes.j0[x] = 1;
      lanes.i1[x] = lanes.j1[x] = 0;
      lanes.uc[x] = lanes.vc[x] = 0;
      lanes.s[x] = lanes.t[x] = 0;
      lanes.s0[x] = lanes.si[x] = lanes.sj[x] = lanes.t0[x] = lanes.ti[x] = lanes.tj[x] = 0;
      lanes.np[x] = lanes.sp[x] = lanes.tp[x] = 0;
    }
    const LFApertureTable table{a.weights.data(), int(a.past), int(a.plateau), LFAperture::kSteps};
    if (level >= LF_SIMD_AVX512)
      avx512::apertureSums(k, job.geometry, table, lanes, count, &sums);
    else
      avx2::apertureSums(k, job.geometry, table, lanes, count, &sums);
    const LFDrawState &d = ops->draw;
    for (int x = 0; x < count; x++) {
      F4 part[4];
      for (int c = 0; c < (refocus ? 1 : 4); c++) {
        const float v[4] = {0, sums.sum[c][0][x], sums.sum[c][1][x], sums.sum[c][2][x]};
        part[c] = F4::load(v);
      }
      F4 sum = part[0];
      if (!refocus) {
        float b[4];
        cellWeights(px[x].cell, ax, b);
        sum = part[0] * b[0] + part[1] * b[1] + part[2] * b[2] + part[3] * b[3];
      }
      int out[4];
      if (normalised(sum, sums.weight[x], out))
        writePixel(d.frame + LF_PIXEL_BYTES * (size_t(entries[x].col) +
                                               size_t(entries[x].row) * size_t(d.view_width)),
                   out, tint1, tint2);
    }
  }
#endif

  // The kept spans of one part, band by band and in tiles of kTileColumns columns, each
  // band's spans in the order they came.
  void drawKept(LFFocusSpans::Part &kept) const {
    std::vector<LFFocusSpans::Span> &spans = kept.spans;
    std::stable_sort(spans.begin(), spans.end(), [](const auto &a, const auto &b) {
      return a.row / LF_ROW_BAND < b.row / LF_ROW_BAND;
    });
    std::vector<Entry> entries(kTilePixels);
    for (size_t b0 = 0; b0 < spans.size() && !lfCancelRequested();) {
      size_t b1 = b0;
      int lo = spans[b0].x0, hi = spans[b0].x0 + spans[b0].count;
      while (b1 < spans.size() && spans[b1].row / LF_ROW_BAND == spans[b0].row / LF_ROW_BAND) {
        lo = std::min(lo, spans[b1].x0);
        hi = std::max(hi, spans[b1].x0 + spans[b1].count);
        b1++;
      }
      for (int c0 = lo; c0 < hi; c0 += kTileColumns) {
        int n = 0;
        for (size_t k = b0; k < b1; k++) {
          const LFFocusSpans::Span &s = spans[k];
          const int from = std::max(c0, s.x0), to = std::min(c0 + kTileColumns, s.x0 + s.count);
          for (int col = from; col < to; col++) {
            if (n == kTilePixels) {
              apertureTile(entries.data(), n);
              n = 0;
            }
            entries[size_t(n++)] = {&kept.coords[s.first + size_t(col - s.x0)], col, s.row};
          }
        }
        if (n > 0)
          apertureTile(entries.data(), n);
      }
      b0 = b1;
    }
    spans.clear();
    kept.coords.clear();
  }

  void span(const LFSpanCoord *span, int x0, int row, int count, int part) const {
    if (job.aperture->radius > 0) {
      LFFocusSpans::Part &kept = job.spans->part[part];
      kept.spans.push_back({row, x0, count, kept.coords.size()});
      kept.coords.insert(kept.coords.end(), span, span + count);
      return;
    }
    const LFDrawState &d = ops->draw;
    uint8_t *pixel = d.frame + LF_PIXEL_BYTES * (size_t(x0) + size_t(row) * size_t(d.view_width));
#if LF_SIMD_X86
    const int level = simdLevel();
    LFWideSpan k;
    if (level >= LF_SIMD_AVX2 && wideSpan(slab, vq, 3, tint1, tint2, &k)) {
      // The wide kernels draw the pixels whose four rays meet the ST plane, and hand back
      // those of which only some do, a step of columns at a time.
      constexpr int kStep = 256;
      int rest[kStep];
      for (int x = 0; x < count; x += kStep) {
        const int n = std::min(kStep, count - x);
        uint8_t *at = pixel + LF_PIXEL_BYTES * size_t(x);
        const int left =
            level >= LF_SIMD_AVX512
                ? avx512::drawRaysSpan(k, job.geometry, span + x, x0 + x, row, at, n, rest)
                : avx2::drawRaysSpan(k, job.geometry, span + x, x0 + x, row, at, n, rest);
        for (int i = 0; i < left; i++)
          pinhole(span[x + rest[i]], x0 + x + rest[i], row, at + LF_PIXEL_BYTES * rest[i]);
      }
      return;
    }
#endif
    for (int x = 0; x < count; x++, pixel += LF_PIXEL_BYTES)
      pinhole(span[x], x0 + x, row, pixel);
  }
};

} // namespace

void focusSpan(const LFSlab *slab, LFSpanCoord *span, int x0, int row, int count, int part,
               const void *job) {
  if (count <= 0)
    return;
  const LFFocusJob &j = *static_cast<const LFFocusJob *>(job);
  // The pinhole on each slab's ST plane is LF_METHOD_DRAW's quadrilinear filter: its kernels,
  // at the instruction-set level in force.
  if (j.aperture->radius == 0 && !j.geometry.refocus) {
    spanWithFilter(slab, span, x0, row, count, 3);
    return;
  }
  if (slab->shared->vq)
    Kernel<VQFetch>(slab, j, true).span(span, x0, row, count, part);
  else
    Kernel<RawFetch>(slab, j, false).span(span, x0, row, count, part);
}

void focusDone(const LFSlab *slab, int part, const void *job) {
  const LFFocusJob &j = *static_cast<const LFFocusJob *>(job);
  LFFocusSpans::Part &kept = j.spans->part[part];
  if (kept.spans.empty())
    return;
  if (slab->shared->vq)
    Kernel<VQFetch>(slab, j, true).drawKept(kept);
  else
    Kernel<RawFetch>(slab, j, false).drawKept(kept);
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
    stValue(f, ax, f.uv(i, j), cellAt(f, ax, int(s), int(t)), value);
  } else {
    const RawFetch f(slab);
    stValue(f, ax, f.uv(i, j), cellAt(f, ax, int(s), int(t)), value);
  }
  for (int k = 0; k < 3; k++)
    rgb[k] = float(value[k + 1]);
  return true;
}

} // namespace lf
