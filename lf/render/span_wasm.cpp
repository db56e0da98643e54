// The wide resampling kernels for WebAssembly SIMD: 4 pixels a step, the loop of
// span_wide_impl.h over 128-bit vectors.
#include "lf/render/span_wide.h"

#if defined(__wasm_simd128__)

#include <cstring>
#include <wasm_simd128.h>

namespace lf::wasm128 {

namespace {

// The extract intrinsics need a constant lane number, so a run-time i goes through a switch; 3 and
// every other value outside 0 to 2 read lane 3.
inline uint32_t lane(v128_t v, int i) {
  switch (i) {
  case 0: return wasm_u32x4_extract_lane(v, 0);
  case 1: return wasm_u32x4_extract_lane(v, 1);
  case 2: return wasm_u32x4_extract_lane(v, 2);
  default: return wasm_u32x4_extract_lane(v, 3);
  }
}

// Has no double, float or storeLanes helpers: LF_WIDE_RAYS is not defined here, so
// span_wide_impl.h compiles only drawSpan and its loops.
struct V {
  using I = v128_t;
  static constexpr int N = 4;

  static I set1(int x) { return wasm_i32x4_splat(x); }
  static I add(I a, I b) { return wasm_i32x4_add(a, b); }
  static I mul(I a, I b) { return wasm_i32x4_mul(a, b); }
  static I min(I a, I b) { return wasm_i32x4_min(a, b); }
  static I max(I a, I b) { return wasm_i32x4_max(a, b); }
  static I band(I a, I b) { return wasm_v128_and(a, b); }
  // The layouts' shift counts are below 32, where WebAssembly and x86 shifts agree.
  static I shr(I a, int n) { return wasm_u32x4_shr(a, uint32_t(n)); }
  static I shl(I a, int n) { return wasm_i32x4_shl(a, uint32_t(n)); }
  // The comparison is signed and gives all ones or all zeros per lane, so the AND keeps x or
  // leaves 0.
  static I below(I a, I b, I x) { return wasm_v128_and(wasm_i32x4_gt(b, a), x); }
  static I same(I a, I b, I x, I y) { return wasm_v128_bitselect(x, y, wasm_i32x4_eq(a, b)); }

  template <int Scale> static I gather(const uint8_t *base, I index) {
    // Four separate loads stand in for a gather. They need no alignment, which matters with Scale
    // 2, where an odd index is only 2-byte aligned.
    I v = wasm_v128_load32_zero(base + Scale * size_t(lane(index, 0)));
    v = wasm_v128_load32_lane(base + Scale * size_t(lane(index, 1)), v, 1);
    v = wasm_v128_load32_lane(base + Scale * size_t(lane(index, 2)), v, 2);
    return wasm_v128_load32_lane(base + Scale * size_t(lane(index, 3)), v, 3);
  }

  static void gatherPair(const uint8_t *base, I index, I *first, I *second) {
    // Each 64-bit load brings samples index and index + 1, so index + 1 must exist too; fetch caps
    // the index at last_pair for this. x01 holds first0, second0, first1, second1, and the
    // shuffles take the even and the odd words.
    I x01 = wasm_v128_load64_zero(base + 4 * size_t(lane(index, 0)));
    x01 = wasm_v128_load64_lane(base + 4 * size_t(lane(index, 1)), x01, 1);
    I x23 = wasm_v128_load64_zero(base + 4 * size_t(lane(index, 2)));
    x23 = wasm_v128_load64_lane(base + 4 * size_t(lane(index, 3)), x23, 1);
    *first = wasm_i32x4_shuffle(x01, x23, 0, 2, 4, 6);
    *second = wasm_i32x4_shuffle(x01, x23, 1, 3, 5, 7);
  }

