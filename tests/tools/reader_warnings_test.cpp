// A wrong keyword in a LIF header fails nothing (the reader reports it and reads on): each
// tool shows it once as a warning naming the file and goes on; a file refused for another
// reason is still refused in one line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ReaderWarnings : public testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lumarel-warnings-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    std::string lif = slurp(std::string(LUMAREL_TEST_DATA) + "/small_rgb.lif");
    const size_t at = lif.find("datasize");
    ASSERT_NE(at, std::string::npos);
    lif.replace(at, 8, "datasise"); // same length: every offset still holds
    std::ofstream(dir + "/odd.lif", std::ios::binary) << lif;
    // The same slip, and a channel that runs past the end of the file.
    const size_t size = lif.find("size 12");
    ASSERT_NE(size, std::string::npos);
    lif.replace(size, 7, "size 99");
    std::ofstream(dir + "/bad.lif", std::ios::binary) << lif;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string dir;
};

TEST_F(ReaderWarnings, ToolsShowAWrongKeywordOnceAsAWarning) {
  const std::string warning = "Warning: odd.lif: expected token \"datasize\", got \"datasise\".\n";
  struct Case {
    const char *tool;
    std::vector<std::string> args;
  } cases[] = {
      {"lumarel-info", {"odd.lif"}},
      {"lumarel-info", {"--json", "odd.lif"}},
      {"lumarel-render", {"odd.lif", "-o", "odd.png"}},
      {"lumarel-convert", {"-q", "odd.lif", "copy.lif"}},
      {"lumarel-convert",
       {"-q", "--vq", "--tile", "1x1x1x2", "--codewords", "2", "odd.lif", "vq.lif"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.args[0]);
    const tooltest::ToolRun r = tooltest::runTool(c.tool, c.args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, warning);
  }
  // A file refused for another reason: the one line of the refusal.
  const tooltest::ToolRun r =
      tooltest::runTool("lumarel-render", {"bad.lif", "-o", "bad.png"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("Error: bad.lif: ", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

} // namespace
