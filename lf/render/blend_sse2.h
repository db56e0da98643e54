// The blends of the resampling kernels in SSE2's 16-bit lanes, shared by the kernels of
// the specified draw method and those of the focus method.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace lf {

// The four bytes of the samples at a and b, widened to 16 bits: a in lanes 0..3, b in
// lanes 4..7.
inline __m128i load2(const uint8_t *a, const uint8_t *b) {
  uint32_t x, y;
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(x)), _mm_cvtsi32_si128(int(y))),
                           _mm_setzero_si128());
}

// a + (((b - a) * w) >> f) in every 16-bit lane: (b - a) * w fits 16 bits for fraction bits
// up to 7, and the arithmetic shift is the scalar blend's.
inline __m128i lerp16(__m128i a, __m128i b, __m128i w, __m128i f) {
  return _mm_add_epi16(a, _mm_sra_epi16(_mm_mullo_epi16(_mm_sub_epi16(b, a), w), f));
}

} // namespace lf

#endif
