// The value syntaxes shared by the tools' command lines.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tools/common/cli.h"
#include "tools/common/tile_fit.h"

namespace {

// Pins down how command-line text becomes values, and how refusals are worded. The table tests
// hand each row to a parser, formatter, validator or checker and compare the answer with the row,
// so a new rule usually needs just a new row. The parsing test instead runs a small CLI11 app
// inside the test process and reads what it printed through gtest's capture. Messages are compared
// as text, in full or by a telling part, so rewording one in the tools means changing it here too.
TEST(CliValues, SizesVectorsAndDims) {
  struct SizeCase {
    const char *text;
    bool ok;
    int w, h;
  } sizes[] = {{"640x480", true, 640, 480},
               {"1x1", true, 1, 1},
               {"0x5", false, 0, 0},
               {"-3x4", false, 0, 0},
               {"3x", false, 0, 0},
               {"x3", false, 0, 0},
               {"3x4x5", false, 0, 0},
               {"3X4", false, 0, 0},
               {" 3x4", false, 0, 0},
               {"3x4 ", false, 0, 0},
               {"+3x4", false, 0, 0},
               {"99999999999x2", false, 0, 0},
               {"", false, 0, 0}};
  for (const SizeCase &c : sizes) {
    int w = 0, h = 0;
    EXPECT_EQ(cliParseSize(c.text, &w, &h), c.ok) << c.text;
    // The numbers are compared only on success: what a refused text leaves in w and h is not
    // pinned down.
    if (c.ok) {
      EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.w, c.h)) << c.text;
    }
  }
  // A vector is exactly three finite numbers with commas between them. Unlike a size, a component
  // may carry a plus sign or an exponent, but nan, inf and 1e999, which overflows a double, are
  // refused.
  struct VectorCase {
    const char *text;
    bool ok;
    double x, y, z;
  } vectors[] = {{"0,0.5,-2", true, 0, 0.5, -2}, {"1e2,+3,.5", true, 100, 3, 0.5},
                 {"1,2", false, 0, 0, 0},        {"1,2,3,4", false, 0, 0, 0},
                 {"1,,3", false, 0, 0, 0},       {"1,2,nan", false, 0, 0, 0},
                 {"1,2,inf", false, 0, 0, 0},    {"1,2,3x", false, 0, 0, 0},
                 {"1e999,0,0", false, 0, 0, 0}};
  for (const VectorCase &c : vectors) {
    double v[3] = {};
    EXPECT_EQ(cliParseVector(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v[0], c.x) << c.text;
      EXPECT_DOUBLE_EQ(v[1], c.y) << c.text;
      EXPECT_DOUBLE_EQ(v[2], c.z) << c.text;
    }
  }
  int d[4] = {};
  EXPECT_TRUE(cliParseDims("16x16x256x128", d));
  // The sum must be 416; d[3] then shows that the last number landed in the last place, which a
  // sum cannot tell.
  EXPECT_EQ(d[0] + d[1] + d[2] + d[3], 16 + 16 + 256 + 128);
  EXPECT_EQ(d[3], 128);
  for (const char *bad : {"16x16x256", "16x16x256x0", "16x16x256x128x1", "axbxcxd", "1x2x3x-4"})
    EXPECT_FALSE(cliParseDims(bad, d)) << bad;
}

