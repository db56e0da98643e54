// The rate-distortion choice of tile shapes and codebook sizes: a plan reaches the quality
// asked for (or says it cannot), asks for more bytes for more quality, and compressing
// with a plan's settings gives exactly what the plan measured.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "lf/lf.h"
#include "lf/load.h"
#include "lf/status.h"
#include "lf/vq_plan.h"
#include "tests/support/lf_test.h"
#include "tools/common/compare.h"

namespace {

// Two raw slabs of 4 x 4 x 32 x 32 samples whose colours vary smoothly, with some noise:
// a field vector quantisation brings to qualities between 25 and 45 dB.
void makeSmoothField() {
  // The loops below write 4 x 4 x 32 x 32 x 3 = 49152 bytes into each slab, so the counts given
  // here must agree with their bounds.
  lftest::makeField(0b11, 4, 4, 32, 32, 3);
  uint32_t seed = 5;
  for (int n = 0; n < 2; n++) {
    LFSlab *slab = ops->cur_field->slab[n];
    uint8_t *p = slab->samples;
    for (int u = 0; u < 4; u++)
      for (int v = 0; v < 4; v++)
        for (int s = 0; s < 32; s++)
          for (int t = 0; t < 32; t++)
            for (int c = 0; c < 3; c++) {
              // A fixed seed and unsigned arithmetic, which wraps modulo 2^32, give the same noise
              // on each run, so the thresholds in the tests meet the same field.
              seed = seed * 1103515245u + 12345u;
              // The top five bits of the seed are 0 to 31, so the noise spans -15.5 to 15.5.
              // Around 128 with a swing of 90, samples stay between 22.5 and 233.5, and the cast
              // to a byte cannot wrap.
              const double x = 128 + 90 * std::sin(0.3 * s + 0.2 * t + 0.1 * u + c + n);
              *p++ = uint8_t(std::lround(x + double(seed >> 27) - 15.5));
            }
  }
}

class VQPlanTest : public testing::Test {
protected:
  // mkdtemp replaces the six X in place, hence the writable string. Each test gets a folder and a
  // raw file of its own, which TearDown removes.
  void SetUp() override {
    std::string name = (std::filesystem::temp_directory_path() / "vq-plan-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir = name;
    raw = dir + "/raw.lif";
    makeSmoothField();
    ASSERT_EQ(lftest::writeCurrentField(raw), 0);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir, raw;
};

TEST_F(VQPlanTest, APlanReachesItsQualityAndMoreQualityTakesMoreBytes) {
  LFVQPlanOptions shared;
  // Both searches share these options, so the quality asked for is the one thing that differs
  // between them.
  shared.per_slab = false;
  LFVQPlan low, high;
  ASSERT_EQ(lfPlanVQ(raw.c_str(), 30, &shared, &low), 0);
  ASSERT_EQ(lfPlanVQ(raw.c_str(), 38, &shared, &high), 0);
  for (const LFVQPlan *p : {&low, &high}) {
    EXPECT_TRUE(p->reached);
    ASSERT_GE(p->group_count, 1);
    int slabs = 0;
    for (int g = 0; g < p->group_count; g++) {
      slabs |= p->groups[g].mask;
      const LFVQSettings &s = p->groups[g].settings;
      // A power of two shares no bit with its predecessor: 8 & 7 is 0, while 6 & 5 is 4.
      for (int k = 0; k < 4; k++)
        EXPECT_EQ(s.tile[k] & (s.tile[k] - 1), 0) << k;
      EXPECT_GT(s.train_frac, 0);
    }
    // The union of the group masks must name both slabs, or a slab would be left without settings.
    EXPECT_EQ(slabs, 0b11);
    EXPECT_GT(p->trials, 2);
  }
  EXPECT_GE(low.psnr, 30);
  EXPECT_GE(high.psnr, 38);
  EXPECT_GT(high.bytes, low.bytes);
}

TEST_F(VQPlanTest, CompressingWithAPlanGivesWhatItMeasured) {
  LFVQPlan plan;
  ASSERT_EQ(lfPlanVQ(raw.c_str(), 34, nullptr, &plan), 0);
  ASSERT_TRUE(plan.reached);
  lfInit();
  ASSERT_EQ(lfLoadFile(raw.c_str()), 0);
  for (int g = 0; g < plan.group_count; g++) {
    double attrs[10];
    lfVQAttributes(plan.groups[g].settings, 0, attrs);
    // The comparison below allows 1e-9 dB, so each group has to start its sampling afresh here
    // rather than carry on from the group before.
    lfRestartSampling();
    lfBegin(plan.groups[g].mask, nullptr);
    lfCompress(LF_METHOD_COMPRESS_VQ, attrs);
    ASSERT_EQ(lfEndStatus(), 0);
  }
  const std::string vq = dir + "/vq.lif";
  ASSERT_EQ(lftest::writeCurrentField(vq), 0);
  FieldDifference diff;
  std::string error;
  ASSERT_TRUE(compareFiles(raw, vq, &diff, &error)) << error;
  EXPECT_NEAR(diff.psnr(), plan.psnr, 1e-9);
}

TEST_F(VQPlanTest, AQualityOutOfReachAndAFileWithoutRawSlabsAreSaid) {
  LFVQPlanOptions shared;
  shared.per_slab = false;
  LFVQPlan plan;
  ASSERT_EQ(lfPlanVQ(raw.c_str(), 120, &shared, &plan), 0); // 99 dB: identical
  EXPECT_FALSE(plan.reached);
  EXPECT_GT(plan.psnr, 40);

  const std::string vq = dir + "/vq.lif";
  lfInit();
  // Attribute lists are flat doubles: a tag, its values, then LF_ATTR_END to close the list.
  const double attrs[] = {LF_ATTR_TILE_SIZE, 1, 1, 2, 2, LF_ATTR_CODEWORDS, 16, LF_ATTR_END};
  const double end[] = {LF_ATTR_END};
  lfBegin(LF_ALL_SLABS, nullptr);
  lfReadFile(end, raw.c_str());
  lfCompress(LF_METHOD_COMPRESS_VQ, attrs);
  lfWrite(LF_METHOD_WRITE_LIF, end, vq.c_str());
  ASSERT_EQ(lfEndStatus(), 0);
  const std::string err =
      lftest::capture([&] { EXPECT_EQ(lfPlanVQ(vq.c_str(), 30, nullptr, &plan), 1); }).err;
  EXPECT_NE(err.find("slab 0 is not raw"), std::string::npos) << err;
  const std::string missing = dir + "/none.lif";
  lftest::capture([&] { EXPECT_EQ(lfPlanVQ(missing.c_str(), 30, nullptr, &plan), 1); });
}

TEST(VQSettings, TheDefaultsAsAnAttributeList) {
  double attrs[10];
  // One eighth of this tile count is 64 x 16384, which fits the expected training fraction of
  // 0.125.
  lfVQAttributes(LFVQSettings{}, 64 * 16384 * 8, attrs);
  const double expected[10] = {
      LF_ATTR_TILE_SIZE,  2,     2,          2, 2, LF_ATTR_CODEWORDS, 16384,
      LF_ATTR_TRAIN_FRAC, 0.125, LF_ATTR_END};
  for (int k = 0; k < 10; k++)
    EXPECT_EQ(attrs[k], expected[k]) << k;
}

} // namespace
