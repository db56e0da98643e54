// Size arithmetic on untrusted counts: products that would wrap are refused (and saturate
// to INT64_MAX), and byte counts an allocation cannot take are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "lf/base/checked_size.h"

namespace {

TEST(CheckedSize, ProductsRefuseWhatDoesNotFit) {
  struct Case {
    std::initializer_list<int64_t> counts;
    bool fits;
    int64_t product; // INT64_MAX when it does not fit
  } cases[] = {
      {{}, true, 1},
      {{2, 3, 4, 5}, true, 120},
      {{65536, 65536, 65536, 16384}, true, int64_t(1) << 62},
      {{65536, 65536, 65536, 32768}, false, INT64_MAX}, // 2^63
      {{65536, 65536, 65536, 65536}, false, INT64_MAX}, // 2^64, which would wrap to 0
      {{INT64_MAX, 1}, true, INT64_MAX},
      {{0, INT64_MAX, INT64_MAX}, true, 0},
      {{2, -3}, false, INT64_MAX},
      {{2147483647, 2147483647, 2}, true, int64_t(2147483647) * 2147483647 * 2},
  };
  for (const Case &c : cases) {
    int64_t product = -7;
    EXPECT_EQ(lfCheckedProduct(c.counts, &product), c.fits) << c.product;
    EXPECT_EQ(product, c.product);
    EXPECT_EQ(lfSaturatedProduct(c.counts), c.product);
  }
}

TEST(CheckedSize, AllocationSizes) {
  size_t n = 5;
  EXPECT_FALSE(lfAllocationSize(0, &n));
  EXPECT_FALSE(lfAllocationSize(-1, &n));
  EXPECT_EQ(n, 5u);
  EXPECT_TRUE(lfAllocationSize(48, &n));
  EXPECT_EQ(n, 48u);
  EXPECT_EQ(lfAllocationSize(INT64_MAX, &n), sizeof(size_t) >= 8);
}

} // namespace
