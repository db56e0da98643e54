// Slabs of different shapes made by separate create batches in one context: a later pass
// over all of them sizes each slab's buffers for that slab, though the create operator
// marked the context's passes uniform.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lf/lf.h"
#include "lf/load.h"
#include "lf/status.h"
#include "tests/io/lif_files.h"
#include "tests/support/lf_test.h"

namespace {

struct Shape {
  int mask, nu, nv, ns, nt, bps;
};

TEST(MixedShapes, WriteAndReadEverySlabAtItsOwnSize) {
  const Shape shapes[] = {
      {0b0011, 2, 2, 2, 2, 3}, {0b0100, 1, 3, 4, 2, 4}, {0b1000, 3, 1, 5, 3, 3}};
  lfInit();
  lftest::PatternGenerator g[3];
  for (int i = 0; i < 3; i++) {
    const Shape &s = shapes[i];
    g[i].bps = s.bps;
    auto attrs = lftest::createAttrs(s.nu, s.nv, s.ns, s.nt, s.bps);
    lfBegin(s.mask, nullptr);
    lfGenerate(LF_METHOD_CREATE_SLICE, attrs.data(), &g[i].gen);
    ASSERT_EQ(lfEndStatus(), 0);
  }
  ASSERT_TRUE(ops->flags & LF_DF_UNIFORM);
  const std::string dir = liftest::makeTempDir(), path = dir + "/mixed.lif";
  ASSERT_EQ(lftest::writeCurrentField(path), 0);
  lfInit();
  ASSERT_EQ(lfLoadFile(path.c_str()), 0);
  for (const Shape &s : shapes)
    for (int n = 0; n < 4; n++) {
      if (!(s.mask & (1 << n)))
        continue;
      const LFSlab *slab = ops->cur_field->slab[n];
      ASSERT_TRUE(slab && slab->samples) << "slab " << n;
      const std::vector<uint8_t> expected = lftest::patternSlab(n, s.nu, s.nv, s.ns, s.nt, s.bps);
      EXPECT_EQ(slab->shared->nt, s.nt);
      EXPECT_EQ(std::memcmp(slab->samples, expected.data(), expected.size()), 0) << "slab " << n;
    }
  liftest::removeTree(dir);
}

} // namespace
