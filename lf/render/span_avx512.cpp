// The wide resampling kernels for AVX-512 (F and BW): 16 pixels a step, the code of the
// AVX2 kernels (span_wide_impl.h) over 512-bit registers, with the gather instruction
// and byte-masked stores.

// GCC 12's AVX-512 intrinsics start their results from a deliberately uninitialised
// register and warn about it where they are inlined (GCC bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "lf/render/span_wide.h"

#if LF_SIMD_X86

#include <algorithm>
#include <immintrin.h>

LF_TARGET_BEGIN(LF_TARGET_AVX512)

namespace lf::avx512 {

namespace {

struct V {
  using I = __m512i;
  static constexpr int N = 16;

  static I set1(int x) { return _mm512_set1_epi32(x); }
  static I add(I a, I b) { return _mm512_add_epi32(a, b); }
  static I mul(I a, I b) { return _mm512_mullo_epi32(a, b); }
  static I min(I a, I b) { return _mm512_min_epi32(a, b); }
  static I max(I a, I b) { return _mm512_max_epi32(a, b); }
  static I band(I a, I b) { return _mm512_and_si512(a, b); }
  static I shr(I a, int n) { return _mm512_srl_epi32(a, _mm_cvtsi32_si128(n)); }
  static I shl(I a, int n) { return _mm512_sll_epi32(a, _mm_cvtsi32_si128(n)); }
  static I below(I a, I b, I x) { return _mm512_maskz_mov_epi32(_mm512_cmplt_epi32_mask(a, b), x); }
  static I same(I a, I b, I x, I y) {
    return _mm512_mask_blend_epi32(_mm512_cmpeq_epi32_mask(a, b), y, x);
  }
  template <int Scale> static I gather(const uint8_t *base, I index) {
    return _mm512_i32gather_epi32(index, base, Scale);
  }

  // Two gathers of eight 64-bit pairs: half the elements of two gathers of 32 bits.
  static void gatherPair(const uint8_t *base, I index, I *first, I *second) {
    const __m512i a = _mm512_i32gather_epi64(_mm512_castsi512_si256(index), base, 4);
    const __m512i b = _mm512_i32gather_epi64(_mm512_extracti64x4_epi64(index, 1), base, 4);
    const I even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    *first = _mm512_permutex2var_epi32(a, even, b);
    *second = _mm512_permutex2var_epi32(a, _mm512_add_epi32(even, _mm512_set1_epi32(1)), b);
  }

  static I spread(I w) {
    const I byte0 = _mm512_set4_epi32(0x0c0c0c0c, 0x08080808, 0x04040404, 0x00000000);
    return _mm512_shuffle_epi8(w, byte0);
  }
  static I sub8(I a, I b) { return _mm512_sub_epi8(a, b); }
  static I add8(I a, I b) { return _mm512_add_epi8(a, b); }
  static I lo8(I a, I b) { return _mm512_unpacklo_epi8(a, b); }
  static I hi8(I a, I b) { return _mm512_unpackhi_epi8(a, b); }
  static I madd8(I pairs, I weights) { return _mm512_maddubs_epi16(pairs, weights); }
  static I shr16(I a) { return _mm512_srli_epi16(a, 6); }
  static I lerp16(I a, I b, I w) {
    return _mm512_add_epi16(a, _mm512_srai_epi16(_mm512_mullo_epi16(_mm512_sub_epi16(b, a), w), 6));
  }
  static I pack(I lo, I hi) { return _mm512_packus_epi16(lo, hi); }

