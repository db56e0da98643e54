// lumarel-render --bench: frames timed after a warm-up, one line of figures, no image.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <unistd.h>

#include "lf/lf.h"
#include "tests/support/lf_test.h"
#include "tests/tools/tool_run.h"

namespace fs = std::filesystem;

namespace {

class RenderBench : public testing::Test {
protected:
  fs::path dir, lif;

  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time, in one process or
    // several, out of each other's directories.
    dir =
        fs::temp_directory_path() / ("lumarel-render-bench-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    lif = dir / "field.lif";
    // makeField leaves its field as the library's current one, which is what writeCurrentField
    // saves, so the order matters.
    lftest::makeField(1, 4, 3, 8, 6, 3);
    ASSERT_EQ(lftest::writeCurrentField(lif.string()), 0);
  }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(RenderBench, PrintsOneLineOfFiguresAndWritesNoImage) {
  const tooltest::ToolRun r = tooltest::runTool(
      "lumarel-render", {lif.string(), "--bench", "3", "--size", "40x24", "--filter", "st"},
      dir.string());
  ASSERT_EQ(r.status, 0) << r.err;
  // The timings differ from run to run, so only the wording and the number of decimals are fixed.
  // regex_match must cover the whole output: a second line, or a missing newline, fails the test.
  const std::regex line(R"(frames 3, size 40x24, filter st, median [0-9]+\.[0-9]{3} ms/frame, )"
                        R"([0-9]+\.[0-9] frames/s, [0-9]+\.[0-9] Mpx/s\n)");
  EXPECT_TRUE(std::regex_match(r.out, line)) << r.out;
  // field.png is the name the tool gives its image when there is no -o, so an image written by
  // default would show up here.
  EXPECT_FALSE(fs::exists(dir / "field.png"));
}

TEST_F(RenderBench, RefusesBadCountsAndReportsLoadFailures) {
  struct Case {
    const char *name;
    std::vector<std::string> args;
    int status;
    const char *message;
  };
  const Case cases[] = {
      {"zero frames", {lif.string(), "--bench", "0"}, 2, "--bench"},
      {"not a number", {lif.string(), "--bench", "many"}, 2, "--bench"},
      {"missing file", {(dir / "none.lif").string(), "--bench", "2"}, 1, "none.lif"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const tooltest::ToolRun r = tooltest::runTool("lumarel-render", c.args, dir.string());
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The line of figures starts with "frames", so this shows that a refused run printed none.
    EXPECT_EQ(r.out.find("frames"), std::string::npos) << r.out;
  }
}

} // namespace
