// The depth-corrected kernel's pinhole surface search for AVX2: eight pixels a step, each
// lane doing what the one-pixel loop (fastPinhole, depth_kernel.cpp) does, in the same
// float operations and order, so that the frames are the same byte for byte.
#include "lf/render/depth_kernel_wide.h"

#if LF_SIMD_X86

#include <cmath>
#include <cstring>
#include <immintrin.h>

LF_TARGET_BEGIN(LF_TARGET_AVX2)

#include "lf/render/gather_avx2.h"

namespace lf::avx2 {

namespace {

using F = __m256;
using I = __m256i;

constexpr int kFixedPointSteps = 2; // as the one-pixel loop
constexpr float kSameSurface = 1.0f;

inline F mul(F a, F b) { return _mm256_mul_ps(a, b); }
inline F add(F a, F b) { return _mm256_add_ps(a, b); }
inline F sub(F a, F b) { return _mm256_sub_ps(a, b); }
inline F set(float x) { return _mm256_set1_ps(x); }
inline F blend(F no, F yes, F mask) { return _mm256_blendv_ps(no, yes, mask); }
inline F both(F a, F b) { return _mm256_and_ps(a, b); }
inline F either(F a, F b) { return _mm256_or_ps(a, b); }
inline F notIn(F a, F b) { return _mm256_andnot_ps(a, b); } // b and not a
inline I load(const int *a) { return _mm256_load_si256(reinterpret_cast<const I *>(a)); }
inline bool any(F mask) { return _mm256_movemask_ps(mask) != 0; }
inline F no(F mask) { return _mm256_xor_ps(mask, _mm256_castsi256_ps(_mm256_set1_epi32(-1))); }
// |a - b| < 1, the test of one surface.
inline F same(F a, F b) {
  const F d = _mm256_andnot_ps(set(-0.0f), sub(a, b));
  return _mm256_cmp_ps(d, set(kSameSurface), _CMP_LT_OQ);
}
inline I clampI(I x, int lo, int hi) {
  return _mm256_min_epi32(_mm256_max_epi32(x, _mm256_set1_epi32(lo)), _mm256_set1_epi32(hi));
}
// std::clamp(x, lo, hi) for x that is not NaN (a -0 kept or made 0 converts alike).
inline F clampF(F x, F lo, F hi) { return _mm256_min_ps(_mm256_max_ps(x, lo), hi); }

// The blends of the resampling kernels' wide loops (span_wide_impl.h), a lane a pixel.
template <int Scale> inline I gather(const uint8_t *base, I index) {
  return gather8<Scale>(base, index);
}

struct Halves {
  I lo, hi;
};
struct Weight {
  I pair_lo, pair_hi, w16_lo, w16_hi;
};
inline Weight weightOf(I w) {
  const I byte0 = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0,
                                   4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
  const I w8 = _mm256_shuffle_epi8(w, byte0), zero = _mm256_setzero_si256();
  const I rest = _mm256_sub_epi8(_mm256_set1_epi32(0x40404040), w8);
  return {_mm256_unpacklo_epi8(rest, w8), _mm256_unpackhi_epi8(rest, w8),
          _mm256_unpacklo_epi8(w8, zero), _mm256_unpackhi_epi8(w8, zero)};
}
// (a * (64 - w) + b * w) >> 6 on every byte: a + (((b - a) * w) >> 6) for 6-bit weights.
inline Halves lerp8(I a, I b, const Weight &w) {
  return {_mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), w.pair_lo), 6),
          _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), w.pair_hi), 6)};
}
inline I lerp16(I a, I b, I w) {
  return _mm256_add_epi16(a, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(b, a), w), 6));
}
inline Halves lerp16(const Halves &a, const Halves &b, const Weight &w) {
  return {lerp16(a.lo, b.lo, w.w16_lo), lerp16(a.hi, b.hi, w.w16_hi)};
}

