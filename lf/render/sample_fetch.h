// Reading a slab's samples as every kernel does (the resampling kernels of resample.cpp, the
// focus and depth-corrected kernels): addresses through the index tables, for raw and
// vector-quantised slabs alike, the cell of four samples around an ST point, the blends
// of the resampling kernels in integers and in float lanes, and the plane view's tint.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "lf/context_state.h"
#include "lf/lf.h"
#include "lf/render/blend_sse2.h"
#include "lf/render/resample.h"

namespace lf {

// A UV sample's share of a sample's address, and an ST point's: the sum of their coarse
// (h) and fine (l) table entries. A fetch adds one of each and reads the sample there.
struct UVRef {
  int h, l;
};
struct STRef {
  int h, l;
};

// The two kinds of slab, behind one interface: uv(i, j) and st(s, t) give the shares of a UV
// sample and an ST sample, axis(a, i) the share of index i along axis a (0 u .. 3 t; the
// shares of the axes add up), and at(uv, st) the 4-byte sample they address.

// Sample addresses of a raw slab: the sum of the eight table entries.
struct RawFetch {
  const uint8_t *samples;
  const int *const *hi;
  const int *const *lo;
  explicit RawFetch(const LFSlab *slab)
      : samples(slab->samples), hi(slab->shared->hi), lo(slab->shared->lo) {}
  UVRef uv(int i, int j) const { return {hi[0][i] + lo[0][i] + hi[1][j] + lo[1][j], 0}; }
  STRef st(int is, int it) const { return {hi[2][is] + lo[2][is] + hi[3][it] + lo[3][it], 0}; }
  // One axis's share, to be added up: axis(0, i) + axis(1, j) is uv(i, j).
  UVRef axis(int a, int i) const { return {hi[a][i] + lo[a][i], 0}; }
  const uint8_t *at(UVRef a, STRef b) const { return samples + 4 * size_t(a.h + b.h); }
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
  STRef st(int is, int it) const { return {hi[2][is] + hi[3][it], lo[2][is] + lo[3][it]}; }
  UVRef axis(int a, int i) const { return {hi[a][i], lo[a][i]}; }
  const uint8_t *at(UVRef a, STRef b) const {
    const uint32_t code = std::min(uint32_t(indices[a.h + b.h]), last_code);
    return codebook + 4 * ((size_t(code) << bits) + size_t(a.l + b.l));
  }
};

struct Axes {
  int frac[4], mask[4], max[4];
  int n[4];
  double st_max[2];   // the last ST sample, in fixed point: the plane's extent
  float inv_s, inv_t; // 1 / 2^frac of s and t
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
    inv_s = 1.0f / float(1 << frac[2]);
    inv_t = 1.0f / float(1 << frac[3]);
  }
};

inline int32_t clampTo(int32_t c, int32_t max) { return c < 0 ? 0 : (c > max ? max : c); }

// The samples around one pixel's coordinates, for the resampling filters: the shares of
// index i along each axis and, where filter `Filter` (0 point, 1 u v, 2 s t, 3 u v s t)
// blends along it, of i + 1 (the table entries at i + 1 repeat the last sample at the
// edges).
template <int Filter> constexpr bool lfBlendsAxis(int a) {
  return Filter == 3 || (Filter == 1 && a < 2) || (Filter == 2 && a >= 2);
}

template <typename Fetch> struct PixelSamples {
  const Fetch &f;
  UVRef e[4][2];

  template <int Filter> void at(const int *i) {
    for (int a = 0; a < 4; a++) {
      e[a][0] = f.axis(a, i[a]);
      if (lfBlendsAxis<Filter>(a))
        e[a][1] = f.axis(a, i[a] + 1);
    }
  }
  // The sample at i + (du, dv, ds, dt), each offset 0 or 1.
  const uint8_t *sample(int du, int dv, int ds, int dt) const {
    return f.at({e[0][du].h + e[1][dv].h, e[0][du].l + e[1][dv].l},
                {e[2][ds].h + e[3][dt].h, e[2][ds].l + e[3][dt].l});
  }
};

// The plane view ("Ver Plano": the global plane_view, or lfRenderView's own for its view):
// every kernel raises the bytes of
// the pixels it draws from a vector-quantised slab, modulo 256, byte 1 by 10 under point
// sampling, and bytes 1 and 2 by 30 and 10 under the blending filters.
constexpr int LF_TINT_POINT_BYTE1 = 10;
constexpr int LF_TINT_BYTE1 = 30;
constexpr int LF_TINT_BYTE2 = 10;

struct LFTint {
  int byte1 = 0, byte2 = 0;
};

