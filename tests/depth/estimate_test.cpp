// Depth estimation against the exact disparity of a scene of textured planes, on raw and
// vector-quantised slabs, whatever the thread count; the step the caller gives; options and
// slabs it refuses; progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "lf/depth.h"
#include "lf/lf.h"
#include "tests/render/render_fixture.h"
#include "tests/support/lf_test.h"
#include "tests/support/two_planes.h"

namespace {

constexpr int kN = 7, kS = 48; // 7 x 7 views of 48 x 48 samples

// Absolute errors of the estimate at the samples away from the views' edges, sorted.
std::vector<double> errors(const LFSlab *slab) {
  const LFDepth *d = slab->depth;
  const int nu = d->nu, ns = d->ns;
  std::vector<double> err;
  for (int u = 0; u < nu; u++)
    for (int v = 0; v < nu; v++)
      for (int s = 4; s < ns - 4; s++)
        for (int t = 4; t < ns - 4; t++) {
          const int64_t i = ((int64_t(u) * nu + v) * ns + s) * ns + t;
          err.push_back(std::fabs(lfDepthAt(d, i) - lftest::twoPlaneDisparity(slab, u, v, s, t)));
        }
  std::sort(err.begin(), err.end());
  return err;
}

double quantile(const std::vector<double> &sorted, double q) {
  return sorted[size_t(q * double(sorted.size() - 1))];
}

// The planes lie at disparities -3.05 (front, left half) and 2.29 (back) of a field of
// 9 x 9 views of 64 x 64 samples; the range of the sweep is found from the field. Most
// samples are found within a few hundredths, the rest at the front plane's edge, where one
// plane hides the other. (On textures this regular, a range much wider than the scene's
// invites false matches a period away; the tests below give it.)
TEST(Estimate, FindsTheDisparityOfTexturedPlanes) {
  ASSERT_EQ(lftest::makeTwoPlaneField(9, 9, 64, 64), 0);
  LFSlab *slab = ops->cur_field->slab[0];
  LFDepthOptions options;
  ASSERT_EQ(lfEstimateDepth(LF_ALL_SLABS, &options), 0);
  ASSERT_NE(slab->depth, nullptr);
  const std::vector<double> err = errors(slab);
  EXPECT_LT(quantile(err, 0.5), 0.03);
  EXPECT_LT(quantile(err, 0.9), 0.06);
  // The estimates span both planes, and the false matches reach not far beyond them.
  const double front = lftest::twoPlaneDisparity(slab, 0, 0, 0, 0);
  const double back = lftest::twoPlaneDisparity(slab, 0, 0, 63, 0);
  EXPECT_LT(slab->depth->lo, front + 0.05);
  EXPECT_GT(slab->depth->lo, front - 2);
  EXPECT_GT(slab->depth->hi, back - 0.05);
  EXPECT_LT(slab->depth->hi, back + 2);
}

// The same field quantised with a codebook that reproduces it, and a range given: the same
// depth as the raw field's, and the same for every thread count.
TEST(Estimate, QuantisedSlabsAndThreadsGiveTheSameDepth) {
  const int n = kN * kN * kS * kS;
  std::vector<uint16_t> reference;
  LFDepthOptions options;
  options.min_disparity = -3.5;
  options.max_disparity = 2.5;
  for (const bool vq : {false, true})
    for (const int threads : {1, 3}) {
      SCOPED_TRACE(testing::Message() << (vq ? "vq" : "raw") << ", " << threads << " threads");
      ASSERT_EQ(lftest::makeTwoPlaneField(kN, kN, kS, kS), 0);
      LFSlab *slab = ops->cur_field->slab[0];
      if (vq)
        lftest::makeExactVQ(slab);
      options.threads = threads;
      ASSERT_EQ(lfEstimateDepth(0x1, &options), 0);
      ASSERT_NE(slab->depth, nullptr);
      const std::vector<uint16_t> got(slab->depth->disparity, slab->depth->disparity + n);
      if (reference.empty())
        reference = got;
      else
        EXPECT_EQ(got, reference);
      EXPECT_LT(quantile(errors(slab), 0.5), 0.03);
    }
}

// A step chosen by the caller changes the estimate, not its accuracy.
TEST(Estimate, TheStepIsTheCallers) {
  ASSERT_EQ(lftest::makeTwoPlaneField(kN, kN, kS, kS), 0);
  LFDepthOptions options;
  options.min_disparity = -3.5;
  options.max_disparity = 2.5;
  options.step = 0.25;
  ASSERT_EQ(lfEstimateDepth(LF_ALL_SLABS, &options), 0);
  EXPECT_LT(quantile(errors(ops->cur_field->slab[0]), 0.5), 0.05);
  // The fixed point spans the hypotheses, -3.5 .. 2.5, and a step each way.
  const LFDepth *d = ops->cur_field->slab[0]->depth;
  EXPECT_DOUBLE_EQ(d->offset, -3.75);
  EXPECT_NEAR(d->offset + 65535 * d->scale, 2.75, 1e-9);
}

TEST(Estimate, RefusesBadOptionsAndSlabsWithoutParallax) {
  ASSERT_EQ(lftest::makeTwoPlaneField(3, 3, 8, 8), 0);
  struct Case {
    const char *name;
    double lo, hi, step;
    int threads, view_u, view_v;
  } const cases[] = {
      {"range not ordered", 2, 1, 0, 0, -1, -1},
      {"range beyond the largest disparity", -1, 1e6, 0, 0, -1, -1},
      {"range not finite", -INFINITY, 1, 0, 0, -1, -1},
      {"negative step", -1, 1, -0.1, 0, -1, -1},
      {"too many hypotheses", -1, 1, 2.0 / 512, 0, -1, -1},
      {"negative threads", 0, 0, 0, -1, -1, -1},
      {"half a view", 0, 0, 0, 0, 1, -1},
      {"a view below -1", 0, 0, 0, 0, -2, -2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LFDepthOptions o;
    o.min_disparity = c.lo, o.max_disparity = c.hi, o.step = c.step;
    o.threads = c.threads, o.view_u = c.view_u, o.view_v = c.view_v;
    lftest::Captured out =
        lftest::capture([&] { EXPECT_EQ(lfEstimateDepth(LF_ALL_SLABS, &o), 1); });
    EXPECT_NE(out.err.find("lfEstimateDepth: "), std::string::npos) << out.err;
    EXPECT_EQ(ops->cur_field->slab[0]->depth, nullptr);
  }
  // One view has no parallax to see.
  lftest::makeField(0x1, 1, 1, 8, 8, 3);
  lftest::Captured out =
      lftest::capture([] { EXPECT_EQ(lfEstimateDepth(LF_ALL_SLABS, nullptr), 1); });
  EXPECT_NE(out.err.find("slab 0 has a single view"), std::string::npos) << out.err;
}

// One pass per slab, counted in views (one for a view alone), the last report with
// done == total.
TEST(Estimate, ReportsProgressInViews) {
  lftest::makeField(0x3, 3, 2, 8, 8, 3);
  for (LFSlab *slab : {ops->cur_field->slab[0], ops->cur_field->slab[1]})
    rtest::setExampleGeometry(slab);
  struct Seen {
    std::vector<LFProgress> reports;
  } seen;
  lfSetProgress(
      [](const LFProgress *p, void *user) { static_cast<Seen *>(user)->reports.push_back(*p); },
      &seen);
  ASSERT_EQ(lfEstimateDepth(LF_ALL_SLABS, nullptr), 0);
  lfSetProgress(nullptr, nullptr);
  ASSERT_FALSE(seen.reports.empty());
  EXPECT_EQ(seen.reports.front().pass, 1);
  EXPECT_EQ(seen.reports.front().done, 0);
  EXPECT_EQ(seen.reports.back().pass, 2);
  EXPECT_EQ(seen.reports.back().done, 6);
  for (const LFProgress &p : seen.reports) {
    EXPECT_EQ(p.phase, LF_PHASE_DEPTH);
    EXPECT_EQ(p.total, 6);
    EXPECT_STREQ(p.unit, "views");
  }
  seen.reports.clear();
  LFDepthOptions one;
  one.view_u = 2, one.view_v = 1;
  lfSetProgress(
      [](const LFProgress *p, void *user) { static_cast<Seen *>(user)->reports.push_back(*p); },
      &seen);
  ASSERT_EQ(lfEstimateDepth(0x1, &one), 0);
  lfSetProgress(nullptr, nullptr);
  ASSERT_FALSE(seen.reports.empty());
  EXPECT_EQ(seen.reports.back().done, 1);
  EXPECT_EQ(seen.reports.back().total, 1);
}

} // namespace
