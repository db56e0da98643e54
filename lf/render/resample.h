// Resampling kernels: one span of fixed-point sample coordinates to colours in the
// frame, with the filter chosen by the draw state's interp (0 point, 1 bilinear in u v,
// 2 bilinear in s t, 3 quadrilinear). Integer arithmetic only.
//
// The kernels read the slab, its prepared description (index tables, 4-byte samples or
// codewords) and the draw state, and write only the frame row and their span buffer, so
// spans of different rows can be drawn independently.
//
// Each kernel runs at the instruction-set level in force (lf::simdLevel): the plain
// per-byte loops (scalar), the one-pixel SSE2 loops, or the wide kernels of span_wide.h
// (AVX2, AVX-512BW), which take slabs of 6 fraction bits and fall back to the SSE2 loops
// otherwise. All write the same bytes.
#pragma once

#include "lf/lf.h"
#include "lf/render/draw_state.h"

// The blend of two bytes: a + (((b - a) * w) >> f), the shift rounding toward minus
// infinity. For 0 <= w < 2^f the result lies between a and b.
inline int lfLerp(int a, int b, int w, int f) { return a + (((b - a) * w) >> f); }

namespace lf {

// Kernel for raw slabs and for vector-quantised slabs. Draw `count` pixels of row `row`
// from column x0 (0 <= x0, x0 + count <= view_width, 0 <= row < view_height) from the
// `count` coordinates in `span`, each clamped into the slab's sample range first (the
// span buffer may be left clamped).
// Preconditions: the slab is prepared for drawing (lfMakeIndices, 4-byte samples; for
// spanVQ a plain codebook of at least one codeword).
void spanRaw(const LFSlab *slab, LFSpanCoord *span, int x0, int row, int count);
void spanVQ(const LFSlab *slab, LFSpanCoord *span, int x0, int row, int count);
// spanRaw or spanVQ, by the slab's kind, with the filter `interp` (0 to 3) instead of the
// draw state's: for a draw method that chooses its own.
void spanWithFilter(const LFSlab *slab, LFSpanCoord *span, int x0, int row, int count, int interp);

// Clamps every coordinate of the span into [0, max] of its axis.
void clampSpan(LFSpanCoord *span, int count, int max_u, int max_v, int max_s, int max_t);

} // namespace lf

using LFSpanKernel = void (*)(const LFSlab *slab, LFSpanCoord *span, int x0, int row, int count);