// The tint of a slab's pixels under filter `interp` (0 point; the focus and depth-corrected
// kernels blend as filter 3): none unless the slab is vector-quantised and the plane view
// is on.
inline LFTint planeViewTint(bool vq, int interp) {
  const int own = ops && ops->state ? ops->state->plane_view : -1;
  if (!vq || !(own >= 0 ? own != 0 : plane_view))
    return {};
  if (interp == 0)
    return {LF_TINT_POINT_BYTE1, 0};
  return {LF_TINT_BYTE1, LF_TINT_BYTE2};
}

// The four samples around a fixed-point ST point, (s, t), (s + 1, t), (s, t + 1),
// (s + 1, t + 1), and its blend factors. s and t lie in [0, n << frac).
struct STCell {
  STRef c[4];
  int ws, wt;
};

template <typename Fetch>
[[gnu::always_inline]] inline STCell cellAt(const Fetch &f, const Axes &ax, int s, int t) {
  const int is = s >> ax.frac[2], it = t >> ax.frac[3];
  const UVRef s0 = f.axis(2, is), s1 = f.axis(2, is + 1), t0 = f.axis(3, it),
              t1 = f.axis(3, it + 1);
  return {{{s0.h + t0.h, s0.l + t0.l},
           {s1.h + t0.h, s1.l + t0.l},
           {s0.h + t1.h, s0.l + t1.l},
           {s1.h + t1.h, s1.l + t1.l}},
          s & ax.mask[2],
          t & ax.mask[3]};
}

// The s, t bilinear value of a sample's bytes: along s first, then along t, as the
// resampling kernels blend.
template <typename Fetch>
void stValue(const Fetch &f, const Axes &ax, UVRef uv, const STCell &c, int out[4]) {
  const uint8_t *a = f.at(uv, c.c[0]), *b = f.at(uv, c.c[1]);
  const uint8_t *d = f.at(uv, c.c[2]), *e = f.at(uv, c.c[3]);
  for (int k = 0; k < 4; k++) {
    const int s0 = lfLerp(a[k], b[k], c.ws, ax.frac[2]);
    const int s1 = lfLerp(d[k], e[k], c.ws, ax.frac[2]);
    out[k] = lfLerp(s0, s1, c.wt, ax.frac[3]);
  }
}

// Writes bytes 1..3 of the pixel, each plus its tint modulo 256; byte 0 is kept.
inline void writePixel(uint8_t *pixel, const int *value, int tint1, int tint2) {
  pixel[1] = uint8_t(value[1] + tint1);
  pixel[2] = uint8_t(value[2] + tint2);
  pixel[3] = uint8_t(value[3]);
}

#if defined(__SSE2__)

// The s, t bilinear values of two samples' cells, given by the addresses of their four
// samples (as STCell orders them): lanes 0..3 of a, lanes 4..7 of b.
inline __m128i stPair(const uint8_t *const *a, const STCell &ca, const uint8_t *const *b,
                      const STCell &cb, const Axes &ax) {
  const __m128i ws = _mm_unpacklo_epi64(_mm_set1_epi16(short(ca.ws)), _mm_set1_epi16(short(cb.ws)));
  const __m128i wt = _mm_unpacklo_epi64(_mm_set1_epi16(short(ca.wt)), _mm_set1_epi16(short(cb.wt)));
  const __m128i fs = _mm_cvtsi32_si128(ax.frac[2]), ft = _mm_cvtsi32_si128(ax.frac[3]);
  const __m128i t0 = lerp16(load2(a[0], b[0]), load2(a[1], b[1]), ws, fs);
  const __m128i t1 = lerp16(load2(a[2], b[2]), load2(a[3], b[3]), ws, fs);
  return lerp16(t0, t1, wt, ft);
}

// Four bytes as four floats.
struct F4 {
  __m128 v;
  static F4 zero() { return {_mm_setzero_ps()}; }
  static F4 load(const float *p) { return {_mm_loadu_ps(p)}; }
  static F4 of(const uint8_t *p) {
    uint32_t x;
    std::memcpy(&x, p, 4);
    const __m128i z = _mm_setzero_si128();
    const __m128i w = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(x)), z), z);
    return {_mm_cvtepi32_ps(w)};
  }
  F4 operator+(F4 o) const { return {_mm_add_ps(v, o.v)}; }
  F4 operator*(float w) const { return {_mm_mul_ps(v, _mm_set1_ps(w))}; }
  void store(float *out) const { _mm_storeu_ps(out, v); }
};

#else

