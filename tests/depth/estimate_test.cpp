// Depth estimation: the plane sweep against the exact disparity of a scene of textured planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "lf/depth.h"
#include "lf/lf.h"
#include "tests/support/lf_test.h"
#include "tests/support/two_planes.h"

namespace {

// The exact disparity of sample (u, v, s, t) of the two-plane field.
double exactDisparity(const LFSlab *slab, int u, int v, int s, int t) {
  const LFShared *sh = slab->shared;
  const double au = -0.65 + 1.3 * u / (sh->nu - 1);
  const double bx = -0.56 + 1.12 * s / (sh->ns - 1);
  (void)v;
  (void)t;
  const double k = (1.2 - lftest::TWO_PLANES_FRONT_Z) / 1.2;
  const double x = au + (bx - au) * k;
  const double lambda = x < 0 ? k : (1.2 - lftest::TWO_PLANES_BACK_Z) / 1.2;
  return lfDisparityOfFraction(slab, lambda);
}

TEST(Estimate, TwoPlanes) {
  ASSERT_EQ(lftest::makeTwoPlaneField(9, 9, 64, 64), 0);
  LFSlab *slab = ops->cur_field->slab[0];
  const auto start = std::chrono::steady_clock::now();
  LFDepthOptions opt;
  ASSERT_EQ(lfEstimateDepth(LF_ALL_SLABS, &opt), 0);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  ASSERT_NE(slab->depth, nullptr);
  const LFDepth *d = slab->depth;
  std::vector<double> err;
  for (int u = 0; u < 9; u++)
    for (int v = 0; v < 9; v++)
      for (int s = 4; s < 60; s++)
        for (int t = 4; t < 60; t++) {
          const int64_t i = ((int64_t(u) * 9 + v) * 64 + s) * 64 + t;
          err.push_back(std::fabs(lfDepthAt(d, i) - exactDisparity(slab, u, v, s, t)));
        }
  std::sort(err.begin(), err.end());
  printf("%.1f ms; range %g..%g; median %g, p90 %g, p99 %g; exact front %g back %g\n", ms, d->lo,
         d->hi, err[err.size() / 2], err[err.size() * 9 / 10], err[err.size() * 99 / 100],
         exactDisparity(slab, 0, 0, 0, 0), exactDisparity(slab, 0, 0, 63, 0));
}

} // namespace
