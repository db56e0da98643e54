// lumarel-render, run as a subprocess on light fields written by the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/image_read.h"
#include "lf/draw.h"
#include "lf/focus.h"
#include "lf/load.h"
#include "tests/support/lf_test.h"
#include "tests/support/run_process.h"
#include "tests/support/two_planes.h"
#include "tools/common/headless_view.h"

#include <zlib.h>
#include <zstd.h>

namespace fs = std::filesystem;

namespace {

// The square +-half at depth z, plane coordinates 0..1 across it.
void setSquare(LFVertex *quad, double half, double z) {
  // Both tables run round the square in the same order, so corner k of one belongs to corner k of
  // the other: (-half, -half) carries (0, 0) and (half, half) carries (1, 1). Reordering one table
  // alone would mirror or twist the plane.
  const double xy[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  const double st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int k = 0; k < 4; k++) {
    // Starts from a fresh vertex so that members not assigned below keep nothing from the field
    // the quad came from.
    quad[k] = LFVertex{};
    quad[k].x = xy[k][0], quad[k].y = xy[k][1], quad[k].z = z, quad[k].w = 1;
    quad[k].coord[0] = st[k][0], quad[k].coord[1] = st[k][1];
  }
}

// What one run of the tool left behind. The status is the exit code, or -1 when the command did
// not end by exiting.
struct ToolRun {
  int status;
  std::string out, err;
};

// Reads in binary so that image bytes arrive unchanged. A file that cannot be opened gives an
// empty string, not an error.
std::string slurp(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Each test gets its own directory with a small light field in it, runs the tool on that file, and
// compares the result with what the library draws in this process from the same file. The library
// side works on the global ops->cur_field, so making or loading a field replaces the one before.
class RenderTool : public testing::Test {
protected:
  fs::path dir;
  // The file expectedFrame loads. A test that renders another scene has to point this at it, or
  // the two sides would draw different fields.
  fs::path lif;

  void SetUp() override {
    // The process id and the test's name together keep tests that run at the same time in separate
    // processes out of each other's files.
    dir =
        fs::temp_directory_path() / ("lumarel-render-test-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    lif = dir / "field.lif";
    // A pattern slab with the example geometry, written by the library.
    lftest::makeField(1, 4, 3, 8, 6, 3);
    // Has to follow makeField, which sets up the slab whose planes are moved here. The UV square
    // (z = 1, side 2) lies between the default eye at z = 2.1 and the smaller ST square (z = 0,
    // side 1).
    setSquare(ops->cur_field->slab[0]->uv_quad, 1, 1);
    setSquare(ops->cur_field->slab[0]->st_quad, 0.5, 0);
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs without its
    // field.
    ASSERT_EQ(lftest::writeCurrentField(lif.string()), 0);
  }
  void TearDown() override { fs::remove_all(dir); }

  // A field of one colour, written beside the others.
  std::string lif_flat() {
    // Replaces the current field of this process but leaves lif alone, so a later expectedFrame
    // still loads the other file.
    lftest::makeField(1, 4, 4, 8, 8, 3);
    LFSlab *slab = ops->cur_field->slab[0];
    setSquare(slab->uv_quad, 1, 1);
    setSquare(slab->st_quad, 0.5, 0);
    // The count is the product of the sizes given to makeField: 4 * 4 * 8 * 8 * 3 = 3072 bytes.
    // Change both together, or the fill leaves some of the pattern or runs past the samples.
    std::fill(slab->samples, slab->samples + 4 * 4 * 8 * 8 * 3, uint8_t(99));
    const fs::path path = dir / "flat.lif";
    EXPECT_EQ(lftest::writeCurrentField(path.string()), 0);
    return path.string();
  }

  // The command goes through the shell, which splits args at spaces and does the redirections, so
  // paths in args must hold no spaces or shell characters. Each run overwrites the two capture
  // files; the texts are copied into the result first, so earlier results stay valid.
  ToolRun run(const std::string &args) {
    const fs::path out = dir / "stdout", err = dir / "stderr";
    const std::string cmd = std::string(LUMAREL_BIN_DIR) + "/lumarel-render " + args + " >" +
                            out.string() + " 2>" + err.string();
    const int rc = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code, so the code has to be unpacked. A
    // program the shell cannot find shows up as the shell's own exit code 127, not as -1.
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(out), slurp(err)};
  }

  // The frame the library draws for `view` from the written file, in this process.
  std::vector<uint8_t> expectedFrame(const HeadlessView &view) {
    // Loads the file afresh, so fields made since then do not matter, and leaves it as the current
    // field, which the autofocus test relies on. The checks are EXPECT because ASSERT needs a
    // function that returns void.
    lfInit();
    EXPECT_EQ(lfLoadFile(lif.c_str()), 0);
    std::vector<uint8_t> frame;
    EXPECT_EQ(headlessRender(view, &frame), 0);
    return frame;
  }
};

TEST_F(RenderTool, WritesTheViewersFrameAsPngAndRaw) {
  const fs::path png = dir / "view.png", raw = dir / "view.raw";
  ToolRun r = run(lif.string() + " -o " + png.string() + " --raw " + raw.string() +
                  " --size 40x30 --filter none --eye 0.3,-0.2,2.2 --center 0.05,0,0 --fov 33");
  ASSERT_EQ(r.status, 0) << r.err;
  // These values repeat the command line above by hand; a change to one needs the same change to
  // the other.
  HeadlessView view;
  view.eye[0] = 0.3, view.eye[1] = -0.2, view.eye[2] = 2.2;
  view.center[0] = 0.05;
  view.fov = 33;
  view.width = 40, view.height = 30;
  view.filter = LF_INTERP_NONE;
  const std::vector<uint8_t> frame = expectedFrame(view);
  const std::string bytes = slurp(raw);
  // Must be fatal and come first: std::equal below reads as many bytes from the file's contents as
  // the frame has.
  ASSERT_EQ(bytes.size(), frame.size());
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), bytes.begin()));

  Image image;
  std::string error;
  ASSERT_TRUE(imageRead(png.string(), &image, &error)) << error;
  ASSERT_EQ(image.width, 40);
  ASSERT_EQ(image.height, 30);
  EXPECT_EQ(image.rgb, frameToRGB(frame, 40, 30));
  // Top row first: PNG row 0 is frame row 29.
  const uint8_t *top = &frame[size_t(29) * 40 * 4];
  // A frame pixel has 4 bytes with red at index 1, an image pixel has 3 with red at index 0. For x
  // = 2 that compares image byte 6 with byte 9 of frame row 29.
  for (int x = 0; x < 40; x++)
    ASSERT_EQ(image.rgb[3 * x], top[4 * x + 1]) << x;
  // Two black images would also be equal, so this asks for real content. It counts colour bytes,
  // not pixels: more than 300 of 40 * 30 * 3 = 3600.
  int lit = 0;
  for (uint8_t b : image.rgb)
    lit += b != 0;
  EXPECT_GT(lit, 300);
}

