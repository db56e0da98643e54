// Attribute lists, lfLog2 and LF_TILE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "lf/attrs.h"
#include "lf/lf.h"
#include "tests/support/lf_test.h"

using lftest::END;

namespace {

// Checks the attribute list helpers against exact bit patterns and conversions, then sets LF_TILE
// and calls lfInit to see how the text becomes ops->draw.tile.
TEST(AttrsTest, TerminatorBitPattern) {
  uint64_t bits;
  std::memcpy(&bits, &LF_ATTR_END, sizeof bits);
  EXPECT_EQ(bits, 0x41EFFFFFFFE00000ull);
  EXPECT_TRUE(lfIsAttrEnd(LF_ATTR_END));
  EXPECT_FALSE(lfIsAttrEnd(-1.0));
  EXPECT_FALSE(lfIsAttrEnd(4294967294.0));
}

TEST(AttrsTest, CopyHoldsEntriesAndTerminator) {
  double empty[] = {END};
  double *copy = lfCopyAttrs(empty);
  EXPECT_TRUE(lfIsAttrEnd(copy[0]));
  delete[] copy;

  // 4294967295.5 lies half above the terminator and must be kept as an entry, so the end test
  // cannot round.
  double list[] = {305, 530, 4294967295.5, END};
  copy = lfCopyAttrs(list);
  EXPECT_NE(copy, list);
  EXPECT_EQ(std::memcmp(copy, list, sizeof list), 0);
  delete[] copy;
}

// Values just past the int range keep their low 32 bits: 2^32 + 5 gives 5, and the terminator,
// 2^32 - 1, gives -1.
TEST(AttrsTest, IntegerConversionTruncatesAndIsTotal) {
  struct {
    double in;
    int out;
  } cases[] = {{305.9, 305}, {-2.7, -2},  {LF_ATTR_END, -1}, {-1.0, -1},
               {1e300, -1},  {-1e300, 0}, {0.0 / 0.0, 0},    {4294967296.0 + 5, 5}};
  for (auto c : cases)
    EXPECT_EQ(lfAttrInt(c.in), c.out) << c.in;
}

TEST(AttrsTest, Log2RoundsDown) {
  struct {
    int n, log;
  } cases[] = {{0, 0}, {1, 0}, {-8, 0},     {2, 1},         {3, 1},
               {4, 2}, {7, 2}, {65536, 16}, {INT32_MAX, 30}};
  for (auto c : cases)
    EXPECT_EQ(lfLog2(c.n), c.log) << c.n;
}

TEST(AttrsTest, TileEnvironment) {
  // Tiles are taken when four numbers parse; with fewer, or with a word among them, all four stay
  // 0, and text after the fourth is ignored.
  struct {
    const char *value; // null: unset
    int tile[4];
  } cases[] = {{nullptr, {0, 0, 0, 0}},       {"", {0, 0, 0, 0}},
               {"4 4 2", {0, 0, 0, 0}},       {"4 4 2 2", {4, 4, 2, 2}},
               {" 1\t1 0 0 9", {1, 1, 0, 0}}, {"1 x 2 3", {0, 0, 0, 0}}};
  for (auto c : cases) {
    if (c.value)
      setenv("LF_TILE", c.value, 1);
    else
      unsetenv("LF_TILE");
    lfInit();
    for (int i = 0; i < 4; i++)
      EXPECT_EQ(ops->draw.tile[i], c.tile[i]) << (c.value ? c.value : "(unset)");
  }
  unsetenv("LF_TILE");
}

} // namespace