  // N doubles, one per lane of an I: lanes 0..7 in lo, 8..15 in hi.
  struct D {
    __m512d lo, hi;
  };
  static D dset(double x) { return {_mm512_set1_pd(x), _mm512_set1_pd(x)}; }
  static D toD(I x) {
    return {_mm512_cvtepi32_pd(_mm512_castsi512_si256(x)),
            _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(x, 1))};
  }
  static D dadd(D a, D b) { return {_mm512_add_pd(a.lo, b.lo), _mm512_add_pd(a.hi, b.hi)}; }
  static D dsub(D a, D b) { return {_mm512_sub_pd(a.lo, b.lo), _mm512_sub_pd(a.hi, b.hi)}; }
  static D dmul(D a, D b) { return {_mm512_mul_pd(a.lo, b.lo), _mm512_mul_pd(a.hi, b.hi)}; }
  static D ddiv(D a, D b) { return {_mm512_div_pd(a.lo, b.lo), _mm512_div_pd(a.hi, b.hi)}; }
  // Truncation toward zero (INT_MIN where the value does not fit).
  static I dtrunc(D a) {
    return _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32(a.lo)),
                              _mm512_cvttpd_epi32(a.hi), 1);
  }
  // Bit l set where 0 <= s <= s_max and 0 <= t <= t_max in lane l (never for NaN).
  static int dwithin(D s, D t, double s_max, double t_max) {
    const __m512d zero = _mm512_setzero_pd(), sm = _mm512_set1_pd(s_max),
                  tm = _mm512_set1_pd(t_max);
    auto in = [&](__m512d a, __m512d b) {
      const __mmask8 m =
          _mm512_mask_cmp_pd_mask(_mm512_cmp_pd_mask(a, zero, _CMP_GE_OQ), a, sm, _CMP_LE_OQ);
      return int(_mm512_mask_cmp_pd_mask(_mm512_mask_cmp_pd_mask(m, b, zero, _CMP_GE_OQ), b, tm,
                                         _CMP_LE_OQ));
    };
    return in(s.lo, t.lo) | in(s.hi, t.hi) << 8;
  }

  static D loadD(const double *p) { return {_mm512_loadu_pd(p), _mm512_loadu_pd(p + 8)}; }

  // N floats, lane l in lane l of an I; masks are I lanes of all ones (or zeros).
  using F = __m512;
  static F fset1(float x) { return _mm512_set1_ps(x); }
  static F fadd(F a, F b) { return _mm512_add_ps(a, b); }
  static F fsub(F a, F b) { return _mm512_sub_ps(a, b); }
  static F fmul(F a, F b) { return _mm512_mul_ps(a, b); }
  static F castF(I x) { return _mm512_castsi512_ps(x); }
  // Byte ch of each lane, as the lane's value.
  static I byteOf(I x, int ch) {
    const I pick = _mm512_set1_epi32(int(0x80808000u) + ch);
    return _mm512_shuffle_epi8(x, _mm512_add_epi32(pick, _mm512_set4_epi32(12, 8, 4, 0)));
  }
  static F fload(const float *p) { return _mm512_loadu_ps(p); }
  static F tofloat(I x) { return _mm512_cvtepi32_ps(x); }
  static F fkeep(F a, I mask) {
    return _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(a), mask));
  }
  static void fstore(float *p, F a) { _mm512_storeu_ps(p, a); }
  static I loadI(const int *p) { return _mm512_loadu_si512(p); }
  static I gt(I a, I b) {
    return _mm512_maskz_mov_epi32(_mm512_cmpgt_epi32_mask(a, b), _mm512_set1_epi32(-1));
  }
  static I andnot(I a, I b) { return _mm512_andnot_si512(a, b); } // b and not a
  static I lanesOf(int bits) {
    return _mm512_maskz_mov_epi32(__mmask16(bits), _mm512_set1_epi32(-1));
  }
  static int bits(I mask) { return int(_mm512_test_epi32_mask(mask, mask)); }
  static int fnonzero(F a) { return int(_mm512_cmp_ps_mask(a, _mm512_setzero_ps(), _CMP_NEQ_UQ)); }

  // The pixel of each lane, as loadCoords orders them.
  static constexpr int kPixelOfLane[N] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  static I pixelOfLane() {
    return _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  }

  // Lane 4j + k holds pixel 4k + j: the same transpose within 128-bit blocks as AVX2's,
  // of four registers of four pixels each.
  static void loadCoords(const LFSpanCoord *span, I c[4]) {
    const I r0 = _mm512_loadu_si512(span), r1 = _mm512_loadu_si512(span + 4);
    const I r2 = _mm512_loadu_si512(span + 8), r3 = _mm512_loadu_si512(span + 12);
    const I uv01 = _mm512_unpacklo_epi32(r0, r1), st01 = _mm512_unpackhi_epi32(r0, r1);
    const I uv23 = _mm512_unpacklo_epi32(r2, r3), st23 = _mm512_unpackhi_epi32(r2, r3);
    c[0] = _mm512_unpacklo_epi64(uv01, uv23);
    c[1] = _mm512_unpackhi_epi64(uv01, uv23);
    c[2] = _mm512_unpacklo_epi64(st01, st23);
    c[3] = _mm512_unpackhi_epi64(st01, st23);
  }

  // Writes bytes 1 to 3 of the first `lanes` pixels, in pixel order again, through a
  // byte mask: byte 0 and the pixels after them are not touched.
  static void store(uint8_t *pixel, I value, int lanes) {
    const I order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const I ordered = _mm512_permutexvar_epi32(order, value);
    uint64_t mask = 0xeeeeeeeeeeeeeeeeull;
    if (lanes < N)
      mask &= (uint64_t(1) << (4 * lanes)) - 1;
    _mm512_mask_storeu_epi8(pixel, __mmask64(mask), ordered);
  }

  // As store, for the pixels of the lanes whose bit is set in `lanes`.
  static void storeLanes(uint8_t *pixel, I value, int lanes) {
    const I order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const I ordered = _mm512_permutexvar_epi32(order, value);
    const I used = _mm512_permutexvar_epi32(
        order, _mm512_maskz_mov_epi32(__mmask16(lanes), _mm512_set1_epi32(int(0xffffff00u))));
    _mm512_mask_storeu_epi8(pixel, _mm512_test_epi8_mask(used, used), ordered);
  }
};

} // namespace

// The loops, then the aperture sums, which use their helpers.
#define LF_WIDE_RAYS 1
#include "lf/render/span_wide_impl.h"
// (after span_wide_impl.h)
#include "lf/render/aperture_wide_impl.h"
#undef LF_WIDE_RAYS

} // namespace lf::avx512

LF_TARGET_END

#endif
