// Slab sample buffers as callers see them: their size in every layout, and a buffer
// handed over to a caller stays valid and unchanged while the library replaces the
// slab's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "lf/lf.h"
#include "lf/load.h"
#include "lf/samples.h"
#include "lf/view.h"
#include "tests/support/lf_test.h"

namespace {

LFSlab *slab(int n) { return ops->cur_field->slab[n]; }

int drawOnce() {
  LFView view;
  view.width = view.height = 8;
  std::vector<uint8_t> frame(lfViewFrameBytes(&view));
  int status = 0; // the test fields' planes lie across the starting camera: reported
  lftest::capture([&] { status = lfRenderView(&view, frame.data(), frame.size()); });
  return status;
}

TEST(SlabSamples, BytesFollowTheLayoutTheSlabIsHeldIn) {
  lftest::makeField(1, 2, 3, 4, 5, 3);
  EXPECT_EQ(lfSlabSampleBytes(slab(0)), 2 * 3 * 4 * 5 * 3);
  ASSERT_EQ(drawOnce(), 0); // widened to 4 bytes per sample
  EXPECT_EQ(lfSlabSampleBytes(slab(0)), 2 * 3 * 4 * 5 * 4);

  lfInit();
  ASSERT_EQ(lfLoadFile((std::string(LUMAREL_TEST_DATA) + "/small_vq.lif").c_str()), 0);
  // 2 x 2 x 2 x 2 samples in tiles of 1 x 2 x 2 x 2: two 16-bit indices.
  EXPECT_EQ(lfSlabSampleBytes(slab(0)), 4);

  EXPECT_EQ(lfSlabSampleBytes(nullptr), 0);
  lfInit();
  lfBegin(1, nullptr); // a slab record without samples
  EXPECT_EQ(lfSlabSampleBytes(slab(0)), 0);
  EXPECT_EQ(lfTakeSamples(slab(0)), nullptr);
  EXPECT_EQ(lfTakeSamples(nullptr), nullptr);
}

TEST(SlabSamples, ATakenBufferOutlivesTheSlabsOwn) {
  lftest::makeField(1, 2, 2, 4, 4, 3);
  const std::vector<uint8_t> expected = lftest::patternSlab(0, 2, 2, 4, 4, 3);
  uint8_t *taken = lfTakeSamples(slab(0));
  ASSERT_NE(taken, nullptr);
  ASSERT_NE(slab(0)->samples, taken);
  EXPECT_EQ(std::memcmp(slab(0)->samples, expected.data(), expected.size()), 0);
  // Drawing replaces (and releases) the slab's copy; the taken buffer is untouched.
  ASSERT_EQ(drawOnce(), 0);
  EXPECT_EQ(slab(0)->sample_size, 4);
  EXPECT_EQ(std::memcmp(taken, expected.data(), expected.size()), 0);
  lfInit(); // and the context's release leaves it alone too
  EXPECT_EQ(std::memcmp(taken, expected.data(), expected.size()), 0);
  std::free(taken);
}

// Decoding gives the samples a raw file holds, whatever the slab's storage: raw, raw
// widened by a draw, or vector-quantised through a codebook that reproduces them.
TEST(SlabSamples, DecodedSlicesAreTheRawSamples) {
  const int nu = 2, nv = 3, ns = 4, nt = 4;
  const std::vector<uint8_t> expected = lftest::patternSlab(0, nu, nv, ns, nt, 3);
  const size_t slice = size_t(ns) * nt * 3;
  auto checkAll = [&](const char *what) {
    std::vector<uint8_t> out(slice);
    for (int u = 0; u < nu; u++)
      for (int v = 0; v < nv; v++) {
        ASSERT_TRUE(lfDecodeSlice(slab(0), u, v, out.data())) << what;
        EXPECT_EQ(0, std::memcmp(out.data(), expected.data() + slice * (u * nv + v), slice))
            << what << " slice " << u << ", " << v;
      }
  };
  lftest::makeField(1, nu, nv, ns, nt, 3);
  EXPECT_EQ(lfSlabColourBytes(slab(0)), 3);
  checkAll("raw");
  ASSERT_EQ(drawOnce(), 0);
  checkAll("raw, widened by a draw");

  lftest::makeField(1, nu, nv, ns, nt, 3);
  lftest::makeExactVQ(slab(0), 5); // a codeword per 1 x 1 x 2 x 2 tile, 5 unused before them
  EXPECT_EQ(lfSlabColourBytes(slab(0)), 3);
  checkAll("vector-quantised");
  ASSERT_EQ(drawOnce(), 0);
  checkAll("vector-quantised, codewords widened by a draw");

  std::vector<uint8_t> out(slice);
  EXPECT_FALSE(lfDecodeSlice(slab(0), nu, 0, out.data())) << "u beyond the slab";
  EXPECT_FALSE(lfDecodeSlice(slab(0), 0, -1, out.data())) << "v before the slab";
}

TEST(SlabSamples, ComparisonCountsEveryColourByte) {
  lftest::makeField(0x3, 2, 2, 3, 3, 3);
  LFSlabDifference same;
  ASSERT_TRUE(lfCompareSlabs(slab(0), slab(0), &same));
  EXPECT_EQ(same.bytes, 2 * 2 * 3 * 3 * 3);
  EXPECT_EQ(same.squared_error, 0);
  EXPECT_EQ(same.max_error, 0);

  // Slab 1's pattern differs from slab 0's in its first byte only, by 64 per sample.
  LFSlabDifference other;
  ASSERT_TRUE(lfCompareSlabs(slab(0), slab(1), &other));
  EXPECT_EQ(other.max_error, 64);
  EXPECT_EQ(other.squared_error, 64.0 * 64.0 * (2 * 2 * 3 * 3));

  lftest::makeField(0x3, 2, 2, 3, 3, 3);
  const LFSlab *a = slab(0);
  LFSlab wider = *slab(1);
  LFShared shape = *slab(1)->shared;
  shape.ns = 2;
  wider.shared = &shape;
  LFSlabDifference kept;
  kept.max_error = 7;
  EXPECT_FALSE(lfCompareSlabs(a, &wider, &kept)) << "other sample counts";
  EXPECT_EQ(kept.max_error, 7) << "a refused comparison leaves the result alone";
  EXPECT_FALSE(lfCompareSlabs(a, nullptr, &kept));
}

} // namespace
