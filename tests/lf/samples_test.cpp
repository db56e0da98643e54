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

} // namespace