  static I spread(I w) {
    return wasm_i8x16_shuffle(w, w, 0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
  }
  static I sub8(I a, I b) { return wasm_i8x16_sub(a, b); }
  static I add8(I a, I b) { return wasm_i8x16_add(a, b); }
  static I lo8(I a, I b) {
    // Byte numbers from 16 up pick from b, so a lands in the low byte of each 16-bit lane,
    // matching the (64 - w, w) order of the weights.
    return wasm_i8x16_shuffle(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  }
  static I hi8(I a, I b) {
    return wasm_i8x16_shuffle(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  }
  // SSSE3's maddubs: unsigned bytes of `pairs` times signed bytes of `weights`, the two
  // products of each 16-bit lane added with signed saturation.
  static I madd8(I pairs, I weights) {
    const I low = wasm_i16x8_splat(0xff);
    const I a0 = wasm_v128_and(pairs, low), a1 = wasm_u16x8_shr(pairs, 8);
    // Shifting left and then arithmetically right sign-extends the low weight byte. With a = 200,
    // b = 100, w = 16 the sum is 200 * 48 + 100 * 16 = 11200, and shr16 makes it 175.
    const I w0 = wasm_i16x8_shr(wasm_i16x8_shl(weights, 8), 8), w1 = wasm_i16x8_shr(weights, 8);
    return wasm_i16x8_add_sat(wasm_i16x8_mul(a0, w0), wasm_i16x8_mul(a1, w1));
  }
  static I shr16(I a) { return wasm_u16x8_shr(a, 6); }
  static I lerp16(I a, I b, I w) {
    // The shift must be arithmetic because b - a can be negative, and it rounds down: a = 10, b =
    // 7, w = 32 gives -96 >> 6 = -2, so 8.
    return wasm_i16x8_add(a, wasm_i16x8_shr(wasm_i16x8_mul(wasm_i16x8_sub(b, a), w), 6));
  }
  static I pack(I lo, I hi) { return wasm_u8x16_narrow_i16x8(lo, hi); }

  // Lane j holds pixel j: the four coordinates of four pixels, transposed.
  static void loadCoords(const LFSpanCoord *span, I c[4]) {
    const I r0 = wasm_v128_load(span), r1 = wasm_v128_load(span + 1);
    const I r2 = wasm_v128_load(span + 2), r3 = wasm_v128_load(span + 3);
    // Gives u0 u1 v0 v1 and s0 s1 t0 t1; joining halves with the next two pixels completes each
    // axis.
    const I uv01 = wasm_i32x4_shuffle(r0, r1, 0, 4, 1, 5),
            st01 = wasm_i32x4_shuffle(r0, r1, 2, 6, 3, 7);
    const I uv23 = wasm_i32x4_shuffle(r2, r3, 0, 4, 1, 5),
            st23 = wasm_i32x4_shuffle(r2, r3, 2, 6, 3, 7);
    c[0] = wasm_i32x4_shuffle(uv01, uv23, 0, 1, 4, 5);
    c[1] = wasm_i32x4_shuffle(uv01, uv23, 2, 3, 6, 7);
    c[2] = wasm_i32x4_shuffle(st01, st23, 0, 1, 4, 5);
    c[3] = wasm_i32x4_shuffle(st01, st23, 2, 3, 6, 7);
  }

  // Writes bytes 1 to 3 of the first `lanes` pixels.
  static void store(uint8_t *pixel, I value, int lanes) {
    const I colour = wasm_i32x4_splat(int(0xffffff00u));
    if (lanes == N) {
      // Byte 0 is the low byte of the little-endian word, so the mask keeps the old one.
      wasm_v128_store(pixel, wasm_v128_bitselect(value, wasm_v128_load(pixel), colour));
      return;
    }
    // A short tail goes pixel by pixel, since a 16-byte load or store would reach past the span.
    uint32_t words[N];
    wasm_v128_store(words, value);
    for (int i = 0; i < lanes; i++, pixel += 4) {
      uint32_t old;
      std::memcpy(&old, pixel, 4);
      const uint32_t word = (words[i] & 0xffffff00u) | (old & 0xffu);
      std::memcpy(pixel, &word, 4);
    }
  }
};

} // namespace

#include "lf/render/span_wide_impl.h"

} // namespace lf::wasm128

#endif
