// The resampling kernels for raw and vector-quantised slabs.
#include "lf/render/resample.h"

#include <algorithm>
#include <cstring>

#include "lf/base/simd.h"
#include "lf/render/sample_fetch.h"
#include "lf/render/span_wide.h"

namespace lf {

namespace {

// Each fixed-point coordinate becomes a sample index (the high bits) and a blend weight (the
// fraction bits), in the axis order u, v, s, t that blendUV (weights 0 and 1) and blendST (weights
// 2 and 3) rely on. With 6 fraction bits and a mask of 63, a coordinate of 200 gives index 3 and
// weight 8. Nothing is range-checked here: -1 would give index -1, so the span must have been
// clamped beforehand.
inline void split(const Axes &ax, const LFSpanCoord &c, int *i, int *w) {
  const int32_t v[4] = {c.u, c.v, c.s, c.t};
  for (int a = 0; a < 4; a++) {
    i[a] = v[a] >> ax.frac[a];
    w[a] = v[a] & ax.mask[a];
  }
}

// As split, clamping each coordinate into [0, max] of its axis first.
inline void splitClamped(const Axes &ax, const LFSpanCoord &c, int *i, int *w) {
  // The clamped values go into a local array, so the span entries themselves stay as they were,
  // unlike with clampSpan.
  const int32_t v[4] = {clampTo(c.u, ax.max[0]), clampTo(c.v, ax.max[1]), clampTo(c.s, ax.max[2]),
                        clampTo(c.t, ax.max[3])};
  for (int a = 0; a < 4; a++) {
    i[a] = v[a] >> ax.frac[a];
    w[a] = v[a] & ax.mask[a];
  }
}

// The s, t bilinear value of byte k at the (u, v) corner (du, dv).
template <typename Samples>
inline int blendST(const Samples &f, const Axes &ax, const int *w, int du, int dv, int k) {
  // s is blended before t, and the order matters because lfLerp rounds down at each stage. Going
  // from 13 to 10 with weight 32 of 64 gives 13 + (-96 >> 6) = 11, not 11.5. The SIMD loops must
  // keep this order to write the same bytes.
  const int s0 = lfLerp(f.sample(du, dv, 0, 0)[k], f.sample(du, dv, 1, 0)[k], w[2], ax.frac[2]);
  const int s1 = lfLerp(f.sample(du, dv, 0, 1)[k], f.sample(du, dv, 1, 1)[k], w[2], ax.frac[2]);
  return lfLerp(s0, s1, w[3], ax.frac[3]);
}

// The u, v bilinear of four corner values c[du][dv].
inline int blendUV(const int c[2][2], const Axes &ax, const int *w) {
  // u is blended first and v second, again with rounding at both stages, so swapping them could
  // change the result by a unit.
  const int v0 = lfLerp(c[0][0], c[1][0], w[0], ax.frac[0]);
  const int v1 = lfLerp(c[0][1], c[1][1], w[0], ax.frac[0]);
  return lfLerp(v0, v1, w[1], ax.frac[1]);
}

// One span with one filter; `tint` adds (byte 1, byte 2) to the written bytes.
template <int Filter, typename Fetch>
void drawSpan(const Fetch &fetch, const Axes &ax, const LFSpanCoord *span, uint8_t *pixel,
              int count, int tint1, int tint2) {
  PixelSamples<Fetch> f{fetch, {}};
  for (int x = 0; x < count; x++, pixel += LF_PIXEL_BYTES) {
    int i[4], w[4];
    // The unclamped split is enough here because runKernel runs clampSpan over the whole span
    // before it calls this loop.
    split(ax, span[x], i, w);
    f.template at<Filter>(i);
    // Starts at byte 1, so byte 0 of the frame pixel keeps its value.
    for (int k = 1; k <= 3; k++) {
      int value;
      if constexpr (Filter == 0) {
        value = f.sample(0, 0, 0, 0)[k];
      } else if constexpr (Filter == 1) {
        const int c[2][2] = {{f.sample(0, 0, 0, 0)[k], f.sample(0, 1, 0, 0)[k]},
                             {f.sample(1, 0, 0, 0)[k], f.sample(1, 1, 0, 0)[k]}};
        value = blendUV(c, ax, w);
      } else if constexpr (Filter == 2) {
        value = blendST(f, ax, w, 0, 0, k);
      } else {
        // Each corner is already a blend of bytes with weights below one, so it lies in 0..255 and
        // the cast to a byte loses nothing.
        const int c[2][2] = {
            {uint8_t(blendST(f, ax, w, 0, 0, k)), uint8_t(blendST(f, ax, w, 0, 1, k))},
            {uint8_t(blendST(f, ax, w, 1, 0, k)), uint8_t(blendST(f, ax, w, 1, 1, k))}};
        value = blendUV(c, ax, w);
      }
      if (k == 1)
        value += tint1;
      else if (k == 2)
        value += tint2;
      // The tinted value wraps modulo 256 instead of saturating: 250 with a tint of 10 is stored
      // as 4. The SIMD store adds bytes with the same wrap.
      pixel[k] = uint8_t(value);
    }
  }
}

#if defined(__SSE2__)

// The SIMD loops compute the same blends as drawSpan on all four bytes of the samples at
// once, in 16-bit lanes (lf/render/blend_sse2.h). Byte 0 of the frame pixel is kept.

// Blends lanes 0..3 with lanes 4..7.
inline __m128i lerpHalves(__m128i x, __m128i w, __m128i f) {
  return lerp16(x, _mm_srli_si128(x, 8), w, f);
}

// Only lanes 0..3 reach the pixel. They are packed to bytes and the tint is added byte by byte, so
// a wrap in one byte never carries into the next. The low byte is then taken from the existing
// pixel.
inline void store(uint8_t *pixel, __m128i lanes, __m128i tint) {
  const __m128i bytes = _mm_add_epi8(_mm_packus_epi16(lanes, lanes), tint);
  uint32_t value = uint32_t(_mm_cvtsi128_si32(bytes)), old;
  std::memcpy(&old, pixel, 4);
  value = (value & 0xffffff00u) | (old & 0xffu);
  std::memcpy(pixel, &value, 4);
}

// Needs at most 7 fraction bits on each axis, which runKernel checks: the largest product of a
// byte difference and a weight is then 255 * 127 = 32385, which fits a signed 16-bit lane, while 8
// bits could reach 255 * 255 = 65025.
template <int Filter, typename Fetch>
void drawSpanSIMD(const Fetch &fetch, const Axes &ax, const LFSpanCoord *span, uint8_t *pixel,
                  int count, int tint1, int tint2) {
  PixelSamples<Fetch> f{fetch, {}};
  const __m128i tint =
      _mm_cvtsi32_si128(int(uint32_t(tint1 & 255) << 8 | uint32_t(tint2 & 255) << 16));
  __m128i fr[4];
  for (int a = 0; a < 4; a++)
    fr[a] = _mm_cvtsi32_si128(ax.frac[a]);
  for (int x = 0; x < count; x++, pixel += LF_PIXEL_BYTES) {
    int i[4], w[4];
    splitClamped(ax, span[x], i, w);
    f.template at<Filter>(i);
    if constexpr (Filter == 0) {
      // Only byte 1 carries a tint with the point filter.
      uint32_t value, old;
      std::memcpy(&value, f.sample(0, 0, 0, 0), 4);
      std::memcpy(&old, pixel, 4);
      // The mask drops the carry before the byte is shifted back into place, so a large tint
      // cannot spill into byte 2.
      const uint32_t b1 = ((value >> 8) + uint32_t(tint1)) & 0xffu;
      value = (value & 0xffff0000u) | b1 << 8 | (old & 0xffu);
      std::memcpy(pixel, &value, 4);
    } else if constexpr (Filter == 1) {
      const __m128i wu = _mm_set1_epi16(short(w[0])), wv = _mm_set1_epi16(short(w[1]));
      // Lanes 0..3 at v, lanes 4..7 at v + 1; blended along u, then along v.
      const __m128i lo = load2(f.sample(0, 0, 0, 0), f.sample(0, 1, 0, 0));
      const __m128i hi = load2(f.sample(1, 0, 0, 0), f.sample(1, 1, 0, 0));
      store(pixel, lerpHalves(lerp16(lo, hi, wu, fr[0]), wv, fr[1]), tint);
    } else if constexpr (Filter == 2) {
      const __m128i ws = _mm_set1_epi16(short(w[2])), wt = _mm_set1_epi16(short(w[3]));
      // Lanes 0..3 hold the samples at t and lanes 4..7 those at t + 1, so one lerp along s serves
      // both and lerpHalves then finishes along t.
      const __m128i lo = load2(f.sample(0, 0, 0, 0), f.sample(0, 0, 0, 1));
      const __m128i hi = load2(f.sample(0, 0, 1, 0), f.sample(0, 0, 1, 1));
      store(pixel, lerpHalves(lerp16(lo, hi, ws, fr[2]), wt, fr[3]), tint);
    } else {
      const __m128i wu = _mm_set1_epi16(short(w[0])), wv = _mm_set1_epi16(short(w[1]));
      const __m128i ws = _mm_set1_epi16(short(w[2])), wt = _mm_set1_epi16(short(w[3]));
      // The s, t bilinear of two (u, v) corners at once: lanes 0..3 corner (du, 0),
      // lanes 4..7 corner (du, 1).
      auto corners = [&](int du) {
        const __m128i s0 = lerp16(load2(f.sample(du, 0, 0, 0), f.sample(du, 1, 0, 0)),
                                  load2(f.sample(du, 0, 1, 0), f.sample(du, 1, 1, 0)), ws, fr[2]);
        const __m128i s1 = lerp16(load2(f.sample(du, 0, 0, 1), f.sample(du, 1, 0, 1)),
                                  load2(f.sample(du, 0, 1, 1), f.sample(du, 1, 1, 1)), ws, fr[2]);
        return lerp16(s0, s1, wt, fr[3]);
      };
      // Blending s, t inside corners and then u, v here repeats the order of drawSpan's
      // quadrilinear case, rounding included.
      const __m128i c0 = corners(0), c1 = corners(1);
      store(pixel, lerpHalves(lerp16(c0, c1, wu, fr[0]), wv, fr[1]), tint);
    }
  }
}

#endif

// Tries the widest loops the current level allows and falls through to narrower ones when the slab
// does not suit them, ending at the plain loops, which accept any fraction width.
template <typename Fetch>
void runKernel(const LFSlab *slab, LFSpanCoord *span, int x0, int row, int count, bool vq,
               int interp) {
  if (count <= 0)
    return;
  const LFDrawState &d = ops->draw;
  const Axes ax(slab->shared);
  // The offset is computed in size_t, so a large frame does not overflow int in row * view_width.
  uint8_t *pixel = d.frame + LF_PIXEL_BYTES * (size_t(x0) + size_t(row) * size_t(d.view_width));
  const LFTint tint = planeViewTint(vq, interp);
  const int t1 = tint.byte1, t2 = tint.byte2;
  const int level = simdLevel();
#if defined(__wasm_simd128__)
  if (level >= LF_SIMD_SSE2) {
    LFWideSpan k;
    if (wideSpan(slab, vq, interp, t1, t2, &k)) {
      wasm128::drawSpan(k, span, pixel, count);
      return;
    }
  }
#endif
#if LF_SIMD_X86
  if (level >= LF_SIMD_AVX2) {
    LFWideSpan k;
    if (wideSpan(slab, vq, interp, t1, t2, &k)) {
      if (level >= LF_SIMD_AVX512)
        avx512::drawSpan(k, span, pixel, count);
      else
        avx2::drawSpan(k, span, pixel, count);
      return;
    }
  }
#endif
  const Fetch f(slab);
#if defined(__SSE2__)
  if (level >= LF_SIMD_SSE2 && std::max({ax.frac[0], ax.frac[1], ax.frac[2], ax.frac[3]}) <= 7) {
    switch (interp) {
    case 0: drawSpanSIMD<0>(f, ax, span, pixel, count, t1, t2); break;
    case 1: drawSpanSIMD<1>(f, ax, span, pixel, count, t1, t2); break;
    case 2: drawSpanSIMD<2>(f, ax, span, pixel, count, t1, t2); break;
    default: drawSpanSIMD<3>(f, ax, span, pixel, count, t1, t2); break;
    }
    return;
  }
#endif
  // Every entry is clamped, not only when an end of the span is out of range: clamping
  // leaves in-range coordinates as they are, and no entry can then address outside the
  // tables. (The SIMD loops clamp each coordinate as they read it.)
  clampSpan(span, count, ax.max[0], ax.max[1], ax.max[2], ax.max[3]);
  // The callers mask interp to 0..3, so default stands for filter 3 alone.
  switch (interp) {
  case 0: drawSpan<0>(f, ax, span, pixel, count, t1, t2); break;
  case 1: drawSpan<1>(f, ax, span, pixel, count, t1, t2); break;
  case 2: drawSpan<2>(f, ax, span, pixel, count, t1, t2); break;
  default: drawSpan<3>(f, ax, span, pixel, count, t1, t2); break;
  }
}

} // namespace

void clampSpan(LFSpanCoord *span, int count, int max_u, int max_v, int max_s, int max_t) {
  for (int i = 0; i < count; i++) {
    span[i].u = clampTo(span[i].u, max_u);
    span[i].v = clampTo(span[i].v, max_v);
    span[i].s = clampTo(span[i].s, max_s);
    span[i].t = clampTo(span[i].t, max_t);
  }
}

void spanRaw(const LFSlab *slab, LFSpanCoord *span, int x0, int row, int count) {
  // Only the low two bits select the filter, so an interp of 4 would act as 0.
  runKernel<RawFetch>(slab, span, x0, row, count, false, ops->draw.interp & 3);
}

void spanVQ(const LFSlab *slab, LFSpanCoord *span, int x0, int row, int count) {
  runKernel<VQFetch>(slab, span, x0, row, count, true, ops->draw.interp & 3);
}

void spanWithFilter(const LFSlab *slab, LFSpanCoord *span, int x0, int row, int count, int interp) {
  if (slab->shared->vq)
    runKernel<VQFetch>(slab, span, x0, row, count, true, interp & 3);
  else
    runKernel<RawFetch>(slab, span, x0, row, count, false, interp & 3);
}

// Returns false when the wide kernels cannot draw the slab. Some fields of k may already be
// written by then, so k is usable only after a true result.
bool wideSpan(const LFSlab *slab, bool vq, int interp, int tint1, int tint2, LFWideSpan *k) {
  const LFShared *sh = slab->shared;
  const int n[4] = {sh->nu, sh->nv, sh->ns, sh->nt};
  for (int a = 0; a < 4; a++)
    if (sh->frac[a] != 6)
      return false;
  if (!lfIndexLayout(sh, k->axes))
    return false;
  k->vq = vq;
  k->interp = interp;
  // Packs the tints at the byte positions they take in a pixel: 5 and -1 give 0x00ff0500.
  k->tint = uint32_t(tint1 & 255) << 8 | uint32_t(tint2 & 255) << 16;
  k->tiled = false;
  for (int a = 0; a < 4; a++) {
    // The largest coordinate still inside the last sample's cell: for 32 samples it is 2047, which
    // splits into index 31 and weight 63.
    k->max[a] = (n[a] << 6) - 1;
    k->last[a] = n[a] - 1;
    k->tiled = k->tiled || k->axes[a].shift > 0;
  }
  k->samples = slab->samples;
  k->indices = nullptr;
  k->codebook = nullptr;
  k->bits = k->last_index = k->last_code = 0;
  // Widened to 64 bits from the first factor, so the product of four axis sizes is not formed in
  // int.
  const int64_t samples = int64_t(n[0]) * n[1] * n[2] * n[3];
  k->last_pair = int(samples - 2);
  // With fewer than two samples last_pair would be negative, so such a slab is left to the other
  // loops.
  if (!vq)
    return samples >= 2;
  const LFVQ *q = sh->vq;
  // Counts the tile numbers of the slab: an axis of 32 samples with a shift of 1 contributes 16.
  // At least two are required, which keeps last_index from going negative.
  int64_t numbers = 1;
  for (int a = 0; a < 4; a++)
    numbers *= n[a] >> k->axes[a].shift;
  if (numbers < 2)
    return false;
  // For a vector-quantised slab the slab's own buffer holds tile numbers, and the colours come
  // from the codebook shared through slab->shared.
  k->indices = slab->samples;
  k->codebook = static_cast<const uint8_t *>(q->codebook);
  // The bits that address a sample within a tile: one bit on each axis gives 4, or 16 samples per
  // tile.
  k->bits = q->ubits + q->vbits + q->sbits + q->tbits;
  k->last_index = int(numbers - 2);
  k->last_code = q->tiles - 1;
  // Positions count samples: a tile number is worth 2^bits of them.
  for (LFAxisLayout &axis : k->axes)
    axis.step <<= k->bits;
  return true;
}

} // namespace lf