// Axis a's part of the sample positions at indices i (the layout lfMakeIndices builds its
// tables from), and at i + 1 clamped to the last sample.
inline I partOf(const LFWideSpan &k, int a, I i) {
  const LFAxisLayout &axis = k.axes[a];
  return _mm256_add_epi32(
      _mm256_mullo_epi32(_mm256_srli_epi32(i, axis.shift), _mm256_set1_epi32(axis.step)),
      _mm256_slli_epi32(_mm256_and_si256(i, _mm256_set1_epi32(axis.mask)), axis.fine_shift));
}
inline I nextOf(const LFWideSpan &k, int a, I i) {
  return partOf(
      k, a,
      _mm256_min_epi32(_mm256_add_epi32(i, _mm256_set1_epi32(1)), _mm256_set1_epi32(k.last[a])));
}

// The 64 bits at base + 4 * index, per lane: the samples at index (first) and index + 1
// (second), in lane order.
inline void gatherPair(const uint8_t *base, I index, I *first, I *second) {
  auto two = [&](uint64_t indices) {
    long long a, b;
    std::memcpy(&a, base + 4 * size_t(uint32_t(indices)), 8);
    std::memcpy(&b, base + 4 * size_t(indices >> 32), 8);
    return _mm_insert_epi64(_mm_cvtsi64_si128(a), b, 1);
  };
  const __m128i lo = _mm256_castsi256_si128(index), hi = _mm256_extracti128_si256(index, 1);
  const __m128i x0 = two(uint64_t(_mm_cvtsi128_si64(lo))),
                x1 = two(uint64_t(_mm_extract_epi64(lo, 1)));
  const __m128i x2 = two(uint64_t(_mm_cvtsi128_si64(hi))),
                x3 = two(uint64_t(_mm_extract_epi64(hi, 1)));
  // x0 holds lanes 0, 1, x1 lanes 2, 3, x2 lanes 4, 5, x3 lanes 6, 7, each (first, second):
  // the even words of (x0, x1 | x2, x3) are the firsts in lane order, the odd ones the seconds.
  const __m256 y0 = _mm256_castsi256_ps(_mm256_set_m128i(x2, x0));
  const __m256 y1 = _mm256_castsi256_ps(_mm256_set_m128i(x3, x1));
  *first = _mm256_castps_si256(_mm256_shuffle_ps(y0, y1, _MM_SHUFFLE(2, 0, 2, 0)));
  *second = _mm256_castps_si256(_mm256_shuffle_ps(y0, y1, _MM_SHUFFLE(3, 1, 3, 1)));
}

// All ones in the lanes whose bit is set in `bits`.
inline I lanesOf(int bits) {
  return _mm256_cmpgt_epi32(
      _mm256_and_si256(_mm256_set1_epi32(bits), _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128)),
      _mm256_setzero_si256());
}

// The sample at `position` (raw), or at the codeword number read for its tile (VQ: the 32
// bits at number m hold m and m + 1, m one short of the last so that the read stays in).
inline I sampleAt(const LFWideSpan &k, I position) {
  if (!k.vq)
    return gather<4>(k.samples, position);
  const I tile = _mm256_srli_epi32(position, k.bits);
  const I m = _mm256_min_epi32(tile, _mm256_set1_epi32(k.last_index));
  const I pair = gather<2>(k.indices, m);
  const I code = _mm256_blendv_epi8(_mm256_srli_epi32(pair, 16),
                                    _mm256_and_si256(pair, _mm256_set1_epi32(0xffff)),
                                    _mm256_cmpeq_epi32(tile, m));
  const I bounded = _mm256_min_epi32(code, _mm256_set1_epi32(k.last_code));
  const I inner = _mm256_and_si256(position, _mm256_set1_epi32((1 << k.bits) - 1));
  return gather<4>(k.codebook, _mm256_add_epi32(_mm256_slli_epi32(bounded, k.bits), inner));
}

