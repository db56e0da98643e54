// Triangle rasteriser. All quantities are doubles stepped incrementally from the
// triangle's top, row by row and pixel by pixel; the results depend on that order.
#include "lf/render/raster.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "lf/base/simd.h"
#include "lf/base/thread_pool.h"
#include "lf/render/resample.h"
#include "lf/render/row_bands.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

int lfTruncate(double v) {
  if (!(v > -2147483648.0))
    return INT_MIN;
  if (v >= 2147483647.0)
    return INT_MAX;
  return static_cast<int>(v);
}

namespace lf {

void preparePolygon(const LFSlab *slab, LFPolyVertex *vertices, int n, const LFDrawState *draw) {
  const LFShared *sh = slab->shared;
  const int scale_u = (sh->nu - 1) << sh->frac[0];
  const int scale_v = (sh->nv - 1) << sh->frac[1];
  const int scale_s = (sh->ns - 1) << sh->frac[2];
  const int scale_t = (sh->nt - 1) << sh->frac[3];
  for (int i = 0; i < n; i++) {
    LFPolyVertex &p = vertices[i];
    p.x = p.x * draw->half_width + draw->center_x;
    p.y = p.y * draw->half_height + draw->center_y;
    p.u_w = p.u_w * scale_u;
    p.v_w = p.v_w * scale_v;
    p.s_w = p.s_w * scale_s;
    p.t_w = p.t_w * scale_t;
  }
}

namespace {

// The six interpolated quantities, in this order: w_uv, u_w, v_w, w_st, s_w, t_w.
constexpr int Q = 6;

void quantities(const LFPolyVertex *p, double *q) {
  q[0] = p->w_uv;
  q[1] = p->u_w;
  q[2] = p->v_w;
  q[3] = p->w_st;
  q[4] = p->s_w;
  q[5] = p->t_w;
}

bool finiteVertex(const LFPolyVertex *p) { return std::isfinite(p->x) && std::isfinite(p->y); }

#if defined(__SSE2__)
// cvttpd: two doubles truncated to the two low int lanes, NaN and values outside the int
// range giving INT_MIN. Emscripten's emmintrin.h does it lane by lane through lrint;
// WebAssembly's own instruction saturates instead, and the two cases it answers
// otherwise (NaN, 2^31 and up) are put back to INT_MIN.
inline __m128i truncatePair(__m128d v) {
#if defined(__wasm_simd128__)
  const v128_t d = (v128_t)v;
  const v128_t outside =
      wasm_v128_or(wasm_f64x2_ne(d, d), wasm_f64x2_ge(d, wasm_f64x2_const_splat(2147483648.0)));
  const v128_t low = wasm_i32x4_shuffle(outside, wasm_i32x4_const_splat(0), 0, 2, 4, 4);
  return (__m128i)wasm_v128_bitselect(wasm_i32x4_const_splat(INT_MIN),
                                      wasm_i32x4_trunc_sat_f64x2_zero(d), low);
#else
  return _mm_cvttpd_epi32(v);
#endif
}
#endif

// The span's coordinates: per pixel two divisions, four truncations, then every
// quantity stepped by its x gradient. The vector forms perform the same IEEE operations
// in the same order as the scalar one, lane by lane, so every level gives the same
// coordinates.
//
// When neither w changes along the span (dw/dx exactly 0) the reciprocals are taken once:
// w + 0 is w again, except that -0 becomes +0, so the first pixel keeps its own.
void fillSpanScalar(LFSpanCoord *span, int count, double *q, const double *dqdx, double off_uv,
                    double off_st) {
  const bool constant_w = dqdx[0] == 0 && dqdx[3] == 0;
  double i_uv = 0, i_st = 0;
  for (int x = 0; x < count; x++) {
    if (!constant_w || x < 2) {
      i_uv = 1 / q[0];
      i_st = 1 / q[3];
    }
    span[x].u = lfTruncate(q[1] * i_uv + off_uv);
    span[x].v = lfTruncate(q[2] * i_uv + off_uv);
    span[x].s = lfTruncate(q[4] * i_st + off_st);
    span[x].t = lfTruncate(q[5] * i_st + off_st);
    for (int i = 0; i < Q; i++)
      q[i] += dqdx[i];
  }
}

#if defined(__SSE2__)

// Saturation as lfTruncate: values from 2^31 - 1 up give INT_MAX; NaN (kept by the
// operand order of minpd) and values from -2^31 down give INT_MIN from cvttpd.
constexpr double kTop = 2147483647.0;

void fillSpanSSE2(LFSpanCoord *span, int count, const double *q, const double *dqdx, double off_uv,
                  double off_st) {
  // Pairs: (w_uv, w_st), (u_w, v_w), (s_w, t_w).
  __m128d w = _mm_set_pd(q[3], q[0]);
  __m128d uv = _mm_set_pd(q[2], q[1]);
  __m128d st = _mm_set_pd(q[5], q[4]);
  const __m128d dw = _mm_set_pd(dqdx[3], dqdx[0]);
  const __m128d duv = _mm_set_pd(dqdx[2], dqdx[1]);
  const __m128d dst = _mm_set_pd(dqdx[5], dqdx[4]);
  const __m128d ouv = _mm_set1_pd(off_uv), ost = _mm_set1_pd(off_st);
  const __m128d one = _mm_set1_pd(1.0), top = _mm_set1_pd(kTop);
  const bool constant_w = dqdx[0] == 0 && dqdx[3] == 0;
  __m128d inv = _mm_setzero_pd();
  for (int x = 0; x < count; x++) {
    if (!constant_w || x < 2)
      inv = _mm_div_pd(one, w);
    const __m128d i_uv = _mm_unpacklo_pd(inv, inv), i_st = _mm_unpackhi_pd(inv, inv);
    const __m128d fuv = _mm_min_pd(top, _mm_add_pd(_mm_mul_pd(uv, i_uv), ouv));
    const __m128d fst = _mm_min_pd(top, _mm_add_pd(_mm_mul_pd(st, i_st), ost));
    const __m128i c = _mm_unpacklo_epi64(truncatePair(fuv), truncatePair(fst));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(span + x), c);
    w = _mm_add_pd(w, dw);
    uv = _mm_add_pd(uv, duv);
    st = _mm_add_pd(st, dst);
  }
}

#if LF_SIMD_X86

// The four numerators in one register: (u_w, v_w, s_w, t_w) times (1/w_uv, 1/w_uv,
// 1/w_st, 1/w_st), converted to the four coordinates of the pixel at once. The
// reciprocals of two pixels come from one division of four lanes, which costs what a
// division of two does.
LF_TARGET_BEGIN(LF_TARGET_AVX2)
void fillSpanAVX(LFSpanCoord *span, int count, const double *q, const double *dqdx, double off_uv,
                 double off_st) {
  __m128d w = _mm_set_pd(q[3], q[0]);
  __m256d num = _mm256_setr_pd(q[1], q[2], q[4], q[5]);
  const __m128d dw = _mm_set_pd(dqdx[3], dqdx[0]);
  const __m256d dnum = _mm256_setr_pd(dqdx[1], dqdx[2], dqdx[4], dqdx[5]);
  const __m256d off = _mm256_setr_pd(off_uv, off_uv, off_st, off_st);
  const __m256d top = _mm256_set1_pd(kTop), one = _mm256_set1_pd(1.0);
  const bool constant_w = dqdx[0] == 0 && dqdx[3] == 0;
  __m256d inv0 = _mm256_setzero_pd(), inv1 = inv0;
  int x = 0;
  for (; x + 2 <= count; x += 2) {
    const __m128d w1 = _mm_add_pd(w, dw);
    if (!constant_w || x == 0) {
      // (1/w_uv, 1/w_st) of pixels x and x + 1, spread to (u, v, s, t) order each.
      const __m256d r = _mm256_div_pd(one, _mm256_set_m128d(w1, w));
      const __m256d uv = _mm256_unpacklo_pd(r, r), st = _mm256_unpackhi_pd(r, r);
      inv0 = _mm256_permute2f128_pd(uv, st, 0x20);
      inv1 = _mm256_permute2f128_pd(uv, st, 0x31);
    } else if (x == 2) {
      inv0 = inv1; // w + 0 from here on
    }
    const __m256d num1 = _mm256_add_pd(num, dnum);
    const __m256d f0 = _mm256_min_pd(top, _mm256_add_pd(_mm256_mul_pd(num, inv0), off));
    const __m256d f1 = _mm256_min_pd(top, _mm256_add_pd(_mm256_mul_pd(num1, inv1), off));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(span + x), _mm256_cvttpd_epi32(f0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(span + x + 1), _mm256_cvttpd_epi32(f1));
    w = _mm_add_pd(w1, dw);
    num = _mm256_add_pd(num1, dnum);
  }
  if (x < count) {
    if (!constant_w || x == 0) {
      const __m128d r = _mm_div_pd(_mm_set1_pd(1.0), w);
      inv0 = _mm256_set_m128d(_mm_unpackhi_pd(r, r), _mm_unpacklo_pd(r, r));
    } else {
      inv0 = inv1;
    }
    const __m256d f = _mm256_min_pd(top, _mm256_add_pd(_mm256_mul_pd(num, inv0), off));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(span + x), _mm256_cvttpd_epi32(f));
  }
}
LF_TARGET_END

