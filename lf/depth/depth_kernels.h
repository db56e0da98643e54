// The inner loops of the depth estimator, compiled once per instruction-set level
// (depth_kernels_impl.h inside depth_kernels.cpp, depth_kernels_avx2.cpp and
// depth_kernels_avx512.cpp). Every loop is integer arithmetic, or float arithmetic with
// each operation written out (no contraction into multiply-adds), on values of one
// sample at a time, so every level computes the same bits.
#pragma once

#include <cstdint>

#include "lf/base/simd.h"

namespace lf {

// Matching cost of one view at one hypothesis, for `n` reference samples of a row:
// acc[t] += min(cost, trunc[t]), where cost is the sum over red, green and blue of
// |view - ref| in 1/16 of a level, the view read bilinearly at fractions fs, ft (in 1/16
// of a sample) between src[c][t] (row s) and src[c][t + 1], src[c][t + stride] (row s + 1),
// src[c][t + stride + 1]; ref[c][t] is the reference's value times 256.
using LFAccumulateView = void (*)(const uint8_t *const src[3], int stride, unsigned fs, unsigned ft,
                                  const uint16_t *const ref[3], const uint16_t *trunc, int n,
                                  uint16_t *acc);

// One step of semi-global aggregation along a path, for one sample and `labels` (a
// multiple of 16) hypotheses: out[d] = cost[d] + min(prev[d], prev[d - 1] + p1,
// prev[d + 1] + p1, prev_min + p2) - prev_min, with prev[-1] and prev[labels] large;
// sum[d] += out[d]. Returns the minimum of out. `prev` has one element before and after
// its `labels` (prev - 1 and prev + labels are readable, and hold LF_SGM_WALL).
using LFSgmStep = uint16_t (*)(const uint16_t *cost, const uint16_t *prev, uint16_t prev_min,
                               uint16_t p1, uint16_t p2, int labels, uint16_t *out, uint16_t *sum);

// The costs of hypothesis k for samples lo <= t < hi of a row, from the sums of
// `count` sets of views (all of them first, then the halves of the grid): out[t] = the
// least of (sum[h][t] * mult[h] >> 14) + add[h] over h, at most `worst`. mult[h] is
// 65536 / (views of set h) (so the term is 4 times the set's mean), add[h] its bias,
// LF_COST_NONE for a set that does not count.
using LFFinishCosts = void (*)(const uint16_t *const sum[], const uint32_t mult[],
                               const uint32_t add[], int count, int lo, int hi, uint32_t worst,
                               uint16_t *out);
constexpr uint32_t LF_COST_NONE = 1u << 24;

constexpr uint16_t LF_SGM_WALL = 0x7000; // beyond the hypotheses: never the cheaper way

struct LFDepthKernels {
  LFAccumulateView accumulate_view;
  LFSgmStep sgm_step;
  LFFinishCosts finish_costs;
};

// The kernels of the level in force (lfSimdLevel).
const LFDepthKernels &depthKernels();

namespace depth_base {
extern const LFDepthKernels kernels;
}
namespace depth_avx2 {
extern const LFDepthKernels kernels;
}
namespace depth_avx512 {
extern const LFDepthKernels kernels;
}

} // namespace lf
