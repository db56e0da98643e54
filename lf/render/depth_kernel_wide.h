// The depth-corrected kernel's surface search for parallel planes at radius 0, eight pixels
// a step (AVX2): what the one-pixel loop of lf/render/depth_kernel.cpp finds before it
// blends, found with the same float operations in the same order.
#pragma once

#include <cstdint>

#include "lf/base/simd.h"
#include "lf/render/draw_state.h"
#include "lf/render/span_wide.h"

namespace lf {

// What the search needs of one slab: its depth, counts and the shift of its views per unit
// of disparity (LFDepthGeometry::m in single precision).
struct LFPinholeSetup {
  const uint16_t *values; // the depth, [u][v][s][t]; nu nv ns nt from 2 to below 2^31 values
  float offset, scale;    // disparity = offset + scale * value
  int n[4];               // the slab's sample counts
  int frac[4], max[4];    // Axes::frac, Axes::max
  float m[4];
  float unit_s, unit_t; // fixed-point units of one ST sample
  float st_max[2];      // Axes::st_max
  float far;            // surfaces from this disparity on are drawn on the ST plane (kFar)
};

// Per pixel: the UV sample below (u, v), the u and v blend factors, and per corner k (u
// sample iu + (k & 1), v sample iv + (k >> 1), clamped to the last) its fixed-point ST point
// at the surface and whether it takes part in the blend (bit k of `valid`).
struct LFPinholeFound {
  int iu[8], iv[8], wu[8], wv[8];
  int x[4][8], y[4][8];
  uint8_t valid[8];
};

#if LF_SIMD_X86
namespace avx2 {
// The search for the `count` (1 to 8) pixels of `span` into *out (lanes past count unset).
// Only at LF_SIMD_AVX2 and above.
void pinholeFind(const LFPinholeSetup &p, const LFSpanCoord *span, int count, LFPinholeFound *out);
// The blend of the first `count` (1 to 8) pixels of `found` as blendCorners blends them
// (k described with interp 3, the tint of writePixel), into bytes 1 to 3 of their pixels
// from `pixel` on; pixels without a corner that takes part are not touched.
void pinholeBlend(const LFWideSpan &k, const LFPinholeFound &found, int count, uint8_t *pixel);
} // namespace avx2
#endif

} // namespace lf