struct F4 {
  float v[4];
  static F4 zero() { return {{0, 0, 0, 0}}; }
  static F4 load(const float *p) { return {{p[0], p[1], p[2], p[3]}}; }
  static F4 of(const uint8_t *p) { return {{float(p[0]), float(p[1]), float(p[2]), float(p[3])}}; }
  F4 operator+(F4 o) const {
    return {{v[0] + o.v[0], v[1] + o.v[1], v[2] + o.v[2], v[3] + o.v[3]}};
  }
  F4 operator*(float w) const { return {{v[0] * w, v[1] * w, v[2] * w, v[3] * w}}; }
  void store(float *out) const { std::memcpy(out, v, sizeof v); }
};

#endif

// The blend factors of an ST cell as weights of its four samples.
inline void cellWeights(const STCell &c, const Axes &ax, float *b) {
  const float fs = float(c.ws) * ax.inv_s, ft = float(c.wt) * ax.inv_t;
  b[0] = (1 - fs) * (1 - ft);
  b[1] = fs * (1 - ft);
  b[2] = (1 - fs) * ft;
  b[3] = fs * ft;
}

// The normalised colour of weighted sums, rounded to the nearest value; false when nothing
// contributed.
inline bool normalised(F4 sum, float weight, int *value) {
  if (!(weight > 0))
    return false;
  float c[4];
  (sum * (1.0f / weight)).store(c);
  for (int k = 1; k < 4; k++)
    value[k] = std::min(255, int(c[k] + 0.5f));
  value[0] = 0;
  return true;
}

// The colour of four UV samples' cells (uv[du][dv] with its ST cell), blended along u by wu
// and then along v by wv (fixed point, the u and v fraction bits): with all four valid, the
// resampling kernels' quadrilinear blend exactly (in 16-bit lanes); otherwise the valid
// ones by their normalised bilinear weights, rounded to the nearest value. out[1..3] get
// the colour bytes, out[0] 0. False when none is valid.
template <typename Fetch>
bool blendCorners(const Fetch &f, const Axes &ax, const UVRef uv[2][2], const STCell cells[2][2],
                  const bool valid[2][2], int n_valid, int wu, int wv, int out[4]) {
  if (n_valid == 0)
    return false;
  if (n_valid == 4) {
#if defined(__SSE2__)
    // All sixteen addresses first, then the blends. Lanes 0..3 at v, 4..7 at v + 1;
    // blended along u, then along v.
    const uint8_t *p[2][2][4];
    for (int du = 0; du < 2; du++)
      for (int dv = 0; dv < 2; dv++)
        for (int k = 0; k < 4; k++)
          p[du][dv][k] = f.at(uv[du][dv], cells[du][dv].c[k]);
    const __m128i c0 = stPair(p[0][0], cells[0][0], p[0][1], cells[0][1], ax);
    const __m128i c1 = stPair(p[1][0], cells[1][0], p[1][1], cells[1][1], ax);
    const __m128i x = lerp16(c0, c1, _mm_set1_epi16(short(wu)), _mm_cvtsi32_si128(ax.frac[0]));
    const __m128i y =
        lerp16(x, _mm_srli_si128(x, 8), _mm_set1_epi16(short(wv)), _mm_cvtsi32_si128(ax.frac[1]));
    alignas(16) int16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), y);
    for (int k = 1; k < 4; k++)
      out[k] = lanes[k];
#else
    int values[2][2][4];
    for (int du = 0; du < 2; du++)
      for (int dv = 0; dv < 2; dv++)
        stValue(f, ax, uv[du][dv], cells[du][dv], values[du][dv]);
    for (int k = 1; k < 4; k++) {
      const int v0 = lfLerp(values[0][0][k], values[1][0][k], wu, ax.frac[0]);
      const int v1 = lfLerp(values[0][1][k], values[1][1][k], wu, ax.frac[0]);
      out[k] = lfLerp(v0, v1, wv, ax.frac[1]);
    }
#endif
    out[0] = 0;
    return true;
  }
  const int one_u = 1 << ax.frac[0], one_v = 1 << ax.frac[1];
  const int wus[2] = {one_u - wu, wu}, wvs[2] = {one_v - wv, wv};
  F4 sum = F4::zero();
  float weight = 0;
  for (int du = 0; du < 2; du++)
    for (int dv = 0; dv < 2; dv++)
      if (valid[du][dv]) {
        int value[4];
        stValue(f, ax, uv[du][dv], cells[du][dv], value);
        const uint8_t bytes[4] = {0, uint8_t(value[1]), uint8_t(value[2]), uint8_t(value[3])};
        const float w = float(wus[du] * wvs[dv]);
        sum = sum + F4::of(bytes) * w;
        weight += w;
      }
  return normalised(sum, weight, out);
}

} // namespace lf
