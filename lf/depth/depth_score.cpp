// The measures of light-field depth benchmarks: mean squared error and bad samples.
#include <algorithm>
#include <cmath>
#include <vector>

#include "lf/depth.h"

// Measures a disparity map against the truth and marks the samples near disparity jumps.
// lfScoreDepth checks that two depths match, unpacks one view of each to floats with a mask from
// the truth's confidence, and leaves the counting to lfScoreDisparity. lfDepthEdgeBand works
// separately; its band holds one byte of 0 or 1 per sample, the layout lfScoreDisparity reads as a
// mask.
void lfScoreDisparity(const float *estimate, const float *truth, const uint8_t *mask, int ns,
                      int nt, int border, LFDepthScores *out) {
  *out = LFDepthScores{};
  double squared = 0;
  int64_t bad[3] = {0, 0, 0};
  for (int s = border; s < ns - border; s++)
    for (int t = border; t < nt - border; t++) {
      const int64_t i = int64_t(s) * nt + t;
      if (mask && !mask[i])
        continue;
      out->samples++;
      const double e = std::fabs(double(estimate[i]) - double(truth[i]));
      // A NaN or infinite error counts as bad at all three thresholds but stays out of the squared
      // sum, which it would otherwise spoil for the whole view.
      if (!std::isfinite(e)) {
        for (int64_t &b : bad)
          b++;
        continue;
      }
      squared += e * e;
      for (int k = 0; k < 3; k++)
        bad[k] += e > LF_DEPTH_BAD_THRESHOLDS[k];
    }
  // With no samples counted the scores keep their defaults, avoiding 0 / 0. An error of 0.1
  // everywhere gives an mse100 of 1.
  if (out->samples > 0) {
    out->mse100 = 100 * squared / double(out->samples);
    for (int k = 0; k < 3; k++)
      out->bad[k] = double(bad[k]) / double(out->samples);
  }
}

void lfDepthEdgeBand(const float *disparity, int ns, int nt, double jump, int radius,
                     uint8_t *band) {
  const size_t n = size_t(std::max(ns, 0)) * size_t(std::max(nt, 0));
  std::vector<uint8_t> edge(n, 0);
  for (int s = 0; s < ns; s++)
    for (int t = 0; t < nt; t++) {
      const size_t i = size_t(s) * nt + t;
      // Written as !(... <= jump) rather than > jump so that a NaN on either side also makes an
      // edge.
      if (s + 1 < ns && !(std::fabs(disparity[i] - disparity[i + size_t(nt)]) <= jump))
        edge[i] = edge[i + size_t(nt)] = 1;
      if (t + 1 < nt && !(std::fabs(disparity[i] - disparity[i + 1]) <= jump))
        edge[i] = edge[i + 1] = 1;
    }
  // The square of `radius` around each: along t, then along s.
  const int r = std::max(radius, 0);
  // Two passes mark the same square with fewer writes: for r = 3, 7 and 7 instead of 49. A
  // separate array keeps fresh marks from spreading again within the pass.
  std::vector<uint8_t> across(n, 0);
  for (int s = 0; s < ns; s++)
    for (int t = 0; t < nt; t++)
      if (edge[size_t(s) * nt + t])
        for (int t2 = std::max(0, t - r); t2 <= std::min(nt - 1, t + r); t2++)
          across[size_t(s) * nt + t2] = 1;
  std::fill(band, band + n, uint8_t(0));
  for (int s = 0; s < ns; s++)
    for (int t = 0; t < nt; t++)
      if (across[size_t(s) * nt + t])
        for (int s2 = std::max(0, s - r); s2 <= std::min(ns - 1, s + r); s2++)
          band[size_t(s2) * nt + t] = 1;
}

int lfScoreDepth(const LFDepth *estimate, const LFDepth *truth, int u, int v, LFDepthScores *out) {
  *out = LFDepthScores{};
  // The null tests come first because the rest read through both pointers. On failure out already
  // holds the defaults.
  if (!estimate || !truth || estimate->nu != truth->nu || estimate->nv != truth->nv ||
      estimate->ns != truth->ns || estimate->nt != truth->nt || u < 0 || v < 0 || u >= truth->nu ||
      v >= truth->nv) {
    lfError("lfScoreDepth: the estimate and the truth must be depths of the same counts, and "
            "(%d, %d) one of their views\n",
            u, v);
    return 1;
  }
  const size_t n = size_t(truth->ns) * truth->nt;
  // Views are stored with v running fastest: with nv = 9, view (4, 4) is number 40 and starts at
  // 40 * n.
  const int64_t first = (int64_t(u) * truth->nv + v) * int64_t(n);
  std::vector<float> e(n), t(n);
  std::vector<uint8_t> mask(n, 1);
  for (size_t i = 0; i < n; i++) {
    e[i] = float(lfDepthAt(estimate, first + int64_t(i)));
    t[i] = float(lfDepthAt(truth, first + int64_t(i)));
    // Samples where the truth has zero confidence are left out; without a confidence array all
    // count. The estimate's own confidence plays no part.
    if (truth->confidence)
      mask[i] = truth->confidence[first + int64_t(i)] > 0;
  }
  lfScoreDisparity(e.data(), t.data(), mask.data(), truth->ns, truth->nt, 0, out);
  return 0;
}
