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
#if LF_SIMD_X86
namespace avx2 {
void drawSpan(const LFWideSpan &k, const LFSpanCoord *span, uint8_t *pixel, int count);
}
namespace avx512 {
void drawSpan(const LFWideSpan &k, const LFSpanCoord *span, uint8_t *pixel, int count);
}
#endif
#if defined(__wasm_simd128__)
namespace wasm128 { // WebAssembly SIMD, 4 pixels a step: the SSE2 level of a WebAssembly build
void drawSpan(const LFWideSpan &k, const LFSpanCoord *span, uint8_t *pixel, int count);
}
#endif

} // namespace lf