TEST_F(RenderTool, DefaultsAndStandardOutput) {
  // With no -o the image's name comes from the input's, field.lif to field.png, in the input's
  // directory.
  ToolRun r = run(lif.string());
  ASSERT_EQ(r.status, 0) << r.err;
  Image image;
  std::string error;
  ASSERT_TRUE(imageRead((dir / "field.png").string(), &image, &error)) << error;
  EXPECT_EQ(image.width, 384);
  EXPECT_EQ(image.height, 384);
  HeadlessView view; // eye 0,0,2.1, uvst, 384 x 384
  EXPECT_EQ(image.rgb, frameToRGB(expectedFrame(view), 384, 384));

  ToolRun s = run(lif.string() + " -o - --size 8x8");
  ASSERT_EQ(s.status, 0) << s.err;
  // The first four bytes of the PNG signature show that the image itself went to standard output.
  // The hex escape ends before P, which is not a hex digit.
  EXPECT_EQ(s.out.substr(0, 4), "\x89PNG");
}

TEST_F(RenderTool, CompressedInputRendersLikeThePlainFile) {
  const std::string bytes = slurp(lif);
  const fs::path gz = dir / "field.lif.gz";
  gzFile f = gzopen(gz.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // gzwrite returns the number of uncompressed bytes it took, or 0 on an error, so comparing with
  // the full size catches both a failure and a short write.
  ASSERT_EQ(gzwrite(f, bytes.data(), unsigned(bytes.size())), int(bytes.size()));
  // Closing flushes the remaining data and writes the gzip trailer; the tool must not read the
  // file before that.
  gzclose(f);
  // The plain run needs a name of its own, because field.lif and field.lif.gz share the default
  // field.png and the comparison would otherwise read one file twice.
  ToolRun plain = run(lif.string() + " --size 32x32 -o " + (dir / "a.png").string());
  ToolRun zipped = run(gz.string() + " --size 32x32");
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(zipped.status, 0) << zipped.err;
  EXPECT_EQ(slurp(dir / "a.png"), slurp(dir / "field.png")); // default name drops .lif.gz

  const fs::path zst = dir / "other.lif.zst";
  // The buffer starts at the worst-case size for this input, then shrinks to the size
  // ZSTD_compress returns, so no padding follows the compressed data in the file.
  std::string packed(ZSTD_compressBound(bytes.size()), '\0');
  packed.resize(ZSTD_compress(packed.data(), packed.size(), bytes.data(), bytes.size(), 3));
  // The unnamed stream is destroyed at the end of this statement, which closes the file before the
  // tool opens it.
  std::ofstream(zst, std::ios::binary) << packed;
  ToolRun z = run(zst.string() + " --size 32x32");
  ASSERT_EQ(z.status, 0) << z.err;
  EXPECT_EQ(slurp(dir / "a.png"), slurp(dir / "other.png")); // and .lif.zst
}

TEST_F(RenderTool, OrbitWritesNumberedViews) {
  const fs::path png = dir / "orbit.png";
  ToolRun r = run(lif.string() + " -o " + png.string() + " --orbit 3 --size 24x24");
  ASSERT_EQ(r.status, 0) << r.err;
  Image views[3];
  std::string error;
  for (int i = 0; i < 3; i++)
    ASSERT_TRUE(
        imageRead((dir / ("orbit-00" + std::to_string(i) + ".png")).string(), &views[i], &error))
        << error;
  // With an orbit the -o name serves as a pattern for the numbered names; no file is written under
  // the name itself.
  EXPECT_FALSE(fs::exists(png));
  HeadlessView view;
  view.width = view.height = 24;
  // View 0 is the unturned starting view, so it must match a plain render with the default eye.
  EXPECT_EQ(views[0].rgb, frameToRGB(expectedFrame(view), 24, 24));
  EXPECT_NE(views[0].rgb, views[1].rgb);
  double eye[3];
  lfOrbitEye(view.eye, view.center, 1, 4, eye); // a quarter turn from (0, 0, 2.1)
  // The eye goes from +z to -x at an unchanged distance of 2.1, which fixes the direction of the
  // orbit as well as its radius.
  EXPECT_NEAR(eye[0], -2.1, 1e-6);
  EXPECT_NEAR(eye[2], 0, 1e-6);
  // The number has three digits and goes before the extension of the last path component. The dot
  // in the directory b.c must not count as an extension, which the second path, with no extension
  // of its own, tests.
  EXPECT_EQ(numberedPath("a/b.c/view.png", 7), "a/b.c/view-007.png");
  EXPECT_EQ(numberedPath("a/b.c/view", 12), "a/b.c/view-012");
}

// Focus, aperture and autofocus give the library's frames; a sweep is numbered views.
TEST_F(RenderTool, FocusApertureAutofocusAndSweep) {
  const fs::path scene = dir / "scene.lif";
  // ST samples fine enough for the planes' textures (at 32 the back one aliases).
  ASSERT_EQ(lftest::makeTwoPlaneField(8, 8, 64, 64), 0);
  ASSERT_EQ(lftest::writeCurrentField(scene.string()), 0);
  lif = scene; // expectedFrame loads this field
  HeadlessView view;
  view.width = view.height = 64;

  const fs::path raw = dir / "focus.raw";
  ToolRun r = run(scene.string() +
                  " --size 64x64 --focus 1.8 --aperture 2.5 --aperture-shape "
                  "gauss -o " +
                  (dir / "focus.png").string() + " --raw " + raw.string());
  ASSERT_EQ(r.status, 0) << r.err;
  HeadlessView focused = view;
  focused.focus = 1.8;
  focused.aperture = 2.5;
  focused.aperture_shape = LF_APERTURE_GAUSS;
  std::vector<uint8_t> frame = expectedFrame(focused);
  EXPECT_EQ(slurp(raw), std::string(frame.begin(), frame.end()));
  // Shows that the options change the picture; without this, a tool and library that both ignored
  // them would still agree.
  EXPECT_NE(frame, expectedFrame(view));

  // Autofocus on the back plane, at a pixel of the right half: the distance on standard
  // output, the image drawn with it.
  r = run(scene.string() + " --size 64x64 --autofocus 48,32 --aperture 3 -o " +
          (dir / "af.png").string() + " --raw " + raw.string());
  ASSERT_EQ(r.status, 0) << r.err;
  HeadlessView af = view;
  af.aperture = 3;
  double distance = 0;
  expectedFrame(view); // loads the field
  // Works on the field that is current in this process, hence the call before it. af has the same
  // aperture as the tool's run, so both searches start from the same view.
  ASSERT_EQ(lfAutofocus(&af, 48, 32, &distance), 0);
  char line[64];
  // The text is compared at six significant digits, while the frame further down is drawn with the
  // full double.
  std::snprintf(line, sizeof line, "focus %.6g\n", distance);
  EXPECT_EQ(r.out, line);
  // A check independent of the library's search: the eye's z less the back plane's z is the true
  // distance, and the search must land within 0.05 of it.
  EXPECT_NEAR(distance, lftest::TWO_PLANES_EYE_Z - lftest::TWO_PLANES_BACK_Z, 0.05);
  af.focus = distance;
  frame = expectedFrame(af);
  EXPECT_EQ(slurp(raw), std::string(frame.begin(), frame.end()));

  // Three views from 1.5 to 3, evenly in 1 / distance: 1.5, 2, 3.
  r = run(scene.string() + " --size 64x64 --aperture 2 --focus-sweep 3 1.5 3 -o " +
          (dir / "sweep.png").string() + " --raw " + (dir / "sweep.raw").string());
  ASSERT_EQ(r.status, 0) << r.err;
  // In 1 / distance the ends are 0.6667 and 0.3333; their midpoint 0.5 gives a distance of 2,
  // where even steps in distance would give 2.25.
  const double distances[] = {1.5, 2, 3};
  for (int i = 0; i < 3; i++) {
    HeadlessView v = view;
    v.aperture = 2;
    v.focus = distances[i];
    frame = expectedFrame(v);
    EXPECT_EQ(slurp(dir / ("sweep-00" + std::to_string(i) + ".raw")),
              std::string(frame.begin(), frame.end()))
        << "view " << i;
    EXPECT_TRUE(fs::exists(dir / ("sweep-00" + std::to_string(i) + ".png")));
  }
  EXPECT_FALSE(fs::exists(dir / "sweep-003.png"));

  // A pixel with no slab, and a field with no detail, are failures to focus.
  r = run(scene.string() + " --size 64x64 --center 5,0,0 --autofocus 24,24 -o " +
          (dir / "x.png").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no slab of the light field is seen at that pixel"), std::string::npos)
      << r.err;
  // All samples have the value 99, so the picture looks the same at any focus distance and the
  // search has nothing to choose by.
  r = run(lif_flat() + " --size 48x48 --autofocus 24,24 -o " + (dir / "x.png").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no detail there to focus on"), std::string::npos) << r.err;
}

// LUMAREL_SIMD: every level this CPU runs draws the same frame without a word; a name that
// is not a level, or a level beyond the CPU, is refused with one line on standard error
// that names the levels there are, and the frame is drawn at the best of them.
TEST_F(RenderTool, RefusedSimdLevelIsOneLineNamingTheCPUsLevels) {
  const fs::path raw = dir / "view.raw";
  const std::vector<std::string> args = {lif.string(), "-o",         (dir / "view.png").string(),
                                         "--raw",      raw.string(), "--size",
                                         "48x40",      "--filter",   "uvst"};
  // Runs the tool with LUMAREL_SIMD set to the given name, or with no value for it when the
  // setting is empty, and returns standard error with the raw frame. The raw file is shared by the
  // runs, so it is read before the next one overwrites it.
  auto render = [&](const std::string &setting) {
    const lftest::ProcessResult r =
        setting.empty() ? lftest::runProcess(std::string(LUMAREL_BIN_DIR) + "/lumarel-render", args,
                                             dir.string(), {"LUMAREL_SIMD"})
                        : lftest::runProcess(std::string(LUMAREL_BIN_DIR) + "/lumarel-render", args,
                                             dir.string(), {}, {"LUMAREL_SIMD=" + setting});
    EXPECT_EQ(r.status, 0) << setting << ": " << r.err;
    return std::make_pair(r.err, slurp(raw));
  };
  // The frame at the tool's own choice of level is the yardstick for the runs below. It must not
  // be empty, or missing files would compare as equal.
  const std::string frame = render("").second;
  ASSERT_FALSE(frame.empty());
  std::string levels;
  int best = LF_SIMD_SCALAR;
  // Relies on the levels being consecutive integers in rising order. That makes the joined list
  // match the order in the tool's message and leaves best at the highest level this CPU supports.
  for (int level = LF_SIMD_SCALAR; level <= LF_SIMD_AVX512; level++)
    if (lfSimdSupported(level)) {
      levels += (levels.empty() ? "" : ", ") + std::string(lfSimdName(level));
      best = level;
      const auto [err, bytes] = render(lfSimdName(level));
      EXPECT_EQ(err, "") << lfSimdName(level);
      EXPECT_TRUE(bytes == frame) << lfSimdName(level);
    }
  // The second text is the reason expected in the message. Upper-case AVX2 is refused as an
  // unknown name even on a CPU that has it, so names are matched by case.
  std::vector<std::pair<std::string, std::string>> refused = {{"foo", "not a level; "},
                                                              {"AVX2", "not a level; "}};
  // The level after best is known but not supported here, so it is refused without the "not a
  // level" reason. A CPU that runs the highest level has no such case, and best + 1 would then
  // name no level.
  if (best < LF_SIMD_AVX512)
    refused.push_back({lfSimdName(best + 1), ""});
  for (const auto &[setting, why] : refused) {
    const auto [err, bytes] = render(setting);
    // The whole text is compared, so a second line or a stray warning would fail the test as well.
    EXPECT_EQ(err, "LUMAREL_SIMD=" + setting + " refused: " + why + "this CPU runs " + levels +
                       "; using " + lfSimdName(best) + "\n");
    EXPECT_TRUE(bytes == frame) << setting;
  }
}

// Status 2 goes with arguments the tool refuses, status 1 with files it cannot read or write.
TEST_F(RenderTool, ErrorsGoToStandardErrorWithStatus) {
  struct Case {
    const char *name;
    std::string args;
    int status;
    // A part of the message that must appear. Numbers in it are in the tool's short form, not as
    // typed: 1e-5 comes back as 1e-05 and 2e6 as 2e+06.
    const char *in_stderr;
  } cases[] = {
      {"missing_file", (dir / "none.lif").string(), 1, "none.lif"},
      {"bad_size", lif.string() + " --size 0x5", 2, "--size"},
      {"bad_filter", lif.string() + " --filter cubic", 2, "--filter"},
      {"bad_eye", lif.string() + " --eye 1,2", 2, "--eye"},
      {"orbit_to_stdout", lif.string() + " --orbit 2 -o -", 2, "--orbit"},
      {"eye_on_center", lif.string() + " --eye 0,0,0 -o " + (dir / "x.png").string(), 2,
       "the eye is on the point it looks at (--eye 0,0,0, --center 0,0,0)"},
      {"eye_above_center", lif.string() + " --eye 0,5,0 -o " + (dir / "x.png").string(), 2,
       "the eye is straight above the point it looks at"},
      {"unwritable", lif.string() + " -o " + (dir / "no/such/dir.png").string(), 1, "dir.png"},
      {"focus_too_near", lif.string() + " --focus 1e-5", 2,
       "--focus: 1e-05 is not 0 (each slab's ST plane) or a distance from 0.001 to 1e+06"},
      {"focus_negative", lif.string() + " --focus -2", 2, "from 0.001 to 1e+06"},
      {"aperture_too_wide", lif.string() + " --aperture 17", 2,
       "--aperture: 17 is not a radius from 0 to 16 UV sample steps"},
      {"aperture_shape", lif.string() + " --aperture-shape box", 2, "--aperture-shape"},
      {"autofocus_outside", lif.string() + " --size 40x30 --autofocus 40,3", 2,
       "--autofocus: 40,3 is not a pixel X,Y of the 40x30 frame (X 0 to 39, Y 0 to 29)"},
      {"autofocus_text", lif.string() + " --autofocus here", 2, "is not a pixel X,Y"},
      {"autofocus_and_focus", lif.string() + " --autofocus 1,1 --focus 2", 2, "not both"},
      {"sweep_count", lif.string() + " --focus-sweep 0 1 2 -o x.png", 2,
       "--focus-sweep: N 0 is not a whole number from 1 to 1000"},
      {"sweep_fraction", lif.string() + " --focus-sweep 2.5 1 2 -o x.png", 2, "whole number"},
      {"sweep_from", lif.string() + " --focus-sweep 3 0 2 -o x.png", 2,
       "--focus-sweep: FROM 0 is not a distance from 0.001 to 1e+06"},
      {"sweep_to", lif.string() + " --focus-sweep 3 1 2e6 -o x.png", 2, "TO 2e+06"},
      {"sweep_values", lif.string() + " --focus-sweep 3 1", 2, "--focus-sweep"},
      {"sweep_and_orbit", lif.string() + " --focus-sweep 3 1 2 --orbit 2 -o x.png", 2,
       "not with --focus, --autofocus or --orbit"},
      {"sweep_to_stdout", lif.string() + " --focus-sweep 3 1 2 -o -", 2, "numbered files"},
  };
  // The checks are not fatal, so one run of the test reports all failing cases by name.
  for (const Case &c : cases) {
    ToolRun r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << c.name << ": " << r.err;
    // One line, no dump of the camera's values on standard output.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.name;
  }
  // Needs no light field, and unlike the errors above it answers on standard output.
  ToolRun v = run("--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_NE(v.out.find("lumarel-render"), std::string::npos);
}

// The field's one slab faces +z: of four views round the centre, the one from behind
// (and the two edge-on) see nothing, and each such view is named on standard error.
TEST_F(RenderTool, ViewsThatShowNothingAreReported) {
  const fs::path png = dir / "orbit.png";
  ToolRun r = run(lif.string() + " -o " + png.string() + " --orbit 4 --size 16x16");
  // A view that shows nothing is a warning, not a failure: the status stays 0 and the black image
  // is still written, as checked below.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("view 0 of 4"), std::string::npos) << r.err;
  const std::string behind = "Warning: view 2 of 4 (" + (dir / "orbit-002.png").string() +
                             ") shows nothing: the eye is outside every slab's field of view\n";
  // Searched for, not compared whole, because the edge-on views 1 and 3 put their own warnings in
  // the same text.
  EXPECT_NE(r.err.find(behind), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir / "orbit-002.png"));

  r = run(lif.string() + " -o " + (dir / "front.png").string() + " --size 16x16");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The eye at z = -2 looks at the slab from behind. A single view has no number or file name in
  // its warning, and here nothing else may be printed.
  r = run(lif.string() + " -o " + (dir / "back.png").string() + " --size 16x16 --eye 0,0,-2");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Warning: the view shows nothing: the eye is outside every slab's field of "
                   "view\n");
}

// --reference: the PSNR of the view against an image; the same view gives "inf dB".
TEST_F(RenderTool, ComparesTheViewWithAReferenceImage) {
  const fs::path a = dir / "a.png", b = dir / "b.png";
  ASSERT_EQ(run(lif.string() + " -o " + a.string() + " --size 20x20").status, 0);
  ToolRun same =
      run(lif.string() + " -o " + b.string() + " --size 20x20 --reference " + a.string());
  ASSERT_EQ(same.status, 0) << same.err;
  // Equal images have zero mean squared error, for which PSNR is infinite. The path is printed as
  // it was given.
  EXPECT_EQ(same.out, "PSNR against " + a.string() + ": inf dB, largest error 0\n");
  // Another eye and filter make the images differ; the test asks for a finite value without fixing
  // its size.
  ToolRun other = run(lif.string() + " -o " + b.string() + " --size 20x20 --filter none " +
                      "--eye 0.2,0,2 --reference " + a.string());
  ASSERT_EQ(other.status, 0) << other.err;
  EXPECT_EQ(other.out.find("inf dB"), std::string::npos) << other.out;
  ToolRun size =
      run(lif.string() + " -o " + b.string() + " --size 10x20 --reference " + a.string());
  // The sizes are compared with the image's contents in hand, so a mismatch ends with status 1,
  // not the 2 of a refused argument.
  EXPECT_EQ(size.status, 1);
  EXPECT_NE(size.err.find("a.png: the image is 20x20, the view 10x20"), std::string::npos)
      << size.err;
}

} // namespace

// Without --size a grid view takes the slab's own ST resolution, so camera 2,1 must come back
// sample for sample. The fixture is in the unnamed namespace closed above, but it stays visible to
// the rest of this source file.
TEST_F(RenderTool, GridViewIsTheCamerasPhotographInItsPixelGrid) {
  const fs::path png = dir / "grid.png";
  ToolRun r = run(lif.string() + " --grid-view 2,1 --filter uv -o " + png.string());
  ASSERT_EQ(r.status, 0) << r.err;
  Image image;
  std::string error;
  ASSERT_TRUE(imageRead(png.string(), &image, &error)) << error;
  ASSERT_EQ(image.width, 8) << "the slab's ST samples, ns x nt";
  ASSERT_EQ(image.height, 6);
  // Image row y is compared with ST row y, with no flip. Pixel x = 2, y = 1 starts at byte (1 * 8
  // + 2) * 3 = 30.
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 8; x++)
      for (int k = 0; k < 3; k++)
        ASSERT_EQ(image.rgb[(size_t(y) * 8 + x) * 3 + k], lftest::patternByte(0, 2, 1, x, y, k))
            << x << ", " << y;

  // With a focus by disparity the view is the library's frame of the same view.
  r = run(lif.string() + " --grid-view 1.5,1 --focus-disparity 0.5 --aperture 1 --size 16x12 -o " +
          png.string());
  ASSERT_EQ(r.status, 0) << r.err;
  HeadlessView view;
  view.camera = LF_CAMERA_GRID;
  // U 1.5 lies halfway between cameras 1 and 2, so this view is no stored photograph and is
  // checked against the library's frame instead of the pattern.
  view.grid_u = 1.5, view.grid_v = 1;
  view.focus_by_disparity = true;
  view.focus_disparity = 0.5;
  view.aperture = 1;
  view.width = 16, view.height = 12;
  ASSERT_TRUE(imageRead(png.string(), &image, &error)) << error;
  EXPECT_EQ(image.rgb, frameToRGB(expectedFrame(view), 16, 12));
}

// The grid has 4 x 3 cameras counted from 0, so U ends at 3 and 4,1 is just outside. The other
// cases are a malformed position and options that would set the same camera or focus twice.
TEST_F(RenderTool, GridViewAndFocusDisparityRefusals) {
  struct Case {
    const char *args, *message;
  };
  const Case cases[] = {
      {" --grid-view 4,1", "lies outside the grid of 4 x 3 cameras"},
      {" --grid-view 1", "is not a camera position U,V"},
      {" --grid-view 1,1 --eye 0,0,3", "not with --eye"},
      {" --grid-view 1,1 --orbit 3", "not with --eye"},
      {" --focus-disparity 1 --focus 2", "give it or --focus, not both"},
      {" --focus-disparity 1 --autofocus 3,3", "give it or --focus-disparity, not both"},
  };
  for (const Case &c : cases) {
    // Each args text begins with a space because it is joined directly to the field's path.
    const ToolRun r = run(lif.string() + c.args + " -o " + (dir / "x.png").string());
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
  }
}