TEST(CliParse, HelpVersionAndUsageErrors) {
  // Builds a new app for each call, so no option value carries over from one command line to the
  // next. args is taken by value because argv points into its strings, which must stay alive and
  // writable until cliParse returns.
  auto run = [](std::vector<std::string> args, std::string *out, std::string *err) {
    CLI::App app{"test tool"};
    cliSetVersion(app, "lumarel-test");
    std::string size;
    app.add_option("--size", size)->check(cliSizeValidator());
    std::vector<char *> argv;
    for (std::string &a : args)
      argv.push_back(a.data());
    // gtest allows one capturer per stream at a time, so both captures are ended before run
    // returns. The expectations come after that, since a failure reported during a capture would
    // land in the captured text.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = cliParse(app, int(argv.size()), argv.data());
    *out = testing::internal::GetCapturedStdout();
    *err = testing::internal::GetCapturedStderr();
    return status;
  };
  std::string out, err;
  EXPECT_EQ(run({"t", "--version"}, &out, &err), 0);
  EXPECT_EQ(out, std::string("lumarel-test ") + LUMAREL_VERSION + "\n");
  EXPECT_EQ(run({"t", "--help"}, &out, &err), 0);
  EXPECT_NE(out.find("Usage: lumarel-test"), std::string::npos);
  EXPECT_EQ(err, "");
  EXPECT_EQ(run({"t", "--size", "3by4"}, &out, &err), LF_EXIT_USAGE);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "Error: --size: 3by4 is not of the form WxH (such as 640x480) (see lumarel-test "
                 "--help)\n");
  EXPECT_EQ(run({"t", "--nope"}, &out, &err), LF_EXIT_USAGE);
  EXPECT_EQ(out, "");
  // A good command line gives -1, which tells the caller to carry on; 0 means that help or the
  // version was printed and the tool is done.
  EXPECT_EQ(run({"t", "--size", "3x4"}, &out, &err), -1);
}

TEST(CliNumbers, ShortestTextThatReadsBack) {
  struct Case {
    double value;
    const char *text;
  } cases[] = {{0.65, "0.65"},
               {-0.0, "0"},
               {0.0, "0"},
               {2.1, "2.1"},
               {-1, "-1"},
               {1e-7, "1e-07"},
               {0.1 + 0.2, "0.30000000000000004"},
               {123456, "123456"},
               {1.5e300, "1.5e+300"}};
  for (const Case &c : cases) {
    EXPECT_EQ(cliNumber(c.value), c.text) << c.text;
    // The comparison is exact, not near: 0.1 + 0.2 needs all 17 digits, as 0.3 reads back as a
    // different double. Zeros are left out because -0.0 is written without its sign.
    if (c.value != 0) {
      EXPECT_EQ(std::stod(cliNumber(c.value)), c.value) << c.text;
    }
  }
  const double v[3] = {0.65, -0.0, 2.1};
  EXPECT_EQ(cliVectorText(v), "0.65,0,2.1");
}

// Range validators say the range; camera checks say what is wrong with the camera.
TEST(CliValues, RefusalsStateTheRange) {
  // The refusal need only be part of the message. 99999999999 does not fit an int but must still
  // be called out of range, not malformed. The two flags of cliRealRange leave out the lower and
  // the upper end: with true, false the range 0 to 1 refuses 0 and takes 1.
  struct Case {
    CLI::Validator check;
    std::string value, refusal; // "" when accepted
  } cases[] = {
      {cliIntRange(1, 3600, "views"), "12", ""},
      {cliIntRange(1, 3600, "views"), "0", "0 is out of range: it must be 1 to 3600 views"},
      {cliIntRange(1, 3600, "views"), "99999999999", "out of range: it must be 1 to 3600 views"},
      {cliIntRange(1, 3600, "views"), "2.5", "2.5 is not a whole number"},
      {cliRealRange(0, 180, true, true, "degrees"), "30", ""},
      {cliRealRange(0, 180, true, true, "degrees"), "180",
       "180 is out of range: it must be above 0 and below 180 degrees"},
      {cliRealRange(0, 1, true, false), "1", ""},
      {cliRealRange(0, 1, true, false), "0", "it must be above 0 and at most 1"},
      {cliRealRange(0, 1, false, false), "1.5", "it must be 0 to 1"},
      {cliRealRange(0, 1, false, false), "x", "x is not a number"},
      {cliSizeValidator(16384), "16384x2", ""},
      {cliSizeValidator(16384), "0x0", "0x0 is out of range: each side must be 1 to 16384 pixels"},
      {cliSizeValidator(16384), "20000x5", "each side must be 1 to 16384 pixels"},
      {cliSizeValidator(16384), "3by4", "3by4 is not of the form WxH"},
  };
  for (Case &c : cases) {
    // A CLI11 validator may rewrite the string it is given, so it gets a copy and c.value stays as
    // written for the failure messages.
    std::string value = c.value;
    const std::string refusal = c.check(value);
    if (c.refusal.empty()) {
      EXPECT_EQ(refusal, "") << c.value;
    } else {
      EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.value << ": " << refusal;
    }
  }

  // The y axis is up: above and below differ from the centre in y alone, while front looks along z
  // and is accepted.
  const double centre[3] = {0, 0, 0}, front[3] = {0, 0, 2.1}, above[3] = {0, 5, 0},
               below[3] = {0, -1, 0};
  EXPECT_EQ(cliCameraProblem(front, centre), "");
  EXPECT_EQ(cliCameraProblem(centre, centre),
            "the eye is on the point it looks at (--eye 0,0,0, --center 0,0,0); put them apart");
  EXPECT_NE(cliCameraProblem(above, centre).find("straight above the point it looks at"),
            std::string::npos);
  EXPECT_NE(cliCameraProblem(below, centre).find("straight below"), std::string::npos);
}

