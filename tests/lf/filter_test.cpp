// The filter vocabulary: each filter's name and LF_INTERP value, both ways, and what is
// not a filter.
#include <gtest/gtest.h>

#include "lf/filter.h"
#include "lf/lf.h"

namespace {

TEST(Filters, NameFilterAndInterpValueConvertBothWays) {
  struct Row {
    const char *name;
    int filter, interp_value;
  } const rows[] = {
      {"none", LF_FILTER_NONE, 529},
      {"uv", LF_FILTER_UV, 531},
      {"st", LF_FILTER_ST, 530},
      {"uvst", LF_FILTER_UVST, 532},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(lfFilterNamed(r.name), r.filter) << r.name;
    EXPECT_STREQ(lfFilterName(r.filter), r.name);
    EXPECT_EQ(lfFilterInterpValue(r.filter), r.interp_value) << r.name;
    EXPECT_EQ(lfFilterOfInterpValue(r.interp_value), r.filter) << r.name;
  }
  // The filter is the draw state's interpolation mode: bit 0 u, v and bit 1 s, t.
  EXPECT_EQ(LF_FILTER_UV | LF_FILTER_ST, LF_FILTER_UVST);
}

TEST(Filters, OtherNamesAndValuesAreNoFilter) {
  for (const char *name : {"UV", "", "uvst ", "point", "u"})
    EXPECT_EQ(lfFilterNamed(name), -1) << '"' << name << '"';
  EXPECT_EQ(lfFilterNamed(nullptr), -1);
  for (int value : {0, 1, 3, 528, 533, -529})
    EXPECT_EQ(lfFilterOfInterpValue(value), -1) << value;
  for (int filter : {-1, 4}) {
    EXPECT_EQ(lfFilterName(filter), nullptr) << filter;
    EXPECT_EQ(lfFilterInterpValue(filter), 0) << filter;
  }
}

} // namespace
