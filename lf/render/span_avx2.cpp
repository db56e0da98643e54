// The wide resampling kernels for AVX2: 8 pixels a step.
#include "lf/render/span_wide.h"

#if LF_SIMD_X86

#include <algorithm>
#include <cstring>
#include <immintrin.h>

LF_TARGET_BEGIN(LF_TARGET_AVX2)

#include "lf/render/gather_avx2.h"

namespace lf::avx2 {

namespace {

// The 64 bits at base + 4 * index[0] and index[1].
inline __m128i gatherPair2(const uint8_t *base, uint64_t indices) {
  // Each half of `indices` is one 32-bit index, the low half first: 0x0000000500000002 reads the
  // eight bytes at base + 8 and at base + 20. memcpy is used because these addresses need not be
  // 8-byte aligned.
  long long first, second;
  std::memcpy(&first, base + 4 * size_t(uint32_t(indices)), 8);
  std::memcpy(&second, base + 4 * size_t(indices >> 32), 8);
  return _mm_insert_epi64(_mm_cvtsi64_si128(first), second, 1);
}

struct V {
  using I = __m256i;
  static constexpr int N = 8;

  static I set1(int x) { return _mm256_set1_epi32(x); }
  static I add(I a, I b) { return _mm256_add_epi32(a, b); }
  static I mul(I a, I b) { return _mm256_mullo_epi32(a, b); }
  static I min(I a, I b) { return _mm256_min_epi32(a, b); }
  static I max(I a, I b) { return _mm256_max_epi32(a, b); }
  static I band(I a, I b) { return _mm256_and_si256(a, b); }
  // A logical shift: zeros enter at the top, so a negative lane does not stay negative.
  static I shr(I a, int n) { return _mm256_srl_epi32(a, _mm_cvtsi32_si128(n)); }
  static I shl(I a, int n) { return _mm256_sll_epi32(a, _mm_cvtsi32_si128(n)); }
  // Signed comparison, with the operands swapped because AVX2 has only greater-than; lanes where a
  // >= b become 0.
  static I below(I a, I b, I x) { return _mm256_and_si256(_mm256_cmpgt_epi32(b, a), x); }
  static I same(I a, I b, I x, I y) { return _mm256_blendv_epi8(y, x, _mm256_cmpeq_epi32(a, b)); }
  template <int Scale> static I gather(const uint8_t *base, I index) {
    return gather8<Scale>(base, index);
  }

  // One 8-byte load fetches the words at index and index + 1 together, so eight loads serve both
  // results, and the word after each index must be readable too.
  static void gatherPair(const uint8_t *base, I index, I *first, I *second) {
    const __m128i lo = _mm256_castsi256_si128(index), hi = _mm256_extracti128_si256(index, 1);
    const __m128i x0 = gatherPair2(base, uint64_t(_mm_cvtsi128_si64(lo)));
    const __m128i x1 = gatherPair2(base, uint64_t(_mm_extract_epi64(lo, 1)));
    const __m128i x2 = gatherPair2(base, uint64_t(_mm_cvtsi128_si64(hi)));
    const __m128i x3 = gatherPair2(base, uint64_t(_mm_extract_epi64(hi, 1)));
    // y0 = pairs of lanes 0, 1 | 4, 5 and y1 = 2, 3 | 6, 7: the even and the odd words of
    // each block in turn are the lanes in order.
    const __m256 y0 = _mm256_castsi256_ps(_mm256_set_m128i(x2, x0));
    const __m256 y1 = _mm256_castsi256_ps(_mm256_set_m128i(x3, x1));
    *first = _mm256_castps_si256(_mm256_shuffle_ps(y0, y1, _MM_SHUFFLE(2, 0, 2, 0)));
    *second = _mm256_castps_si256(_mm256_shuffle_ps(y0, y1, _MM_SHUFFLE(3, 1, 3, 1)));
  }