#endif // x86

#endif

} // namespace

void fillSpan(LFSpanCoord *span, int count, double *q, const double *dqdx, double off_uv,
              double off_st) {
#if defined(__SSE2__)
  const int level = simdLevel();
#if LF_SIMD_X86
  if (level >= LF_SIMD_AVX2)
    return fillSpanAVX(span, count, q, dqdx, off_uv, off_st);
#endif
  if (level >= LF_SIMD_SSE2)
    return fillSpanSSE2(span, count, q, dqdx, off_uv, off_st);
#endif
  fillSpanScalar(span, count, q, dqdx, off_uv, off_st);
}

namespace {

void filterKernel(const LFSlab *slab, LFSpanCoord *span, int x0, int row, int count, int,
                  const void *) {
  if (slab->shared->vq)
    spanVQ(slab, span, x0, row, count);
  else
    spanRaw(slab, span, x0, row, count);
}

// The kernel of the draw state's filter: spanVQ or spanRaw, with half a sample added to
// the point-sampled axes.
LFSpanSink filterSink(const LFSlab *slab) {
  const LFDrawState &d = ops->draw;
  const LFShared *sh = slab->shared;
  const double off_uv = (d.interp & 1) ? 0.0 : double(1 << (sh->frac[0] - 1));
  const double off_st = (d.interp & 2) ? 0.0 : double(1 << (sh->frac[2] - 1));
  return {filterKernel, nullptr, nullptr, off_uv, off_st};
}

// The triangle's rows for which owns(r) holds.
template <typename Owns>
void drawRows(const LFSlab *slab, const LFPolyVertex *a, const LFPolyVertex *b,
              const LFPolyVertex *c, Owns owns, LFSpanCoord *span, const LFSpanSink &sink,
              int part) {
  if (!finiteVertex(a) || !finiteVertex(b) || !finiteVertex(c))
    return;
  const LFDrawState &d = ops->draw;
  const double off_uv = sink.off_uv, off_st = sink.off_st;

  if (a->y > b->y)
    std::swap(a, b);
  if (b->y > c->y)
    std::swap(b, c);
  if (a->y > b->y)
    std::swap(a, b);
  const LFPolyVertex *top = a, *mid = b, *bot = c;

  const int r_top = lfTruncate(top->y + 1);
  const int r_mid = lfTruncate(mid->y + 1);
  const int r_bot = lfTruncate(bot->y + 1);
  if (r_top == r_bot)
    return;

  const double dx_long = bot->x - top->x, dy_long = bot->y - top->y;
  const double dx_mid = mid->x - top->x, dy_mid = mid->y - top->y;
  const double det = dy_mid * dx_long - dy_long * dx_mid;
  // Collinear vertices have no plane gradients: nothing is drawn.
  if (det == 0)
    return;
  const double k_long = dx_long / dy_long;

  double k_upper, k_lower;
  bool long_left;
  if (r_mid == r_top) {
    k_upper = 0;
    k_lower = (bot->x - mid->x) / (bot->y - mid->y);
    long_left = k_long > k_lower;
  } else {
    k_upper = dx_mid / dy_mid;
    k_lower = r_mid == r_bot ? 0 : (bot->x - mid->x) / (bot->y - mid->y);
    long_left = !(k_long > k_upper);
  }

  double q_top[Q], q_mid[Q], q_bot[Q], dqdx[Q], dqdy[Q];
  quantities(top, q_top);
  quantities(mid, q_mid);
  quantities(bot, q_bot);
  for (int i = 0; i < Q; i++) {
    const double dq_long = q_bot[i] - q_top[i];
    const double dq_mid = q_mid[i] - q_top[i];
    dqdx[i] = (dq_long * dy_mid - dq_mid * dy_long) / det;
    dqdy[i] = (dq_mid * dx_long - dq_long * dx_mid) / det;
  }

  const int height = d.view_height, width = d.view_width;
  double q_row[Q];
  int r = std::max(0, r_top);
  int r_end = std::min(r_mid, height);
  double dy = r - top->y;
  for (int i = 0; i < Q; i++)
    q_row[i] = q_top[i] + dy * dqdy[i];
  double k_left = long_left ? k_long : k_upper;
  double k_right = long_left ? k_upper : k_long;
  double x_left = top->x + dy * k_left;
  double x_right = top->x + dy * k_right;

  for (int half = 0; half < 2; half++) {
    if (half == 1) {
      r = std::max(0, r_mid);
      r_end = std::min(r_bot, height);
      const double x_short = mid->x + (r - mid->y) * k_lower;
      if (long_left) {
        x_right = x_short;
        k_right = k_lower;
      } else {
        x_left = x_short;
        k_left = k_lower;
      }
    }
    for (; r < r_end; r++) {
      if (owns(r)) {
        if (lfCancelRequested())
          return; // the draw fails when its parts return (lfCancel)
        const int x0 = std::max(0, lfTruncate(x_left + 1));
        const int x1 = std::min(width, lfTruncate(x_right + 1));
        const int count = x1 - x0;
        if (count > 0) {
          const double dx = x0 - top->x;
          double q[Q];
          for (int i = 0; i < Q; i++)
            q[i] = q_row[i] + dx * dqdx[i];
          fillSpan(span, count, q, dqdx, off_uv, off_st);
          sink.draw(slab, span, x0, r, count, part, sink.user);
        }
      }
      x_left += k_left;
      x_right += k_right;
      for (int i = 0; i < Q; i++)
        q_row[i] += dqdy[i];
    }
  }
}

} // namespace