struct Search {
  const LFPinholeSetup &p;
  F s0, t0, smax, tmax;
  F ds[4], dt[4];
  I base[4];
  I nt;

  explicit Search(const LFPinholeSetup &setup) : p(setup) {}

  // The depth of corner k at (s, t): the nearest sample's, clamped to the view.
  F read(int k, F s, F t) const {
    const F half = set(0.5f);
    const I is = _mm256_cvttps_epi32(add(clampF(s, _mm256_setzero_ps(), smax), half));
    const I it = _mm256_cvttps_epi32(add(clampF(t, _mm256_setzero_ps(), tmax), half));
    const I index = _mm256_add_epi32(base[k], _mm256_add_epi32(_mm256_mullo_epi32(is, nt), it));
    // The 32 bits at value index - 1 (index 0: at 0) hold the value in their high (low) half;
    // the array holds at least two values. (On Zen 5 a little faster than eight scalar loads.)
    const I prev =
        _mm256_max_epi32(_mm256_sub_epi32(index, _mm256_set1_epi32(1)), _mm256_setzero_si256());
    const I pair = _mm256_i32gather_epi32(reinterpret_cast<const int *>(p.values), prev, 2);
    const I raw = _mm256_blendv_epi8(_mm256_srli_epi32(pair, 16),
                                     _mm256_and_si256(pair, _mm256_set1_epi32(0xffff)),
                                     _mm256_cmpeq_epi32(index, _mm256_setzero_si256()));
    return add(set(p.offset), mul(set(p.scale), _mm256_cvtepi32_ps(raw)));
  }
  // Corner k's depth where the ray through the point of disparity D lands on its view.
  F readAt(int k, F D) const { return read(k, add(s0, mul(D, ds[k])), add(t0, mul(D, dt[k]))); }
};

