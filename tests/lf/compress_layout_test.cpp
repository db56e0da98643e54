// Layout of blocks in tile order.
#include <gtest/gtest.h>

#include "lf/compress.h"

namespace {

TEST(CompressLayout, GatherIndexExamples) {
  LFShared sh{};
  sh.ns = sh.nt = 8;
  LFVQ vq{};
  vq.sbits = vq.tbits = 2; // the default tiles 1 x 1 x 4 x 4
  EXPECT_EQ(lfGatherIndex(&sh, &vq, 0, 0, 5, 2), 38);

  vq = LFVQ{};
  vq.ubits = vq.vbits = 1; // tiles of 2 x 2 x 1 x 1
  for (int u = 0; u < 2; u++)
    for (int v = 0; v < 2; v++)
      for (int s = 0; s < 8; s++)
        for (int t = 0; t < 8; t++)
          ASSERT_EQ(lfGatherIndex(&sh, &vq, u, v, s, t), (s * 8 + t) * 4 + u * 2 + v);
}

} // namespace
