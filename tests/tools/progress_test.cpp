// The terminal progress bar: its text, its silence off a terminal, and how it follows
// the passes of a library batch.
#include "tools/common/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/lf_test.h"

namespace {

std::string readAll(std::FILE *f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    s.append(buf, n);
  return s;
}

TEST(ProgressLine, ShowsBarCountRateAndTimeLeft) {
  struct Case {
    int64_t done, total;
    double elapsed;
    const char *expected;
  } cases[] = {
      {0, 100, 0.0, "make [........] 0/100 slices  --:-- left"},
      {25, 100, 5.0, "make [##......] 25/100 slices  5.00/s  0:15 left"},
      {100, 100, 4.0, "make [########] 100/100 slices  25/s  done in 0:04"},
      {150, 100, 4.0, "make [########] 150/100 slices  38/s  done in 0:04"},
      {7, 0, 2.0, "make 7 slices  3.50/s"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(progressLine("make", c.done, c.total, "slices", c.elapsed, 8), c.expected)
        << c.done << "/" << c.total;
}

TEST(ProgressLine, ClockFormats) {
  struct Case {
    double seconds;
    const char *expected;
  } cases[] = {{0, "0:00"},       {59.4, "0:59"}, {61, "1:01"},
               {3725, "1:02:05"}, {-1, "--:--"},  {1e12, "--:--"}};
  for (const Case &c : cases)
    EXPECT_EQ(progressClock(c.seconds), c.expected) << c.seconds;
}

TEST(Progress, SilentWhenNotATerminal) {
  std::FILE *f = std::tmpfile();
  ASSERT_TRUE(f);
  Progress bar;
  progressBegin(bar, "make", 10, "slices", f);
  progressUpdate(bar, 10);
  progressEnd(bar);
  EXPECT_EQ(readAll(f), "");
  std::fclose(f);
}

TEST(Progress, FollowsALibraryBatchToTheEnd) {
  std::FILE *f = std::tmpfile();
  ASSERT_TRUE(f);
  lfInit();
  lftest::PatternGenerator g;
  auto attrs = lftest::createAttrs(4, 8, 2, 2, 3);
  Progress bar;
  bar.out = f;
  bar.enabled = true; // as on a terminal
  bar.pass_label = "creating";
  bar.prefix = "test: ";
  lfSetProgress(progressLibraryCallback, &bar);
  lfBegin(0x3, nullptr);
  lfGenerate(LF_METHOD_CREATE_SLICE, attrs.data(), &g.gen);
  lfEnd();
  lfSetProgress(nullptr, nullptr);
  progressEnd(bar);
  const std::string text = readAll(f);
  std::fclose(f);
  EXPECT_NE(text.find("test: creating"), std::string::npos) << text;
  // Two slabs of 4 x 8 slices, the last line complete and ended.
  EXPECT_NE(text.find("64/64 slices"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
}

} // namespace
