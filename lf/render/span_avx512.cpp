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

  static void gatherPair(const uint8_t *base, I index, I *first, I *second) {
    *first = _mm512_i32gather_epi32(index, base, 4);
    *second = _mm512_i32gather_epi32(_mm512_add_epi32(index, _mm512_set1_epi32(1)), base, 4);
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
};

} // namespace

#include "lf/render/span_wide_impl.h"

} // namespace lf::avx512

LF_TARGET_END

#endif
