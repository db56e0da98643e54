// Reports kept without being written: the failure reason of a batch whose report was
// silenced, and the switch put back.
#include <gtest/gtest.h>

#include "lf/load.h"
#include "lf/status.h"
#include "tests/support/lf_test.h"

namespace {

TEST(ErrorOutput, SilencedReportsAreKeptAsTheReason) {
  lfInit();
  lfClearFailureReason();
  int previous = -1, status = -1;
  const lftest::Captured silent = lftest::capture([&] {
    previous = lfSetErrorOutput(0);
    status = lfLoadFile("/nonexistent/lumarel/field.lif");
  });
  EXPECT_EQ(previous, 1);
  EXPECT_NE(status, 0);
  EXPECT_EQ(silent.err, "");
  EXPECT_NE(std::string(lfFailureReason()).find("field.lif"), std::string::npos);

  // Back on, the same failure is written again, prefix and all.
  const lftest::Captured loud = lftest::capture([&] {
    EXPECT_EQ(lfSetErrorOutput(1), 0);
    lfLoadFile("/nonexistent/lumarel/field.lif");
  });
  EXPECT_NE(loud.err.find("Error: Cannot read /nonexistent/lumarel/field.lif"), std::string::npos)
      << loud.err;

  // The thread's own switch, and the guard while it lives, silence the thread's reports
  // while the process's switch is on; guards nest.
  {
    const LFQuietErrors quiet;
    { const LFQuietErrors inner; }
    const lftest::Captured quiet_thread =
        lftest::capture([&] { lfLoadFile("/nonexistent/lumarel/field.lif"); });
    EXPECT_EQ(quiet_thread.err, "");
  }
  EXPECT_EQ(lfSetThreadErrorOutput(0), 1);
  const lftest::Captured off = lftest::capture([&] { lfLoadFile("/nonexistent/x.lif"); });
  EXPECT_EQ(off.err, "");
  EXPECT_EQ(lfSetThreadErrorOutput(1), 0);
  const lftest::Captured on = lftest::capture([&] { lfLoadFile("/nonexistent/x.lif"); });
  EXPECT_NE(on.err, "");
}

} // namespace
