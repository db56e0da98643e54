// lumarel-depth and the depth options of lumarel-make and lumarel-render, run as the user
// runs them on a small ray-cast scene with its exact depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image/image_read.h"
#include "image/pfm.h"
#include "lf/depth.h"
#include "lf/load.h"
#include "lf/status.h"
#include "tests/tools/tool_run.h"

namespace fs = std::filesystem;

namespace {

// Runs the depth tools as subprocesses and checks their exit status, their messages and the files
// they leave. Before each test the fixture makes a folder of its own with truth.lif, a 5 x 5 grid
// of views with exact depth, and removes the folder afterwards. The tests then estimate, export,
// compare or render from that file, handing results from one command to the next through files in
// the folder. Where the stored numbers themselves matter, the field is also loaded in the test
// process and compared with the exported maps.
class DepthTool : public testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the Xs, so it needs a writable string, and dir can be
    // set only after the call.
    std::string pattern = (fs::temp_directory_path() / "lumarel-depth-tool-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    truth = dir + "/truth.lif";
    // 24 x 16 ST samples: a PFM's width and height tell s from t.
    const tooltest::ToolRun r =
        run("lumarel-make", {"scene", "test", truth, "--samples", "5x5x24x16", "--depth"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // gtest also calls this after a failed assertion, so the folder goes away when a test stops
  // early.
  void TearDown() override { fs::remove_all(dir); }
  tooltest::ToolRun run(const std::string &tool, const std::vector<std::string> &args) {
    return tooltest::runTool(tool, args, dir);
  }
  std::string dir, truth;
};

// The depth of slab 0 of the file at `path`, copied, or null.
LFDepth *loadDepth(const std::string &path) {
  const LFQuietErrors quiet;
  // Loading goes into the process's one current context, which ops points to, so each call starts
  // that context anew.
  lfInit();
  if (lfLoadFile(path.c_str()) != 0 || !ops->cur_field->slab[0])
    return nullptr;
  // The copy belongs to the caller, who releases it with lfFreeDepth. Being separate from the
  // field, it can outlive the context it was read from.
  return lfCopyDepth(ops->cur_field->slab[0]->depth);
}

TEST_F(DepthTool, EstimatesIntoAFileAndScoresItAgainstTheTruth) {
  const std::string estimate = dir + "/estimate.lif";
  tooltest::ToolRun r = run("lumarel-depth", {truth, estimate, "--estimate", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  r = run("lumarel-info", {estimate});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("depth: disparity = "), std::string::npos) << r.out;

  // The truth scores perfectly against itself; the estimate is scored on the middle view.
  r = run("lumarel-depth", {truth, "--compare", truth});
  EXPECT_EQ(r.status, 0) << r.err;
  // View 2 2 is the middle of the 5 x 5 grid, the one scored when --view is not given.
  EXPECT_NE(r.out.find("slab 0, view 2 2: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("MSE x 100 0.0000, bad pixels > 0.07 0.00%"), std::string::npos) << r.out;
  r = run("lumarel-depth", {estimate, "--compare", truth});
  EXPECT_EQ(r.status, 0) << r.err;
  // Only the choice of view is checked here, not the score, so the estimator can change without
  // breaking this test.
  EXPECT_NE(r.out.find("slab 0, view 2 2: "), std::string::npos) << r.out;

  // A file without depth is estimated first, and says so.
  const std::string plain = dir + "/plain.lif";
  // The same scene and sample counts without --depth, so the views line up with those of the
  // truth.
  ASSERT_EQ(run("lumarel-make", {"scene", "test", plain, "--samples", "5x5x24x16"}).status, 0);
  r = run("lumarel-depth", {plain, "--compare", truth});
  EXPECT_EQ(r.status, 0) << r.err;
  // The notice goes to standard error while the command still succeeds, which keeps standard
  // output for the scores.
  EXPECT_NE(r.err.find("holds no depth: estimating it"), std::string::npos) << r.err;
}

// Column s, row t, in the benchmarks' sign: the disparity negated.
TEST_F(DepthTool, ExportsEveryViewAsPfmColumnSRowTNearerPositive) {
  const std::string out = dir + "/maps";
  const tooltest::ToolRun r = run("lumarel-depth", {truth, "--export", out, "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  int files = 0;
  for (const auto &entry : fs::directory_iterator(out)) {
    (void)entry;
    files++;
  }
  // One file for each of the 5 x 5 views.
  EXPECT_EQ(files, 25);

  LFDepth *depth = loadDepth(truth);
  ASSERT_NE(depth, nullptr);
  // Views (4, 1) and (2, 3) have unequal u and v, so a file name or an index with the two swapped
  // would show up.
  for (const auto &[u, v] : {std::pair{0, 0}, std::pair{4, 1}, std::pair{2, 3}}) {
    std::vector<float> map;
    int width = 0, height = 0;
    std::string error;
    const std::string path = out + "/disp_" + std::to_string(u) + "_" + std::to_string(v) + ".pfm";
    ASSERT_TRUE(pfmRead(path, &map, &width, &height, &error)) << error;
    ASSERT_EQ(width, 24);
    ASSERT_EQ(height, 16);
    int differences = 0;
    for (int s = 0; s < 24; s++)
      for (int t = 0; t < 16; t++) {
        // Samples are stored with t running fastest, then s, v and u. View (4, 1) is number 4 x 5
        // + 1 = 21, so its first sample is at 21 x 24 x 16 = 8064.
        const double d = lfDepthAt(depth, ((int64_t(u) * 5 + v) * 24 + s) * 16 + t);
        // The PFM holds rows of 24, so s runs fastest there and the index is t x 24 + s. The
        // tolerance is absolute near zero and grows with the disparity: at d = 2 it is 0.00003.
        // Mismatches are counted so that a bad map gives one failure, not up to 384.
        differences += std::fabs(-map[size_t(t) * 24 + s] - d) > 1e-5 * (1 + std::fabs(d));
      }
    EXPECT_EQ(differences, 0) << path;
  }
  lfFreeDepth(depth);
}

// One view estimated, exported and scored: against the LIF truth and against that truth's
// own PFM export the scores are the same (the textured scene's truth knows every sample),
// so the PFM's orientation and sign are the ones --compare reads; the border leaves out
// samples along every side.
TEST_F(DepthTool, OneViewIsExportedAndScoredAgainstALifOrPfmTruth) {
  const std::string scene = dir + "/textured.lif", estimate = dir + "/estimate.lif";
  ASSERT_EQ(
      run("lumarel-make", {"scene", "textured", scene, "--samples", "5x5x24x16", "--depth"}).status,
      0);
  tooltest::ToolRun r =
      run("lumarel-depth", {scene, "--export", dir + "/truth", "--view", "1,2", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  // With --view the folder holds that view's map alone, not all 25.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/truth"), fs::directory_iterator()), 1);
  const std::string pfm = dir + "/truth/disp_1_2.pfm";
  r = run("lumarel-depth", {scene, estimate, "--estimate", "--view", "1,2", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  const tooltest::ToolRun lif =
      run("lumarel-depth", {estimate, "--view", "1,2", "--compare", scene, "--border", "3"});
  const tooltest::ToolRun map =
      run("lumarel-depth", {estimate, "--view", "1,2", "--compare", pfm, "--border", "3"});
  ASSERT_EQ(lif.status, 0) << lif.err;
  ASSERT_EQ(map.status, 0) << map.err;
  // Equal text means equal scores to every printed digit, so neither kind of truth may add its own
  // wording to standard output.
  EXPECT_EQ(lif.out, map.out);
  // A border of 3 takes 3 samples off both ends of each side: (24 - 6) x (16 - 6) = 180.
  EXPECT_NE(lif.out.find("slab 0, view 1 2: 180 samples, "), std::string::npos) << lif.out;
  EXPECT_NE(lif.out.find("slab 0, view 1 2, near depth edges: "), std::string::npos) << lif.out;
  EXPECT_NE(lif.out.find("slab 0, view 1 2, elsewhere: "), std::string::npos) << lif.out;
  r = run("lumarel-depth", {scene, "--view", "1,2", "--compare", pfm});
  // Without a border the whole view counts, 24 x 16 = 384 samples, and the truth matches its own
  // export to the printed digits.
  EXPECT_NE(r.out.find("slab 0, view 1 2: 384 samples, MSE x 100 0.0000, bad pixels > 0.07 0.00%"),
            std::string::npos)
      << r.out;
}

TEST_F(DepthTool, RenderDrawsTheDepthMapWithItsScaleBarAndCorrectedViews) {
  tooltest::ToolRun r =
      run("lumarel-render", {truth, "--depth-map", "--size", "64x48", "-o", dir + "/map.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  Image map;
  std::string error;
  ASSERT_TRUE(imageRead(dir + "/map.png", &map, &error)) << error;
  EXPECT_GT(map.width, 64); // the frame and the scale bar beside it
  EXPECT_EQ(map.height, 48);

  r = run("lumarel-render",
          {truth, "--depth-correct", "--size", "64x48", "-o", dir + "/corrected.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  // Without depth: the map is refused, correction is drawn without it and says so.
  const std::string plain = dir + "/plain.lif";
  ASSERT_EQ(run("lumarel-make", {"scene", "test", plain, "--samples", "5x5x24x16"}).status, 0);
  r = run("lumarel-render", {plain, "--depth-map", "-o", dir + "/none.png"});
  EXPECT_EQ(r.status, 1);
  // rfind with position 0 can match only at the start, so this tests that the message begins with
  // the prefix.
  EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("holds no depth"), std::string::npos) << r.err;
  // A refused map must not leave a picture behind.
  EXPECT_FALSE(fs::exists(dir + "/none.png"));
  r = run("lumarel-render", {plain, "--depth-correct", "-o", dir + "/plain.png"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.rfind("Warning: ", 0), 0u) << r.err;
  EXPECT_TRUE(fs::exists(dir + "/plain.png"));
}

TEST_F(DepthTool, RefusalsAreOneLineNamingTheFile) {
  // Status 2 is for command lines that are wrong in themselves, 1 for trouble that shows only once
  // files are looked at. So --view 1,-2 gives 2, while --view 5,0 gives 1: it is well formed, but
  // the file's views run from 0 to 4.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string names, reason;
  };
  const std::string missing = dir + "/missing.lif", nowhere = dir + "/no/such/out.lif";
  const Case cases[] = {
      {{missing, dir + "/out.lif"}, 1, missing, "no such file"},
      {{missing, "--export", dir + "/maps"}, 1, missing, "no such file"},
      {{truth, nowhere}, 1, nowhere, "does not exist"},
      {{truth, "--compare", missing}, 1, missing, "no such file"},
      {{truth}, 2, "", "give OUT, --export DIR or --compare TRUTH"},
      {{truth, dir + "/out.lif", "--range", "2,1"}, 2, "--range 2,1", "MIN < MAX"},
      {{truth, dir + "/out.lif", "--step", "-1"}, 2, "--step", ""},
      {{truth, dir + "/out.lif", "--view", "1,-2"}, 2, "--view 1,-2", "two whole numbers"},
      {{truth, "--view", "5,0", "--compare", truth}, 1, "--view 5,0", "has 5 x 5 views"},
      {{truth, "--compare", dir + "/small.pfm"}, 1, dir + "/small.pfm", "2 x 3 values"},
  };
  // A 2 x 3 map cannot match views of 24 x 16 samples. It is written before the loop because the
  // table holds only its path.
  const float small[6] = {0, 0, 0, 0, 0, 0};
  std::string error;
  ASSERT_TRUE(pfmWrite(dir + "/small.pfm", small, 2, 3, &error)) << error;
  for (const Case &c : cases) {
    const tooltest::ToolRun r = run("lumarel-depth", c.args);
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
  // Several of the refused commands name this file as their output; none may have created it.
  EXPECT_FALSE(fs::exists(dir + "/out.lif"));
}

} // namespace