void find8(const LFPinholeSetup &p, const LFSpanCoord *span, LFPinholeFound *out) {
  alignas(32) int cu[8], cv[8], cs[8], ct[8];
  for (int x = 0; x < 8; x++)
    cu[x] = span[x].u, cv[x] = span[x].v, cs[x] = span[x].s, ct[x] = span[x].t;
  const int nu = p.n[0], nv = p.n[1], ns = p.n[2], nt = p.n[3];
  const F u =
      mul(_mm256_cvtepi32_ps(clampI(load(cu), 0, p.max[0])), set(1.0f / float(1 << p.frac[0])));
  const F v =
      mul(_mm256_cvtepi32_ps(clampI(load(cv), 0, p.max[1])), set(1.0f / float(1 << p.frac[1])));
  Search q(p);
  q.s0 = mul(_mm256_cvtepi32_ps(load(cs)), set(1.0f / p.unit_s));
  q.t0 = mul(_mm256_cvtepi32_ps(load(ct)), set(1.0f / p.unit_t));
  q.smax = set(float(ns - 1));
  q.tmax = set(float(nt - 1));
  q.nt = _mm256_set1_epi32(nt);
  const I iu = _mm256_min_epi32(_mm256_cvttps_epi32(u), _mm256_set1_epi32(nu > 2 ? nu - 2 : 0));
  const I iv = _mm256_min_epi32(_mm256_cvttps_epi32(v), _mm256_set1_epi32(nv > 2 ? nv - 2 : 0));
  const I i1 =
      _mm256_min_epi32(_mm256_add_epi32(iu, _mm256_set1_epi32(1)), _mm256_set1_epi32(nu - 1));
  const I j1 =
      _mm256_min_epi32(_mm256_add_epi32(iv, _mm256_set1_epi32(1)), _mm256_set1_epi32(nv - 1));
  const F one = set(1.0f), zero = _mm256_setzero_ps();
  const F fu = nu > 1 ? sub(u, _mm256_cvtepi32_ps(iu)) : zero;
  const F fv = nv > 1 ? sub(v, _mm256_cvtepi32_ps(iv)) : zero;
  const I ci[4] = {iu, i1, iu, i1}, cj[4] = {iv, iv, j1, j1};
  const F w[4] = {mul(sub(one, fu), sub(one, fv)), mul(fu, sub(one, fv)), mul(sub(one, fu), fv),
                  mul(fu, fv)};
  F used[4]; // w > 0
  const I view = _mm256_set1_epi32(ns * nt);
  for (int k = 0; k < 4; k++) {
    const F du = sub(_mm256_cvtepi32_ps(ci[k]), u), dv = sub(_mm256_cvtepi32_ps(cj[k]), v);
    q.ds[k] = add(mul(set(p.m[0]), du), mul(set(p.m[1]), dv));
    q.dt[k] = add(mul(set(p.m[2]), du), mul(set(p.m[3]), dv));
    q.base[k] = _mm256_mullo_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(ci[k], _mm256_set1_epi32(nv)), cj[k]), view);
    used[k] = _mm256_cmp_ps(w[k], zero, _CMP_GT_OQ);
  }

  // Each corner's fixed point, the four corners' reads side by side. A lane that stands
  // still (its read gives its disparity again) reads the same again: a corner's step is
  // only made while some lane of it moves, and `still` remembers where the disparity
  // found is known to read itself.
  F found[4], still[4], first[4];
  for (int k = 0; k < 4; k++) {
    found[k] = first[k] = q.read(k, q.s0, q.t0);
    still[k] = zero;
  }
  for (int step = 0; step < kFixedPointSteps; step++) {
    int moving = 0;
    for (int k = 0; k < 4; k++)
      if (_mm256_movemask_ps(still[k]) != 0xff) {
        const F next = q.readAt(k, found[k]);
        still[k] = _mm256_cmp_ps(next, found[k], _CMP_EQ_OQ);
        found[k] = blend(next, found[k], still[k]);
        moving |= _mm256_movemask_ps(still[k]) ^ 0xff;
      }
    if (!moving)
      break;
  }
  for (int k = 0; k < 4; k++)
    found[k] = both(found[k], used[k]);

  // chooseSurface: a candidate that repeats an earlier one (of weight) has its support.
  F support[4], reads[4][4], best = zero;
  for (int k = 0; k < 4; k++) {
    F repeat = zero;
    for (int m = 0; m < k; m++)
      repeat = either(repeat, both(used[m], _mm256_cmp_ps(found[m], found[k], _CMP_EQ_OQ)));
    if (any(notIn(repeat, used[k]))) {
      F sum = zero;
      for (int j = 0; j < 4; j++) {
        // Corner j's own fixed point, where it stands still, reads itself.
        const F known = both(still[j], _mm256_cmp_ps(found[j], found[k], _CMP_EQ_OQ));
        reads[k][j] = any(notIn(known, both(used[j], used[k]))) ? q.readAt(j, found[k]) : found[k];
        sum = add(sum, both(both(used[j], same(reads[k][j], found[k])), w[j]));
      }
      support[k] = both(sum, used[k]);
    } else {
      // Every lane repeats an earlier candidate (or has no weight): never picked.
      for (int j = 0; j < 4; j++)
        reads[k][j] = zero;
      F s = zero;
      for (int m = 0; m < k; m++)
        s = blend(s, support[m],
                  both(both(used[m], used[k]), _mm256_cmp_ps(found[m], found[k], _CMP_EQ_OQ)));
      support[k] = s;
    }
    best = _mm256_max_ps(best, support[k]);
  }
  const F some = _mm256_cmp_ps(best, zero, _CMP_GT_OQ);
  F picked = zero, pick = zero, at[4] = {zero, zero, zero, zero};
  const F half_best = mul(set(0.5f), best);
  for (int k = 0; k < 4; k++) {
    const F take = both(both(used[k], _mm256_cmp_ps(support[k], half_best, _CMP_GE_OQ)),
                        either(no(picked), _mm256_cmp_ps(found[k], pick, _CMP_LT_OQ)));
    pick = blend(pick, found[k], take);
    for (int j = 0; j < 4; j++)
      at[j] = blend(at[j], reads[k][j], take);
    picked = either(picked, take);
  }
  F sum = zero, weight = zero;
  for (int j = 0; j < 4; j++) {
    const F counts = both(used[j], same(at[j], pick));
    sum = add(sum, both(counts, mul(w[j], at[j])));
    weight = add(weight, both(counts, w[j]));
  }
  const F D0 = both(_mm256_div_ps(sum, weight), some);
  // From `far` on, the nearest surface a corner sees at the ray's ST point, or the ST plane
  // when none does (the reads at the pick are not those there).
  const F far = set(p.far);
  F nearest = set(INFINITY);
  for (int k = 0; k < 4; k++)
    nearest = blend(nearest, _mm256_min_ps(nearest, first[k]),
                    both(used[k], _mm256_cmp_ps(first[k], far, _CMP_LT_OQ)));
  const F beyond = _mm256_cmp_ps(D0, far, _CMP_GE_OQ);
  const F through = _mm256_cmp_ps(nearest, set(INFINITY), _CMP_LT_OQ);
  const F void_ray = notIn(through, beyond);
  const F D = blend(D0, both(nearest, through), beyond);
  const F have = notIn(beyond, both(some, _mm256_cmp_ps(D, pick, _CMP_EQ_OQ)));

  // Which corners see the surface, and where each lands.
  F seen[4];
  const bool reread = _mm256_movemask_ps(have) != 0xff;
  I n_seen = _mm256_setzero_si256();
  for (int k = 0; k < 4; k++) {
    const F r = reread ? blend(q.readAt(k, D), at[k], have) : at[k];
    // Past a surface at infinity, the corners that see nothing there too.
    const F one = same(r, D);
    const F sees =
        blend(one, either(_mm256_cmp_ps(r, far, _CMP_GE_OQ), notIn(void_ray, one)), beyond);
    seen[k] = both(used[k], sees);
    n_seen = _mm256_sub_epi32(n_seen, _mm256_castps_si256(seen[k]));
  }
  const F none_seen = _mm256_castsi256_ps(_mm256_cmpeq_epi32(n_seen, _mm256_setzero_si256()));
  const F us = set(p.unit_s), ut = set(p.unit_t);
  const F xmax = set(p.st_max[0]), ymax = set(p.st_max[1]);
  const F lo = set(-1.0f), xhi = set(p.st_max[0] + 1), yhi = set(p.st_max[1] + 1);
  I valid = _mm256_setzero_si256();
  for (int k = 0; k < 4; k++) {
    const F x = mul(add(q.s0, mul(D, q.ds[k])), us), y = mul(add(q.t0, mul(D, q.dt[k])), ut);
    const F on_plane =
        both(both(_mm256_cmp_ps(x, lo, _CMP_GE_OQ), _mm256_cmp_ps(x, xhi, _CMP_LE_OQ)),
             both(_mm256_cmp_ps(y, lo, _CMP_GE_OQ), _mm256_cmp_ps(y, yhi, _CMP_LE_OQ)));
    const F takes = both(on_plane, either(either(none_seen, seen[k]), no(used[k])));
    valid = _mm256_or_si256(
        valid, _mm256_and_si256(_mm256_castps_si256(takes), _mm256_set1_epi32(1 << k)));
    _mm256_storeu_si256(reinterpret_cast<I *>(out->x[k]),
                        _mm256_cvttps_epi32(clampF(x, zero, xmax)));
    _mm256_storeu_si256(reinterpret_cast<I *>(out->y[k]),
                        _mm256_cvttps_epi32(clampF(y, zero, ymax)));
  }
  const int one_u = 1 << p.frac[0], one_v = 1 << p.frac[1];
  _mm256_storeu_si256(reinterpret_cast<I *>(out->iu), iu);
  _mm256_storeu_si256(reinterpret_cast<I *>(out->iv), iv);
  _mm256_storeu_si256(reinterpret_cast<I *>(out->wu),
                      clampI(_mm256_cvttps_epi32(mul(fu, set(float(one_u)))), 0, one_u - 1));
  _mm256_storeu_si256(reinterpret_cast<I *>(out->wv),
                      clampI(_mm256_cvttps_epi32(mul(fv, set(float(one_v)))), 0, one_v - 1));
  alignas(32) int bits[8];
  _mm256_store_si256(reinterpret_cast<I *>(bits), valid);
  for (int x = 0; x < 8; x++)
    out->valid[x] = uint8_t(bits[x]);
}

} // namespace