TEST(CliError, OneLinePrefixedOnce) {
  testing::internal::CaptureStderr();
  // The line break inside the text becomes "; " and the trailing ones are dropped, so the message
  // takes up one line.
  cliError("%s: %s", "field.lif", "first line\nsecond line\n\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: field.lif: first line; second line\n");
}

// The tile that fits: each side the largest power of two up to the one asked for that
// divides that side of every slab.
TEST(TileFit, TheLargestTileThatDividesEverySlab) {
  using Slabs = std::vector<std::array<int, 4>>;
  struct Case {
    std::array<int, 4> tile;
    Slabs slabs;
    std::array<int, 4> fits;
    const char *problem; // "" when the tile fits already
  };
  // In the third case 8 divides 16 and 20 only once halved to 4, and 270 only once halved twice
  // more to 2, while 144 = 8 x 18 keeps its 8. Slab 0 takes 8 on every side, so the message names
  // slab 1. In the last case 4 divides neither 6 nor 10, and the first slab that fails is named.
  const Case cases[] = {
      {{2, 2, 2, 2}, {{16, 16, 256, 256}}, {2, 2, 2, 2}, ""},
      {{2, 2, 2, 2},
       {{17, 17, 256, 256}},
       {1, 1, 2, 2},
       "--tile 2x2x2x2 does not divide the 17 x 17 x 256 x 256 samples of a slab (along u and "
       "v); --tile 1x1x2x2 fits"},
      {{8, 8, 8, 8},
       {{16, 16, 256, 272}, {16, 20, 144, 270}},
       {8, 4, 8, 2},
       "--tile 8x8x8x8 does not divide the 16 x 20 x 144 x 270 samples of slab 1 (along v and "
       "t); --tile 8x4x8x2 fits"},
      {{4, 1, 1, 1}, {{6, 1, 1, 1}, {10, 1, 1, 1}}, {2, 1, 1, 1}, "samples of slab 0 (along u)"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(tileThatFits(c.tile.data(), c.slabs), c.fits);
    const std::string problem = tileFitProblem(c.tile.data(), c.slabs);
    if (*c.problem == 0)
      EXPECT_EQ(problem, "");
    else
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
  // This check looks at the form alone, four powers of two, and needs no slabs. A side of 1 counts
  // as a power of two; 0 does not.
  int tile[4];
  EXPECT_EQ(tileFormProblem("4x2x1x8", tile), "");
  EXPECT_EQ(tile[3], 8);
  for (const char *bad : {"3x2x2x2", "2x2x2", "2x2x2x0", "axbxcxd"})
    EXPECT_NE(tileFormProblem(bad, tile), "") << bad;
}

} // namespace
