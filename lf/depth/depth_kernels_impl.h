// The depth estimator's inner loops (depth_kernels.h), included once per instruction-set
// level inside that level's namespace, LF_DEPTH_NS. Each loop runs over contiguous
// 16-bit lanes with no dependence between iterations, so the compiler vectorises it for
// the level of its translation unit; integer arithmetic gives every level the same bits.
#include <cstdint>

#include "lf/depth/depth_kernels.h"

namespace lf::LF_DEPTH_NS {

namespace {

// Adds up, reduces and aggregates matching costs in 16-bit arithmetic. accumulateView adds one
// view's cost to a row of sums, finishCosts turns such sums into one cost per sample, and sgmStep
// carries costs along a path, one sample per call. They keep no state: the caller owns the arrays,
// and the __restrict pointers require that those written overlap no others. Callers reach them
// through the kernels table.
inline uint16_t absDiff(uint16_t a, uint16_t b) {
  return a > b ? uint16_t(a - b) : uint16_t(b - a);
}

void accumulateView(const uint8_t *const src[3], int stride, unsigned fs, unsigned ft,
                    const uint16_t *const ref[3], const uint16_t *trunc, int n, uint16_t *acc) {
  // fs and ft must not exceed 16, or these differences wrap. Each pair of weights sums to 16.
  const uint16_t wa = uint16_t(16 - ft), wb = uint16_t(ft);
  const uint16_t wc = uint16_t(16 - fs), wd = uint16_t(fs);
  const uint8_t *__restrict r0 = src[0], *__restrict g0 = src[1], *__restrict b0 = src[2];
  const uint8_t *__restrict r1 = r0 + stride, *__restrict g1 = g0 + stride,
                            *__restrict b1 = b0 + stride;
  const uint16_t *__restrict rr = ref[0], *__restrict rg = ref[1], *__restrict rb = ref[2];
  const uint16_t *__restrict cut = trunc;
  uint16_t *__restrict out = acc;
  // 255 * 16 * 16 = 65280: a bilinear value in 1/256 of a level fits 16 bits.
  for (int t = 0; t < n; t++) {
    // Blends along t, then between the rows: 100 and 200 at ft = 4, fs = 0 give (1200 + 800) * 16
    // = 32000, which is 125 * 256, the scale of ref. Sample t + 1 and the next row are read even
    // when their weight is 0.
    const uint16_t r = uint16_t(uint16_t(r0[t] * wa + r0[t + 1] * wb) * wc +
                                uint16_t(r1[t] * wa + r1[t + 1] * wb) * wd);
    const uint16_t g = uint16_t(uint16_t(g0[t] * wa + g0[t + 1] * wb) * wc +
                                uint16_t(g1[t] * wa + g1[t + 1] * wb) * wd);
    const uint16_t b = uint16_t(uint16_t(b0[t] * wa + b0[t + 1] * wb) * wc +
                                uint16_t(b1[t] * wa + b1[t + 1] * wb) * wd);
    const uint16_t c =
        uint16_t((absDiff(r, rr[t]) >> 4) + (absDiff(g, rg[t]) >> 4) + (absDiff(b, rb[t]) >> 4));
    out[t] = uint16_t(out[t] + (c < cut[t] ? c : cut[t]));
  }
}

uint16_t sgmStep(const uint16_t *cost, const uint16_t *prev, uint16_t prev_min, uint16_t p1,
                 uint16_t p2, int labels, uint16_t *out, uint16_t *sum) {
  const uint16_t *__restrict c = cost, *__restrict q = prev;
  uint16_t *__restrict o = out, *__restrict s = sum;
  const uint16_t jump = uint16_t(prev_min + p2);
  uint16_t lowest = 0xFFFF;
  for (int d = 0; d < labels; d++) {
    uint16_t m = q[d];
    // Both ends read the wall elements of prev. A wall plus p1 must stay within 16 bits, since a
    // wrapped sum would look cheap.
    const uint16_t below = uint16_t(q[d - 1] + p1), above = uint16_t(q[d + 1] + p1);
    m = below < m ? below : m;
    m = above < m ? above : m;
    m = jump < m ? jump : m;
    // Taking prev_min off stops costs growing along the path: l is at most c[d] + p2. With cost
    // 10, q = 30, 50, 80 around d, prev_min 20, p1 5 and p2 40, m is 35 and l is 25.
    const uint16_t l = uint16_t(c[d] + m - prev_min);
    o[d] = l;
    s[d] = uint16_t(s[d] + l);
    lowest = l < lowest ? l : lowest;
  }
  // The next sample on the path needs this as its prev_min.
  return lowest;
}

void finishCosts(const uint16_t *const sum[], const uint32_t mult[], const uint32_t add[],
                 int count, int lo, int hi, uint32_t worst, uint16_t *out) {
  uint16_t *__restrict o = out;
  {
    const uint16_t *__restrict a = sum[0];
    const uint32_t m = mult[0], b = add[0];
    // Set 0 is always read, so count must be at least 1; this pass initialises out and applies the
    // cap, and later sets can only lower it. For 8 views mult is 8192, and a sum of 800 gives 400,
    // four times the mean of 100.
    for (int t = lo; t < hi; t++) {
      const uint32_t c = ((uint32_t(a[t]) * m) >> 14) + b;
      o[t] = uint16_t(c < worst ? c : worst);
    }
  }
  for (int h = 1; h < count; h++) {
    if (add[h] >= LF_COST_NONE)
      continue;
    const uint16_t *__restrict a = sum[h];
    const uint32_t m = mult[h], b = add[h];
    for (int t = lo; t < hi; t++) {
      const uint32_t c = ((uint32_t(a[t]) * m) >> 14) + b;
      o[t] = uint16_t(c < o[t] ? c : o[t]);
    }
  }
}

} // namespace

const LFDepthKernels kernels = {accumulateView, sgmStep, finishCosts};

} // namespace lf::LF_DEPTH_NS