void rasterTriangleRows(const LFSlab *slab, const LFPolyVertex *a, const LFPolyVertex *b,
                        const LFPolyVertex *c, int row_begin, int row_end, LFSpanCoord *span) {
  drawRows(
      slab, a, b, c, [=](int r) { return r >= row_begin && r < row_end; }, span, filterSink(slab),
      0);
}

void rasterTriangleSink(const LFSlab *slab, const LFPolyVertex *a, const LFPolyVertex *b,
                        const LFPolyVertex *c, int part, int parts, LFSpanCoord *span,
                        const LFSpanSink &sink) {
  if (parts <= 1)
    drawRows(
        slab, a, b, c, [](int) { return true; }, span, sink, part);
  else
    drawRows(
        slab, a, b, c, [=](int r) { return lfOwnsRow(r, part, parts); }, span, sink, part);
}

void rasterTrianglePart(const LFSlab *slab, const LFPolyVertex *a, const LFPolyVertex *b,
                        const LFPolyVertex *c, int part, int parts, LFSpanCoord *span) {
  rasterTriangleSink(slab, a, b, c, part, parts, span, filterSink(slab));
}

void rasterTriangle(const LFSlab *slab, const LFPolyVertex *a, const LFPolyVertex *b,
                    const LFPolyVertex *c) {
  rasterTriangleRows(slab, a, b, c, 0, ops->draw.view_height,
                     reinterpret_cast<LFSpanCoord *>(ops->draw.span_buffer));
}

} // namespace lf
