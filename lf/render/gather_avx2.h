// Scattered 32-bit reads for the AVX2 kernels, built up lane by lane: on the processors
// measured so far this beats the gather instruction of AVX2 (docs/performance.md). Included by the
// AVX2 sources after their target pragma, so that these compile for AVX2 with them.
#pragma once

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace lf::avx2 {

namespace {

[[gnu::always_inline]] inline __m128i load32(const uint8_t *at) {
  int value;
  std::memcpy(&value, at, 4);
  return _mm_cvtsi32_si128(value);
}

// The 32 bits at base + Scale * index[j], for the four lanes j.
template <int Scale>
[[gnu::always_inline]] inline __m128i gather4(const uint8_t *base, __m128i index) {
  const uint64_t i01 = uint64_t(_mm_cvtsi128_si64(index));
  const uint64_t i23 = uint64_t(_mm_extract_epi64(index, 1));
  __m128i v = load32(base + Scale * size_t(uint32_t(i01)));
  int value;
  std::memcpy(&value, base + Scale * size_t(i01 >> 32), 4);
  v = _mm_insert_epi32(v, value, 1);
  std::memcpy(&value, base + Scale * size_t(uint32_t(i23)), 4);
  v = _mm_insert_epi32(v, value, 2);
  std::memcpy(&value, base + Scale * size_t(i23 >> 32), 4);
  return _mm_insert_epi32(v, value, 3);
}

// The same for the eight lanes of `index`.
template <int Scale>
[[gnu::always_inline]] inline __m256i gather8(const uint8_t *base, __m256i index) {
  return _mm256_set_m128i(gather4<Scale>(base, _mm256_extracti128_si256(index, 1)),
                          gather4<Scale>(base, _mm256_castsi256_si128(index)));
}

} // namespace

} // namespace lf::avx2