  static I spread(I w) {
    // Copies the lowest byte of each lane over the whole lane: 0x00000025 becomes 0x25252525. The
    // shuffle indexes within its own 128-bit block, hence the repeated pattern.
    const I byte0 = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0,
                                     4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    return _mm256_shuffle_epi8(w, byte0);
  }
  static I sub8(I a, I b) { return _mm256_sub_epi8(a, b); }
  static I add8(I a, I b) { return _mm256_add_epi8(a, b); }
  static I lo8(I a, I b) { return _mm256_unpacklo_epi8(a, b); }
  static I hi8(I a, I b) { return _mm256_unpackhi_epi8(a, b); }
  // `pairs` is read as unsigned bytes and `weights` as signed ones, so the arguments can't be
  // swapped. Values 200, 100 with weights 48, 16 give 11200, which shr16 turns into 175.
  static I madd8(I pairs, I weights) { return _mm256_maddubs_epi16(pairs, weights); }
  static I shr16(I a) { return _mm256_srli_epi16(a, 6); }
  static I lerp16(I a, I b, I w) {
    // The arithmetic shift keeps a negative difference negative: a = 200, b = 100, w = 16 gives
    // -1600 >> 6 = -25, so 175. Only the low 16 bits of the product survive, so (b - a) * w must
    // fit in a signed word.
    return _mm256_add_epi16(a, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(b, a), w), 6));
  }
  // Saturates to 0..255 and, block by block, undoes the split made by lo8 and hi8.
  static I pack(I lo, I hi) { return _mm256_packus_epi16(lo, hi); }

  // N doubles, one per lane of an I: lanes 0..3 in lo, 4..7 in hi.
  struct D {
    __m256d lo, hi;
  };
  static D dset(double x) { return {_mm256_set1_pd(x), _mm256_set1_pd(x)}; }
  static D toD(I x) {
    return {_mm256_cvtepi32_pd(_mm256_castsi256_si128(x)),
            _mm256_cvtepi32_pd(_mm256_extracti128_si256(x, 1))};
  }
  static D dadd(D a, D b) { return {_mm256_add_pd(a.lo, b.lo), _mm256_add_pd(a.hi, b.hi)}; }
  static D dsub(D a, D b) { return {_mm256_sub_pd(a.lo, b.lo), _mm256_sub_pd(a.hi, b.hi)}; }
  static D dmul(D a, D b) { return {_mm256_mul_pd(a.lo, b.lo), _mm256_mul_pd(a.hi, b.hi)}; }
  static D ddiv(D a, D b) { return {_mm256_div_pd(a.lo, b.lo), _mm256_div_pd(a.hi, b.hi)}; }
  // Truncation toward zero (INT_MIN where the value does not fit).
  static I dtrunc(D a) {
    return _mm256_set_m128i(_mm256_cvttpd_epi32(a.hi), _mm256_cvttpd_epi32(a.lo));
  }
  // Bit l set where 0 <= s <= s_max and 0 <= t <= t_max in lane l (never for NaN).
  static int dwithin(D s, D t, double s_max, double t_max) {
    const __m256d zero = _mm256_setzero_pd(), sm = _mm256_set1_pd(s_max),
                  tm = _mm256_set1_pd(t_max);
    auto in = [&](__m256d a, __m256d b) {
      return _mm256_movemask_pd(_mm256_and_pd(
          _mm256_and_pd(_mm256_cmp_pd(a, zero, _CMP_GE_OQ), _mm256_cmp_pd(a, sm, _CMP_LE_OQ)),
          _mm256_and_pd(_mm256_cmp_pd(b, zero, _CMP_GE_OQ), _mm256_cmp_pd(b, tm, _CMP_LE_OQ))));
    };
    return in(s.lo, t.lo) | in(s.hi, t.hi) << 4;
  }

  static D loadD(const double *p) { return {_mm256_loadu_pd(p), _mm256_loadu_pd(p + 4)}; }

  // N floats, lane l in lane l of an I; masks are I lanes of all ones (or zeros).
  using F = __m256;
  static F fset1(float x) { return _mm256_set1_ps(x); }
  static F fadd(F a, F b) { return _mm256_add_ps(a, b); }
  static F fsub(F a, F b) { return _mm256_sub_ps(a, b); }
  static F fmul(F a, F b) { return _mm256_mul_ps(a, b); }
  static F castF(I x) { return _mm256_castsi256_ps(x); }
  // Byte ch of each lane, as the lane's value.
  static I byteOf(I x, int ch) {
    const I pick = _mm256_set1_epi32(int(0x80808000u) + ch);
    return _mm256_shuffle_epi8(x,
                               _mm256_add_epi32(pick, _mm256_setr_epi32(0, 4, 8, 12, 0, 4, 8, 12)));
  }
  static F fload(const float *p) { return _mm256_loadu_ps(p); }
  static F tofloat(I x) { return _mm256_cvtepi32_ps(x); }
  static F fkeep(F a, I mask) { return _mm256_and_ps(a, _mm256_castsi256_ps(mask)); }
  static void fstore(float *p, F a) { _mm256_storeu_ps(p, a); }
  static I loadI(const int *p) { return _mm256_loadu_si256(reinterpret_cast<const I *>(p)); }
  static I gt(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
  static I andnot(I a, I b) { return _mm256_andnot_si256(a, b); } // b and not a
  static I lanesOf(int bits) {
    return _mm256_cmpgt_epi32(
        _mm256_and_si256(_mm256_set1_epi32(bits), _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128)),
        _mm256_setzero_si256());
  }
  static int bits(I mask) { return _mm256_movemask_ps(_mm256_castsi256_ps(mask)); }
  static int fnonzero(F a) {
    return _mm256_movemask_ps(_mm256_cmp_ps(a, _mm256_setzero_ps(), _CMP_NEQ_UQ));
  }