void pinholeFind(const LFPinholeSetup &p, const LFSpanCoord *span, int count, LFPinholeFound *out) {
  if (count >= 8) {
    find8(p, span, out);
    return;
  }
  LFSpanCoord lanes[8];
  for (int x = 0; x < 8; x++)
    lanes[x] = span[x < count ? x : count - 1];
  find8(p, lanes, out);
}

void pinholeBlend(const LFWideSpan &k, const LFPinholeFound &found, int count, uint8_t *pixel) {
  int all = 0, some = 0;
  for (int x = 0; x < count; x++) {
    all |= (found.valid[x] == 15) << x;
    some |= (found.valid[x] != 0 && found.valid[x] != 15) << x;
  }
  if ((all | some) == 0)
    return;
  const I iu = _mm256_loadu_si256(reinterpret_cast<const I *>(found.iu));
  const I iv = _mm256_loadu_si256(reinterpret_cast<const I *>(found.iv));
  const I pu[2] = {partOf(k, 0, iu), nextOf(k, 0, iu)};
  const I pv[2] = {partOf(k, 1, iv), nextOf(k, 1, iv)};
  const I low6 = _mm256_set1_epi32(63);
  // Every corner's samples are read before any is blended, so that the reads are in
  // flight together. (The search leaves every corner's ST point on the plane, taking
  // part or not.)
  I s[4][2][2];
  Weight ws[4], wt[4];
  for (int c = 0; c < 4; c++) {
    const I x = _mm256_loadu_si256(reinterpret_cast<const I *>(found.x[c]));
    const I y = _mm256_loadu_si256(reinterpret_cast<const I *>(found.y[c]));
    const I is = _mm256_srli_epi32(x, 6), it = _mm256_srli_epi32(y, 6);
    const I ps[2] = {partOf(k, 2, is), nextOf(k, 2, is)};
    const I pt[2] = {partOf(k, 3, it), nextOf(k, 3, it)};
    const I uv = _mm256_add_epi32(pu[c & 1], pv[c >> 1]);
    for (int ds = 0; ds < 2; ds++)
      if (!k.vq && !k.tiled) {
        // Neighbours along t are next to each other: one 64-bit read gives both, as the
        // resampling kernels read them.
        const I p0 = _mm256_add_epi32(uv, _mm256_add_epi32(ps[ds], pt[0]));
        const I p1 = _mm256_add_epi32(uv, _mm256_add_epi32(ps[ds], pt[1]));
        const I q = _mm256_min_epi32(p0, _mm256_set1_epi32(k.last_pair));
        I first, second;
        gatherPair(k.samples, q, &first, &second);
        s[c][ds][0] = _mm256_blendv_epi8(second, first, _mm256_cmpeq_epi32(p0, q));
        s[c][ds][1] = _mm256_blendv_epi8(second, s[c][ds][0], _mm256_cmpeq_epi32(p1, p0));
      } else {
        for (int dt = 0; dt < 2; dt++)
          s[c][ds][dt] = sampleAt(k, _mm256_add_epi32(uv, _mm256_add_epi32(ps[ds], pt[dt])));
      }
    ws[c] = weightOf(_mm256_and_si256(x, low6));
    wt[c] = weightOf(_mm256_and_si256(y, low6));
  }
  Halves corner[4];
  for (int c = 0; c < 4; c++)
    corner[c] =
        lerp16(lerp8(s[c][0][0], s[c][1][0], ws[c]), lerp8(s[c][0][1], s[c][1][1], ws[c]), wt[c]);
  const I wu_i = _mm256_loadu_si256(reinterpret_cast<const I *>(found.wu));
  const I wv_i = _mm256_loadu_si256(reinterpret_cast<const I *>(found.wv));
  I bytes = _mm256_setzero_si256();
  if (all) {
    // All four corners: the quadrilinear blend in 16-bit lanes.
    const Weight wu = weightOf(wu_i), wv = weightOf(wv_i);
    const Halves v0 = lerp16(corner[0], corner[1], wu), v1 = lerp16(corner[2], corner[3], wu);
    const Halves r = lerp16(v0, v1, wv);
    bytes = _mm256_packus_epi16(r.lo, r.hi);
  }
  if (some) {
    // Some: those by their normalised bilinear weights in float, rounded to the nearest
    // value, summed in blendCorners' order (u outer, v inner).
    const I one = _mm256_set1_epi32(64);
    const I wus[2] = {_mm256_sub_epi32(one, wu_i), wu_i},
            wvs[2] = {_mm256_sub_epi32(one, wv_i), wv_i};
    alignas(32) int valid_bits[8];
    for (int x = 0; x < 8; x++)
      valid_bits[x] = found.valid[x];
    const I valid = _mm256_load_si256(reinterpret_cast<const I *>(valid_bits));
    F sum[3] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
    F weight = _mm256_setzero_ps();
    for (int du = 0; du < 2; du++)
      for (int dv = 0; dv < 2; dv++) {
        const int c = du + 2 * dv;
        const F takes = _mm256_castsi256_ps(_mm256_cmpgt_epi32(
            _mm256_and_si256(valid, _mm256_set1_epi32(1 << c)), _mm256_setzero_si256()));
        const I value = _mm256_packus_epi16(corner[c].lo, corner[c].hi);
        const F w = _mm256_cvtepi32_ps(_mm256_mullo_epi32(wus[du], wvs[dv]));
        for (int ch = 0; ch < 3; ch++) {
          const I byte =
              _mm256_and_si256(_mm256_srli_epi32(value, 8 * (ch + 1)), _mm256_set1_epi32(255));
          sum[ch] = add(sum[ch], both(takes, mul(_mm256_cvtepi32_ps(byte), w)));
        }
        weight = add(weight, both(takes, w));
      }
    const F inverse = _mm256_div_ps(set(1.0f), weight);
    I normal = _mm256_setzero_si256();
    for (int ch = 0; ch < 3; ch++) {
      const I v = _mm256_min_epi32(_mm256_cvttps_epi32(add(mul(sum[ch], inverse), set(0.5f))),
                                   _mm256_set1_epi32(255));
      normal = _mm256_or_si256(normal, _mm256_slli_epi32(v, 8 * (ch + 1)));
    }
    bytes = _mm256_blendv_epi8(bytes, normal, lanesOf(some));
  }
  bytes = _mm256_add_epi8(bytes, _mm256_set1_epi32(int(k.tint)));
  // Bytes 1 to 3 of the drawn pixels only.
  const I lanes = lanesOf(all | some);
  int *word = reinterpret_cast<int *>(pixel);
  const I old = _mm256_maskload_epi32(word, lanes);
  _mm256_maskstore_epi32(word, lanes,
                         _mm256_blendv_epi8(old, bytes, _mm256_set1_epi32(int(0xffffff00u))));
}

} // namespace lf::avx2

LF_TARGET_END

#endif
