// The terminal progress bar: its text, its silence off a terminal, and how it follows
// the passes of a library batch.
#include "tools/common/progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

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

// A compressing batch [create, compress]: the training pass reports the trainer's
// steps as they happen, then ends complete.
void compressingBatch(void (*report)(const LFProgress *, void *), void *user) {
  lfInit();
  lftest::PatternGenerator g;
  auto attrs = lftest::createAttrs(4, 4, 16, 16, 3);
  const double vq[] = {LF_ATTR_TILE_SIZE,  2, 2,          2, 2, LF_ATTR_CODEWORDS, 64,
                       LF_ATTR_TRAIN_FRAC, 1, LF_ATTR_END};
  lfSetProgress(report, user);
  lfBegin(0x1, nullptr);
  lfGenerate(LF_METHOD_CREATE_SLICE, attrs.data(), &g.gen);
  lfCompress(LF_METHOD_COMPRESS_VQ, vq);
  EXPECT_EQ(lfEndStatus(), 0);
  lfSetProgress(nullptr, nullptr);
}

TEST(Progress, TheTrainingPassReportsItsSteps) {
  std::vector<LFProgress> reports;
  compressingBatch(
      [](const LFProgress *p, void *user) {
        if (p->phase == LF_PHASE_TRAIN)
          static_cast<std::vector<LFProgress> *>(user)->push_back(*p);
      },
      &reports);
  ASSERT_GE(reports.size(), 10u);
  EXPECT_EQ(reports.front().done, 0);
  EXPECT_STREQ(reports.front().unit, "steps");
  int between = 0;
  for (size_t i = 1; i < reports.size(); i++) {
    EXPECT_EQ(reports[i].total, 77) << i; // 63 splits and two Lloyd iterations of 7
    EXPECT_GE(reports[i].done, reports[i - 1].done) << i;
    between += reports[i].done > 0 && reports[i].done < reports[i].total;
  }
  EXPECT_GE(between, 60);
  EXPECT_EQ(reports.back().done, 77);
}

// The lines of a bar's output as a terminal shows them one after the other: each
// carriage return starts a line again, each newline ends one.
std::vector<std::string> drawnLines(const std::string &text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      if (!line.empty())
        lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty())
    lines.push_back(line);
  for (std::string &l : lines)
    if (l.size() >= 3 && l.compare(l.size() - 3, 3, "\x1b[K") == 0)
      l.resize(l.size() - 3);
  return lines;
}

// On the bar: every pass ends complete once, no line is drawn twice and none is wider
// than the terminal (a file counts as 80 columns).
TEST(Progress, EachLineIsDrawnOnceWithinTheWidth) {
  std::FILE *f = std::tmpfile();
  ASSERT_TRUE(f);
  Progress bar;
  bar.out = f;
  bar.enabled = true; // as on a terminal
  bar.prefix = "a light field with a long name: ";
  compressingBatch(progressLibraryCallback, &bar);
  progressEnd(bar);
  const std::string text = readAll(f);
  std::fclose(f);
  const std::vector<std::string> lines = drawnLines(text);
  int finished = 0;
  for (size_t i = 0; i < lines.size(); i++) {
    EXPECT_LE(lines[i].size(), 79u) << lines[i];
    if (i > 0) {
      EXPECT_NE(lines[i], lines[i - 1]);
    }
    finished += lines[i].find("] 16/16 slices") != std::string::npos ||
                lines[i].find("] 77/77 steps") != std::string::npos;
  }
  EXPECT_EQ(finished, 3) << text; // sampling, training, encoding
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
}

} // namespace