  // The pixel of each lane, as loadCoords orders them.
  static constexpr int kPixelOfLane[N] = {0, 2, 4, 6, 1, 3, 5, 7};
  static I pixelOfLane() { return _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7); }

  // Lane 4j + k holds pixel 2k + j: the transpose of four registers of two pixels each
  // stays within 128-bit blocks.
  static void loadCoords(const LFSpanCoord *span, I c[4]) {
    // Always reads eight pixels, 128 bytes, however many are stored later.
    const I *p = reinterpret_cast<const I *>(span);
    const I r0 = _mm256_loadu_si256(p), r1 = _mm256_loadu_si256(p + 1);
    const I r2 = _mm256_loadu_si256(p + 2), r3 = _mm256_loadu_si256(p + 3);
    const I uv01 = _mm256_unpacklo_epi32(r0, r1), st01 = _mm256_unpackhi_epi32(r0, r1);
    const I uv23 = _mm256_unpacklo_epi32(r2, r3), st23 = _mm256_unpackhi_epi32(r2, r3);
    c[0] = _mm256_unpacklo_epi64(uv01, uv23);
    c[1] = _mm256_unpackhi_epi64(uv01, uv23);
    c[2] = _mm256_unpacklo_epi64(st01, st23);
    c[3] = _mm256_unpackhi_epi64(st01, st23);
  }

  // Writes bytes 1 to 3 of the first `lanes` pixels, in pixel order again.
  static void store(uint8_t *pixel, I value, int lanes) {
    const I ordered = _mm256_permutevar8x32_epi32(value, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    // Little-endian, so the clear low byte of the mask is byte 0, which keeps its old value.
    const I colour = _mm256_set1_epi32(int(0xffffff00u));
    I *at = reinterpret_cast<I *>(pixel);
    if (lanes == N) {
      _mm256_storeu_si256(at, _mm256_blendv_epi8(_mm256_loadu_si256(at), ordered, colour));
      return;
    }
    // With lanes = 3 only words 0 to 2 are selected; the masked load and store leave memory beyond
    // them alone, so a span may end at the edge of its buffer.
    const I used =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(lanes), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    int *word = reinterpret_cast<int *>(pixel);
    const I old = _mm256_maskload_epi32(word, used);
    _mm256_maskstore_epi32(word, used, _mm256_blendv_epi8(old, ordered, colour));
  }

  // As store, for the pixels of the lanes whose bit is set in `lanes`.
  static void storeLanes(uint8_t *pixel, I value, int lanes) {
    const I order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const I ordered = _mm256_permutevar8x32_epi32(value, order);
    const I used = _mm256_permutevar8x32_epi32(
        _mm256_cmpgt_epi32(_mm256_and_si256(_mm256_set1_epi32(lanes),
                                            _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128)),
                           _mm256_setzero_si256()),
        order);
    int *word = reinterpret_cast<int *>(pixel);
    const I old = _mm256_maskload_epi32(word, used);
    _mm256_maskstore_epi32(word, used,
                           _mm256_blendv_epi8(old, ordered, _mm256_set1_epi32(int(0xffffff00u))));
  }
};

} // namespace

// The loops, then the aperture sums, which use their helpers.
#define LF_WIDE_RAYS 1
#include "lf/render/span_wide_impl.h"
// (after span_wide_impl.h)
#include "lf/render/aperture_wide_impl.h"
#undef LF_WIDE_RAYS

} // namespace lf::avx2

LF_TARGET_END

#endif
