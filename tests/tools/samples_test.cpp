// The viewer's sample light fields keep their object in view as the user turns round it:
// lumarel-render's orbit over 60 degrees each way and a sweep 30 degrees up and down show
// about as much of the dragon and of the body as the starting view does. The fields are
// made with few samples: what a view covers depends on the slabs' planes, not on how
// finely they are sampled.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/tools/tool_run.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSide = 96;  // frame side of the views, pixels
constexpr int kOrbit = 24; // views round the circle, 15 degrees apart

// Pixels of a raw frame (4 bytes each) that show something other than black.
int litPixels(const fs::path &raw) {
  std::ifstream in(raw, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(bytes.size(), size_t(kSide) * kSide * 4) << raw;
  int lit = 0;
  for (size_t i = 0; i + 3 < bytes.size(); i += 4)
    lit += (bytes[i + 1] | bytes[i + 2] | bytes[i + 3]) != 0;
  return lit;
}

class SampleFields : public testing::TestWithParam<const char *> {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lumarel-samples-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  tooltest::ToolRun render(const std::string &field, const std::vector<std::string> &more) {
    std::vector<std::string> args = {field, "--size",
                                     std::to_string(kSide) + "x" + std::to_string(kSide)};
    args.insert(args.end(), more.begin(), more.end());
    return tooltest::runTool("lumarel-render", args, dir.string());
  }
  fs::path dir;
};

TEST_P(SampleFields, TheObjectStaysInViewOverTheOrbitAndTheSweep) {
  const std::string field = (dir / "field.lif").string();
  const tooltest::ToolRun made = tooltest::runTool(
      "lumarel-make", {"-q", "scene", GetParam(), field, "--samples", "4x4x48x48"}, dir.string());
  ASSERT_EQ(made.status, 0) << made.err;

  // The orbit: view i turns by -15 i degrees; within 60 degrees either way.
  const tooltest::ToolRun orbit =
      render(field, {"--orbit", std::to_string(kOrbit), "-o", (dir / "orbit.png").string(), "--raw",
                     (dir / "orbit.raw").string()});
  ASSERT_EQ(orbit.status, 0) << orbit.err;
  char name[32];
  std::snprintf(name, sizeof name, "orbit-%03d.raw", 0);
  const int start = litPixels(dir / name);
  ASSERT_GT(start, kSide * kSide / 10);
  for (int i = 1; i < kOrbit; i++) {
    const int degrees = i <= kOrbit / 2 ? -15 * i : 15 * (kOrbit - i);
    if (std::abs(degrees) > 60)
      continue;
    std::snprintf(name, sizeof name, "orbit-%03d.raw", i);
    const double ratio = double(litPixels(dir / name)) / start;
    EXPECT_GT(ratio, 1 / 1.5) << GetParam() << " turned " << degrees << " degrees";
    EXPECT_LT(ratio, 1.5) << GetParam() << " turned " << degrees << " degrees";
    EXPECT_EQ(orbit.err.find("view " + std::to_string(i) + " of"), std::string::npos) << orbit.err;
  }

  // The sweep: the eye raised and lowered round the centre at the starting distance.
  for (int degrees : {-30, -15, 15, 30}) {
    const double e = degrees * kPi / 180;
    const std::string eye =
        "0," + std::to_string(2.1 * std::sin(e)) + "," + std::to_string(2.1 * std::cos(e));
    const fs::path raw = dir / ("sweep" + std::to_string(degrees) + ".raw");
    const tooltest::ToolRun r =
        render(field, {"--eye", eye, "-o", (dir / "sweep.png").string(), "--raw", raw.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const double ratio = double(litPixels(raw)) / start;
    EXPECT_GT(ratio, 1 / 1.5) << GetParam() << " raised " << degrees << " degrees";
    EXPECT_LT(ratio, 1.5) << GetParam() << " raised " << degrees << " degrees";
  }
}

INSTANTIATE_TEST_SUITE_P(DragonAndBody, SampleFields, testing::Values("dragon", "body"));

} // namespace
