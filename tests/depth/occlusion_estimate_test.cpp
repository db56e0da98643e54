// The estimator against scenes whose disparity is
// known sample by sample: every view counts, a thin occluder does not spread, a plain
// patch takes its surroundings' disparity, and the estimate is the same bits at every
// instruction-set level, for every thread count, one view or all of them, raw or
// quantised.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "lf/depth.h"
#include "lf/draw.h"
#include "lf/lf.h"
#include "tests/support/depth_scene.h"
#include "tests/support/lf_test.h"

namespace {

using lftest::DepthScene;

// The estimate of view (u, v) of slab 0 against the truth, `border` samples in from the
// view's sides.
LFDepthScores scoreView(const DepthScene &sc, int u, int v, int border) {
  const LFSlab *slab = ops->cur_field->slab[0];
  const LFDepth *d = slab->depth;
  std::vector<float> estimate, truth;
  for (int s = 0; s < sc.ns; s++)
    for (int t = 0; t < sc.nt; t++) {
      estimate.push_back(float(lfDepthAt(d, ((int64_t(u) * sc.nv + v) * sc.ns + s) * sc.nt + t)));
      truth.push_back(float(lftest::depthSceneDisparity(sc, slab, u, v, s, t)));
    }
  LFDepthScores scores;
  lfScoreDisparity(estimate.data(), truth.data(), nullptr, sc.ns, sc.nt, border, &scores);
  return scores;
}

LFDepthOptions oneView(int u, int v) {
  LFDepthOptions o;
  o.view_u = u, o.view_v = v;
  return o;
}

// The same cameras, more of them: the middle view of a 9 x 9 grid, of its middle 5 x 5 and
// of its middle 3 x 3 (a grid's UV plane spans its cameras). The widest grid is the most
// accurate; each narrower one loses.
TEST(OcclusionEstimate, EveryViewOfTheGridCounts) {
  struct Grid {
    int n;
    double uv_half;
    LFDepthScores scores;
  } grids[] = {{9, 0.2, {}}, {5, 0.1, {}}, {3, 0.05, {}}};
  for (Grid &g : grids) {
    DepthScene sc;
    sc.nu = sc.nv = g.n;
    sc.uv_half = g.uv_half;
    sc.front_x = -0.1;
    ASSERT_EQ(lftest::makeDepthScene(sc), 0);
    const LFDepthOptions o = oneView(g.n / 2, g.n / 2);
    ASSERT_EQ(lfEstimateDepth(0x1, &o), 0);
    g.scores = scoreView(sc, g.n / 2, g.n / 2, 6);
  }
  EXPECT_LT(grids[0].scores.bad[0], 0.02);
  EXPECT_LT(grids[0].scores.mse100, 0.5);
  for (int k : {1, 2}) {
    SCOPED_TRACE(grids[k].n);
    EXPECT_LT(grids[k - 1].scores.bad[0], grids[k].scores.bad[0]);
    EXPECT_LT(grids[k - 1].scores.mse100, grids[k].scores.mse100);
  }
}

// A bar three samples wide in front of a textured wall: along every row of the middle
// view, the samples found at the bar's disparity are the bar's, give or take one sample
// at each side.
TEST(OcclusionEstimate, AThinOccluderSpreadsAtMostOneSample) {
  DepthScene sc;
  sc.bar_x0 = 0.05, sc.bar_x1 = 0.05 + 3 * 0.75 * (1.12 / 63); // 3 samples at the bar's depth
  ASSERT_EQ(lftest::makeDepthScene(sc), 0);
  const LFDepthOptions o = oneView(4, 4);
  ASSERT_EQ(lfEstimateDepth(0x1, &o), 0);
  const LFSlab *slab = ops->cur_field->slab[0];
  const double front = lfDisparityOfFraction(slab, (1.2 - lftest::DEPTH_SCENE_FRONT_Z) / 1.2);
  const double back = lfDisparityOfFraction(slab, (1.2 - lftest::DEPTH_SCENE_BACK_Z) / 1.2);
  const double mid = 0.5 * (front + back);
  int bar_samples = 0;
  for (int t = 6; t < sc.nt - 6; t++) {
    int first = -1, last = -1, found_first = -1, found_last = -1;
    for (int s = 0; s < sc.ns; s++) {
      const int64_t i = ((int64_t(4) * sc.nv + 4) * sc.ns + s) * sc.nt + t;
      if (lftest::depthSceneDisparity(sc, slab, 4, 4, s, t) < mid)
        last = s, first = first < 0 ? s : first;
      if (lfDepthAt(slab->depth, i) < mid)
        found_last = s, found_first = found_first < 0 ? s : found_first;
    }
    ASSERT_GE(first, 0);
    SCOPED_TRACE(testing::Message() << "row " << t << ": " << first << ".." << last << " found "
                                    << found_first << ".." << found_last);
    EXPECT_GE(found_first, first - 1);
    EXPECT_LE(found_last, last + 1);
    EXPECT_LE(found_first, first + 1); // the bar is found, not lost
    EXPECT_GE(found_last, last - 1);
    bar_samples += last - first + 1;
  }
  EXPECT_GE(bar_samples, 2 * (sc.nt - 12));
}

// A square of plain colour on the wall tells nothing: inside it (two samples in from its
// edge, which the views do see) it takes the wall's disparity from around it, with
// little confidence.
TEST(OcclusionEstimate, APlainPatchTakesItsSurroundingsWithLowConfidence) {
  DepthScene sc;
  sc.patch_x = 0.1, sc.patch_y = -0.05, sc.patch_half = 0.2;
  ASSERT_EQ(lftest::makeDepthScene(sc), 0);
  const LFDepthOptions o = oneView(4, 4);
  ASSERT_EQ(lfEstimateDepth(0x1, &o), 0);
  const LFSlab *slab = ops->cur_field->slab[0];
  auto interior = [&](int s, int t) {
    for (int a = -2; a <= 2; a++)
      for (int b = -2; b <= 2; b++)
        if (!lftest::depthScenePlain(sc, 4, 4, s + a, t + b))
          return false;
    return true;
  };
  double worst = 0, inside_confidence = 0, outside_confidence = 0;
  int inside = 0, outside = 0;
  for (int s = 4; s < sc.ns - 4; s++)
    for (int t = 4; t < sc.nt - 4; t++) {
      const int64_t i = ((int64_t(4) * sc.nv + 4) * sc.ns + s) * sc.nt + t;
      const double confidence = slab->depth->confidence[i] / 255.0;
      if (interior(s, t)) {
        worst = std::max(worst, std::fabs(lfDepthAt(slab->depth, i) -
                                          lftest::depthSceneDisparity(sc, slab, 4, 4, s, t)));
        inside_confidence += confidence, inside++;
      } else if (!lftest::depthScenePlain(sc, 4, 4, s, t)) {
        outside_confidence += confidence, outside++;
      }
    }
  ASSERT_GT(inside, 100);
  EXPECT_LT(worst, 0.1);
  EXPECT_LT(inside_confidence / inside, 0.25 * outside_confidence / outside);
}

// One view or all of them, any thread count, any instruction-set level this CPU has, raw
// or quantised with a codebook that reproduces the samples: the same disparities and
// confidences, bit for bit, as one thread at the plain level.
TEST(OcclusionEstimate, TheSameBitsAtEveryLevelThreadCountAndStorage) {
  DepthScene sc;
  sc.nu = sc.nv = 5;
  sc.ns = sc.nt = 48;
  sc.front_x = 0;
  sc.bar_x0 = -0.3, sc.bar_x1 = -0.27;
  struct Result {
    std::vector<uint16_t> disparity;
    std::vector<uint8_t> confidence;
  };
  auto estimate = [&](int level, int threads, bool vq, int view) {
    EXPECT_EQ(lftest::makeDepthScene(sc), 0);
    LFSlab *slab = ops->cur_field->slab[0];
    if (vq)
      lftest::makeExactVQ(slab);
    EXPECT_EQ(lfSetSimdLevel(level), 0);
    LFDepthOptions o = view < 0 ? oneView(-1, -1) : oneView(view, view);
    o.threads = threads;
    o.min_disparity = -3, o.max_disparity = 2;
    EXPECT_EQ(lfEstimateDepth(0x1, &o), 0);
    lfSetSimdLevel(-1);
    const size_t n = size_t(sc.nu) * sc.nv * sc.ns * sc.nt;
    return Result{std::vector<uint16_t>(slab->depth->disparity, slab->depth->disparity + n),
                  std::vector<uint8_t>(slab->depth->confidence, slab->depth->confidence + n)};
  };
  const Result all = estimate(LF_SIMD_SCALAR, 1, false, -1);
  const Result one = estimate(LF_SIMD_SCALAR, 1, false, 1);
  // The one view is the same as in the estimate of every view; the others are unknown.
  const size_t view = size_t(sc.ns) * sc.nt, at = (1 * size_t(sc.nv) + 1) * view;
  EXPECT_TRUE(std::equal(one.disparity.begin() + at, one.disparity.begin() + at + view,
                         all.disparity.begin() + at));
  EXPECT_TRUE(std::equal(one.confidence.begin() + at, one.confidence.begin() + at + view,
                         all.confidence.begin() + at));
  EXPECT_EQ(std::count(one.confidence.begin(), one.confidence.end(), 0),
            std::ptrdiff_t(one.confidence.size() - view) +
                std::count(one.confidence.begin() + at, one.confidence.begin() + at + view, 0));
  for (int level = LF_SIMD_SCALAR; level <= LF_SIMD_AVX512; level++) {
    if (!lfSimdSupported(level))
      continue;
    for (const int threads : {1, 3})
      for (const bool vq : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << lfSimdName(level) << ", " << threads << " threads" << (vq ? ", vq" : ""));
        const Result r = estimate(level, threads, vq, -1);
        EXPECT_EQ(r.disparity, all.disparity);
        EXPECT_EQ(r.confidence, all.confidence);
        const Result v = estimate(level, threads, vq, 1);
        EXPECT_EQ(v.disparity, one.disparity);
      }
  }
}

TEST(OcclusionEstimate, RefusesAViewTheSlabDoesNotHave) {
  DepthScene sc;
  sc.nu = sc.nv = 3;
  sc.ns = sc.nt = 16;
  ASSERT_EQ(lftest::makeDepthScene(sc), 0);
  const LFDepthOptions o = oneView(3, 0);
  const auto out = lftest::capture([&] { EXPECT_EQ(lfEstimateDepth(0x1, &o), 1); });
  EXPECT_NE(out.err.find("slab 0 has no view 3 0 (it has 3 x 3)"), std::string::npos) << out.err;
  EXPECT_EQ(ops->cur_field->slab[0]->depth, nullptr);
}

} // namespace
