// The memory a load may take: sizes as LUMAREL_MAX_FIELD_BYTES gives them, the values of
// /proc texts, and the setting as the least of the budget's sources.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "lf/base/memory_budget.h"
#include "tests/support/lf_test.h"

namespace {

TEST(MemoryBudget, SizesAndProcValues) {
  struct Case {
    const char *text;
    bool ok;
    int64_t bytes;
  } cases[] = {
      {"123", true, 123},
      {"64K", true, 64 << 10},
      {"512m", true, int64_t(512) << 20},
      {"2G", true, int64_t(2) << 30},
      {"0", true, 0},
      {"", false, 0},
      {"-5", false, 0},
      {"12 ", false, 0},
      {"4GB", false, 0},
      {"9999999999G", false, 0}, // beyond 63 bits
      {"1e9", false, 0},
  };
  for (const Case &c : cases) {
    int64_t bytes = -7;
    EXPECT_EQ(lfParseByteSize(c.text, &bytes), c.ok) << c.text;
    EXPECT_EQ(bytes, c.ok ? c.bytes : -7) << c.text;
  }
  const std::string meminfo = "MemTotal:       23000000 kB\nMemFree:   100 kB\n"
                              "MemAvailable:   2048 kB\n";
  EXPECT_EQ(lfProcKilobytes(meminfo, "MemAvailable"), 2048 << 10);
  EXPECT_EQ(lfProcKilobytes(meminfo, "MemFree"), 100 << 10);
  EXPECT_EQ(lfProcKilobytes(meminfo, "SwapTotal"), -1);
}

TEST(MemoryBudget, TheSettingLowersTheBudget) {
  const char *kept = std::getenv("LUMAREL_MAX_FIELD_BYTES");
  setenv("LUMAREL_MAX_FIELD_BYTES", "1M", 1);
  LFMemoryBudget b = lfMemoryBudget();
  EXPECT_EQ(b.bytes, 1 << 20);
  EXPECT_EQ(b.source, "LUMAREL_MAX_FIELD_BYTES");
  // A setting that is not a size is ignored, with one warning.
  setenv("LUMAREL_MAX_FIELD_BYTES", "lots", 1);
  const lftest::Captured first = lftest::capture([&] { b = lfMemoryBudget(); });
  EXPECT_GT(b.bytes, int64_t(1) << 20);
  EXPECT_NE(b.source, "LUMAREL_MAX_FIELD_BYTES");
  EXPECT_NE(first.err.find("LUMAREL_MAX_FIELD_BYTES=lots is not a size"), std::string::npos)
      << first.err;
  const lftest::Captured second = lftest::capture([&] { lfMemoryBudget(); });
  EXPECT_EQ(second.err, "");
  if (kept)
    setenv("LUMAREL_MAX_FIELD_BYTES", kept, 1);
  else
    unsetenv("LUMAREL_MAX_FIELD_BYTES");
}

} // namespace
