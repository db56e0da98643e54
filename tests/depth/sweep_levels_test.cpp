// The depth sweep gives the same disparities and confidences, bit for bit, at every
// instruction-set level this CPU runs and for every thread count: the AVX2 build of its
// loops performs the baseline's float operations in the same order (no multiply-add fused
// behind the code's back), so depth files do not depend on the machine that made them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lf/base/depth_geometry.h"
#include "lf/depth.h"
#include "lf/depth/sweep.h"
#include "lf/depth/views.h"
#include "lf/draw.h"
#include "lf/lf.h"
#include "tests/support/lf_test.h"
#include "tests/support/two_planes.h"

namespace {

// Forces a level for its lifetime, then returns to the default.
struct ForcedLevel {
  explicit ForcedLevel(int level) { EXPECT_EQ(lfSetSimdLevel(level), 0) << lfSimdName(level); }
  ~ForcedLevel() { lfSetSimdLevel(-1); }
};

// The levels above the baseline that this CPU runs.
std::vector<int> levelsAboveScalar() {
  std::vector<int> levels;
  for (int level = LF_SIMD_SSE2; level <= LF_SIMD_AVX512; level++)
    if (lfSimdSupported(level))
      levels.push_back(level);
  return levels;
}

// The floats of one sweep: disparity then confidence of every sample.
std::vector<float> sweep(const LFSlab *slab, int u, int v,
                         const std::vector<lf::LFViewPlanes> &views) {
  const LFShared *sh = slab->shared;
  const lf::LFDepthGeometry g = lf::depthGeometry(slab);
  lf::LFSweepSetup setup;
  std::memcpy(setup.m, g.m, sizeof setup.m);
  setup.first = -3.5;
  setup.step = 0.125;
  setup.count = 49;
  setup.radius = 3;
  lf::LFSweepViews sv;
  sv.ref = &views[size_t(u * sh->nv + v)];
  const int du[4] = {1, -1, 0, 0}, dv[4] = {0, 0, 1, -1};
  for (int d = 0; d < lf::LF_SWEEP_DIRECTIONS; d++)
    for (int k = 1; k <= lf::LF_SWEEP_PER_DIRECTION; k++) {
      const int uu = u + k * du[d], vv = v + k * dv[d];
      if (uu < 0 || uu >= sh->nu || vv < 0 || vv >= sh->nv)
        continue;
      sv.n[d][sv.count[d]++] = {&views[size_t(uu * sh->nv + vv)], k * du[d], k * dv[d]};
    }
  const size_t n = size_t(sh->ns) * sh->nt;
  std::vector<float> out(2 * n);
  lf::LFSweepScratch scratch;
  lf::sweepView(setup, sv, &scratch, out.data(), out.data() + n);
  return out;
}

TEST(SweepLevels, EveryLevelSweepsTheBaselinesFloats) {
  const std::vector<int> levels = levelsAboveScalar();
  if (levels.empty())
    GTEST_SKIP() << "this CPU runs the baseline only";
  ASSERT_EQ(lftest::makeTwoPlaneField(5, 5, 40, 36), 0);
  const LFSlab *slab = ops->cur_field->slab[0];
  std::vector<lf::LFViewPlanes> views(25);
  for (int u = 0; u < 5; u++)
    for (int v = 0; v < 5; v++)
      lf::decodeView(slab, u, v, 1, &views[size_t(u * 5 + v)]);
  // A middle view, an edge view and a corner view: every direction present or missing.
  const int refs[][2] = {{2, 2}, {0, 3}, {4, 4}};
  for (const auto &ref : refs) {
    std::vector<float> base;
    {
      ForcedLevel forced(LF_SIMD_SCALAR);
      base = sweep(slab, ref[0], ref[1], views);
    }
    for (int level : levels) {
      ForcedLevel forced(level);
      const std::vector<float> got = sweep(slab, ref[0], ref[1], views);
      ASSERT_EQ(got.size(), base.size());
      EXPECT_EQ(std::memcmp(got.data(), base.data(), base.size() * sizeof(float)), 0)
          << lfSimdName(level) << ", view " << ref[0] << "," << ref[1];
    }
  }
}

// Whole estimates with the range found from the field: the stored disparities and
// confidences of every level and thread count are the baseline's on one thread.
TEST(SweepLevels, EstimatesAreTheSameForEveryLevelAndThreadCount) {
  struct Run {
    int level, threads;
  };
  std::vector<Run> runs = {{LF_SIMD_SCALAR, 2}, {LF_SIMD_SCALAR, 8}};
  for (int level : levelsAboveScalar())
    for (int threads : {1, 3, 8})
      runs.push_back({level, threads});
  ASSERT_EQ(lftest::makeTwoPlaneField(6, 5, 40, 36), 0);
  LFSlab *slab = ops->cur_field->slab[0];
  auto estimate = [&](int level, int threads) {
    ForcedLevel forced(level);
    LFDepthOptions options;
    options.threads = threads;
    EXPECT_EQ(lfEstimateDepth(0x1, &options), 0);
    const LFDepth *d = slab->depth;
    const size_t n = size_t(d->nu) * d->nv * d->ns * d->nt;
    std::vector<uint8_t> bytes(n * 3);
    std::memcpy(bytes.data(), d->disparity, n * 2);
    std::memcpy(bytes.data() + n * 2, d->confidence, n);
    return bytes;
  };
  const std::vector<uint8_t> base = estimate(LF_SIMD_SCALAR, 1);
  const double offset = slab->depth->offset, scale = slab->depth->scale;
  for (const Run &r : runs) {
    EXPECT_EQ(estimate(r.level, r.threads), base)
        << lfSimdName(r.level) << ", " << r.threads << " threads";
    EXPECT_EQ(slab->depth->offset, offset);
    EXPECT_EQ(slab->depth->scale, scale);
  }
}

} // namespace
