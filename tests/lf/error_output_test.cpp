// Reports kept without being written: the failure reason of a batch whose report was
// silenced, and the switch put back; warnings kept for the caller instead of written.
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

TEST(ErrorOutput, WarningsAreKeptForTheCallerWhenAsked) {
  const std::string header = "LIF1.1 datasize 0 bgnlightfield 1 endlightfield";
  lfInit();
  // Written as errors are by default, the doubled prefix included.
  lfClearFailureReason();
  const lftest::Captured loud =
      lftest::capture([&] { lfLoadMemory(header.data(), header.size(), "odd.lif"); });
  EXPECT_EQ(loud.err.rfind("Error: Error: expected token \"LIF1.0\", got \"LIF1.1\".\n\n", 0), 0u)
      << loud.err;
  EXPECT_EQ(std::string(lfFailureReason()), "expected token \"LIF1.0\", got \"LIF1.1\".");

  // Kept: nothing written, the text without its prefix; the list starts empty each time.
  for (int round = 0; round < 2; round++) {
    const LFKeepWarnings keep;
    const lftest::Captured quiet =
        lftest::capture([&] { lfLoadMemory(header.data(), header.size(), "odd.lif"); });
    EXPECT_EQ(quiet.err.find("expected token"), std::string::npos) << quiet.err;
    ASSERT_EQ(lfWarningCount(), 1);
    EXPECT_EQ(std::string(lfWarningText(0)), "expected token \"LIF1.0\", got \"LIF1.1\".");
    EXPECT_EQ(std::string(lfWarningText(1)), "");
  }
  EXPECT_EQ(lfSetWarningKeeping(0), 0); // the guard put the setting back

  // A header of 150 wrong keywords keeps the first 100 and counts the rest.
  std::string many = "LIF1.0 datasize 0 bgnlightfield 1 bgnsegment slab 0";
  for (int i = 0; i < 150; i++)
    many += " bgnchannel rgb typo int8x3 offset 0 size 0 endchannel";
  many += " endsegment endlightfield";
  const LFKeepWarnings keep;
  lftest::capture([&] { lfLoadMemory(many.data(), many.size(), "many.lif"); });
  EXPECT_EQ(lfWarningCount(), LF_MAX_KEPT_WARNINGS);
  EXPECT_EQ(lfWarningsDropped(), 50);
}

} // namespace
