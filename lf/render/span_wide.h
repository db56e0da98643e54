// The wide resampling kernels (AVX2: 8 pixels a step, AVX-512BW: 16, WebAssembly SIMD:
// 4): the description of one span they work from, and their entry points. resample.cpp
// chooses among them and the one-pixel loops.
//
// They compute the blends of the scalar kernels, in the same order, on whole vectors of
// pixels, and so write the same bytes:
//   - the first blend of a filter as one multiply-add of 8-bit weights, by the identity
//     a + (((b - a) * w) >> 6) = (a * (64 - w) + b * w) >> 6 (a * 64 is a multiple of 64,
//     so the arithmetic shift of the sum takes it out whole); the later blends in 16-bit
//     lanes, where (b - a) * w fits for bytes and 6-bit weights;
//   - sample positions computed from the axis layouts lfMakeIndices builds its tables
//     from, instead of looking them up;
//   - a tile's codeword number and that of its neighbour along t read with one 32-bit
//     load, the neighbour being the same tile or the next one.
#pragma once

#include <cstdint>

#include "lf/base/simd.h"
#include "lf/render/draw_state.h"
#include "lf/render/focus_kernel.h"
#include "lf/render/index_tables.h"

// What the wide kernels need of a slab and the draw state for one span.
struct LFWideSpan {
  bool vq;                 // vector-quantised slab
  bool tiled;              // some axis has tiles of more than one sample
  int interp;              // 0 point, 1 uv, 2 st, 3 uvst
  uint32_t tint;           // added to the written bytes, byte by byte (plane view)
  int max[4];              // (n << 6) - 1 per axis: the clamp of the coordinates
  int last[4];             // n - 1 per axis
  LFAxisLayout axes[4];    // positions; for a VQ slab step counts 2^bits per tile
  const uint8_t *samples;  // raw: 4-byte samples
  int last_pair;           // raw: number of samples - 2 (at least 0)
  const uint8_t *indices;  // VQ: 16-bit codeword numbers
  const uint8_t *codebook; // VQ: 4-byte samples of the codewords
  int bits;                // VQ: log2 of the samples per codeword
  int last_index;          // VQ: number of codeword numbers - 2 (at least 0)
  int last_code;           // VQ: number of codewords - 1
};

namespace lf {

// Fills `k` for the wide kernels to draw `slab` with filter `interp` (0 point, 1 uv, 2 st,
// 3 uvst) and the plane view's tints. False when they do not take the slab: fraction
// bits other than 6, a raw slab of a single sample or an index array of a single
// codeword number.
bool wideSpan(const LFSlab *slab, bool vq, int interp, int tint1, int tint2, LFWideSpan *k);

// Draw `count` pixels from the span's coordinates into the frame row at `pixel` (bytes 1
// to 3 of each pixel; byte 0 and the pixels after the span are not touched). Only called
// at a level the CPU has; each exists only in the builds that can run it.
//
// drawRaysSpan draws the refocused pinhole of the focus kernel (k described with filter 3)
// for the span's pixels, from column `col` of row `row`: per pixel the four UV samples
// around its (u, v), each read where its ray through the pixel's focal point meets the ST
// plane (g.refocus set), with the one-pixel loop's operations in its order. It draws the
// pixels whose four rays meet the plane and skips those of which none does; the columns
// (from the span's first) of those of which only some do go into `rest` (room for `count`),
// for the one-pixel loop, and their number is returned.
//
// apertureSums adds up an aperture's rays for a tile of pixels prepared by the one-pixel
// loop (focus_kernel.cpp), each pixel in a lane, with its float operations in its order:
// for every UV sample (i, j) of the pixel's window, i outer, j inner, the weight of its
// distance from the pixel's (u, v) and, without refocus, the four samples of the pixel's
// ST cell times that weight into four sums, with refocus the s, t bilinear value (float
// weights) where the ray meets the ST plane times the weight, skipping rays that miss it.

// What the aperture kernels need of the pixels of a tile (lane l: pixel l), as the
// one-pixel loop prepares them.
struct LFApertureLanes {
  static constexpr int kLanes = 256; // the focus kernel's tile
  double uc[kLanes], vc[kLanes];     // (u, v) in UV sample units
  int i0[kLanes], i1[kLanes];        // the window of UV samples (empty: i0 > i1)
  int j0[kLanes], j1[kLanes];
  int s[kLanes], t[kLanes];                  // without refocus: the fixed-point ST point
  double s0[kLanes], si[kLanes], sj[kLanes]; // parallel planes: s of UV sample (i, j) is
  double t0[kLanes], ti[kLanes], tj[kLanes]; // s0 + i si + j sj, likewise t
  double np[kLanes], sp[kLanes], tp[kLanes]; // other planes: the focal point's n.P, s, t
};

// The aperture of a batch as the kernels read it (LFAperture).
struct LFApertureTable {
  const float *weights; // weights[int(d * d * steps)]
  int past;             // entries up to the last that is not 0 (at least 1); 0 past them
  int plateau;          // entries from the first that equal the first (at least 1)
  double steps;
};

// The sums of each lane: without refocus sum[c][ch] for the four samples c of the ST cell
// (channels 1..3 of the samples, ch 0..2), with refocus sum[0][ch]; and the weight.
struct LFApertureSums {
  float sum[4][3][LFApertureLanes::kLanes];
  float weight[LFApertureLanes::kLanes];
};

#if LF_SIMD_X86
namespace avx2 {
void drawSpan(const LFWideSpan &k, const LFSpanCoord *span, uint8_t *pixel, int count);
int drawRaysSpan(const LFWideSpan &k, const LFFocusGeometry &g, const LFSpanCoord *span, int col,
                 int row, uint8_t *pixel, int count, int *rest);
// `lanes` (1 to 256) pixels of `p`, the entries up to the next multiple of 16 with empty
// windows; `k` described for filter 3, `g` the geometry of the batch (g.refocus false:
// each pixel's own ST point).
void apertureSums(const LFWideSpan &k, const LFFocusGeometry &g, const LFApertureTable &a,
                  const LFApertureLanes &p, int lanes, LFApertureSums *out);
} // namespace avx2
namespace avx512 {
void drawSpan(const LFWideSpan &k, const LFSpanCoord *span, uint8_t *pixel, int count);
int drawRaysSpan(const LFWideSpan &k, const LFFocusGeometry &g, const LFSpanCoord *span, int col,
                 int row, uint8_t *pixel, int count, int *rest);
// `lanes` (1 to 256) pixels of `p`, the entries up to the next multiple of 16 with empty
// windows; `k` described for filter 3, `g` the geometry of the batch (g.refocus false:
// each pixel's own ST point).
void apertureSums(const LFWideSpan &k, const LFFocusGeometry &g, const LFApertureTable &a,
                  const LFApertureLanes &p, int lanes, LFApertureSums *out);
} // namespace avx512
#endif
#if defined(__wasm_simd128__)
namespace wasm128 { // WebAssembly SIMD, 4 pixels a step: the SSE2 level of a WebAssembly build
void drawSpan(const LFWideSpan &k, const LFSpanCoord *span, uint8_t *pixel, int count);
}
#endif

} // namespace lf
