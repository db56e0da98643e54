// The command line of the real viewer binary: messages, statuses and the input checks,
// all before any display is needed (the runs have no display, so a start that gets
// through the load ends with the no-display report and status 1).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/command_line.h"
#include "app/data_set.h"
#include "app/startup.h"
#include "app/viewer_state.h"
#include "tests/app/lif_fixture.h"
#include "tests/support/run_process.h"

namespace {

using namespace viewertest;
using namespace lftest;

// Checks the start of the viewer at two levels. The CommandLine tests run the built program in a
// scratch folder of good and damaged inputs and compare exit status, standard error and the start
// of standard output. The WindowSize and ParseArguments tests call the functions directly and read
// the results from the global viewer state. That state and the environment outlive a case, so
// those tests reset them before each case and again at the end.
const std::string kViewer = std::string(LUMAREL_BIN_DIR) + "/lumarel";
// QT_QPA_PLATFORM is in the list because a setting such as "offscreen" would let Qt start without
// a display. LF_WIN_SIZE is there so that the caller's environment cannot change the window size.
const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                             "LF_WIN_SIZE"};

// Compared byte for byte, so the space that ends the first line and the blank line at the end both
// count.
const char kUsage[] = "Usage: lumarel [-v] [-size <x> <y>] [-zoom <z>] [-lerp <mode>] \n"
                      "               [-refine on/off] <lightfield>\n\n"
                      "     -v              Verbose on\n\n"
                      "     -size <x> <y>   Size (in pixels) of display window\n\n"
                      "     -zoom <z>       Zoom factor for display window\n"
                      "                     (The actual window size will be x*z, y*z)\n\n"
                      "     -lerp uvst      Start with full uvst interpolation filter\n"
                      "     -lerp uv        Start with only uv interpolation\n"
                      "     -lerp st        Start with only st interpolation\n"
                      "     -lerp none      Start with point sampling\n\n"
                      "     -refine on      Auto-refine image when viewer isn't moving\n"
                      "     -refine off     Never auto-refine image\n\n"
                      "     <lightfield>    This can be the name of either a .lif\n"
                      "                     file or a .lid file.  If it is a .lid\n"
                      "                     file, it will tell lumarel where to\n"
                      "                     find the raw .rgb images.\n\n";
const char kNoDisplayReport[] = "Error: Cannot open the viewer's window: no display can be "
                                "reached (neither DISPLAY nor WAYLAND_DISPLAY is set)\n\n";

// The input files are made once for the whole suite and shared, so a test must leave them as it
// found them.
class CommandLine : public testing::Test {
protected:
  static std::string dir;

  // Each file aims at one way of recognising the input: by its first bytes, by its extension, or
  // not at all.
  static void SetUpTestSuite() {
    dir = scratchDir("cmdline");
    WorkingDirectory cwd(dir);
    ASSERT_EQ(writePatternLif("good.lif", 0x1, 2, 2, 4, 4), 0);
    ASSERT_EQ(writePatternLif("ro.lif", 0x1, 2, 2, 4, 4), 0);
    // Loading must work without write permission on the file.
    chmod("ro.lif", 0444);
    std::ifstream in("good.lif", std::ios::binary);
    const std::string lif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A gzip copy of good.lif under a neutral extension: it loads only if compression is
    // recognised from the content.
    gzFile gz = gzopen("field.dat", "wb");
    gzwrite(gz, lif.data(), unsigned(lif.size()));
    gzclose(gz);
    // The signature is right but the version is not, which has a message of its own, unlike a file
    // with no signature.
    std::ofstream("v2.lif") << "LIF2.0\nrest\n";
    std::ofstream("weird.dat") << "LIF1.0xx but no header\n";
    // Opening the stream is enough to create a file of zero bytes.
    std::ofstream("empty.lif");
    std::ofstream("junk.gz") << "not gzip";
    // A leading "#" is enough to have the file refused as a .lid description, whatever its
    // extension.
    std::ofstream("hash.txt") << "# a description\n";
    std::ofstream("x.lid") << "junk\n";
    std::ofstream("data.bin") << "hello";
    // The extension is upper case and follows another dot; the expected message shows that the
    // file is still taken for a .lif.
    std::ofstream("my.file.LIF") << "nope";
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir); }
};
std::string CommandLine::dir;

TEST_F(CommandLine, MessagesAndStatuses) {
  const std::string usage = kUsage;
  // Bad sizes and zooms only warn and keep the defaults, while bad modes and unknown options stop
  // with the usage text. In "-size 100 good.lif" the file name is consumed as the height, so the
  // default app.lif is tried and fails with 255. In the row of repeated "-v", good.lif and eight
  // "-v" fill the nine tokens, so the "-bogus" options after them go unnoticed.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;        // exact standard error
    std::string out_prefix; // start of standard output
  } cases[] = {
      {{}, 255, "Error: Cannot open file app.lif\n\n", ""},
      {{"missing.lif"}, 255, "Error: Cannot open file missing.lif\n\n", ""},
      {{"good.lif"}, 1, kNoDisplayReport, "Reading light field file good.lif\n"},
      {{"ro.lif"}, 1, kNoDisplayReport, "Reading light field file ro.lif\n"},
      {{"field.dat"}, 1, kNoDisplayReport, "Reading light field file field.dat\n"},
      {{"-v", "-size", "100", "80", "-lerp", "st", "-refine", "zoom", "good.lif"},
       1,
       kNoDisplayReport,
       "Reading light field file good.lif\n"},
      // Only nine tokens are read: "-refine" loses its value.
      {{"-v", "-size", "100", "80", "-zoom", "3", "-lerp", "st", "-refine", "zoom", "good.lif"},
       255,
       usage,
       ""},
      {{"-size", "1", "500", "good.lif"},
       1,
       std::string("Error: Invalid window size... using defaults\n\n") + kNoDisplayReport,
       ""},
      {{"-size", "12abc", "2000", "good.lif"},
       1,
       std::string("Error: Invalid window size... using defaults\n\n") + kNoDisplayReport,
       ""},
      {{"-zoom", "0", "good.lif"},
       1,
       std::string("Error: Invalid zoom scale... using default\n\n") + kNoDisplayReport,
       ""},
      {{"-zoom", "101", "good.lif"},
       1,
       std::string("Error: Invalid zoom scale... using default\n\n") + kNoDisplayReport,
       ""},
      {{"good.lif", "-zoom"}, 255, usage, ""},
      {{"-size", "100"}, 255, usage, ""},
      {{"-size", "100", "good.lif"},
       255,
       "Error: Invalid window size... using defaults\n\nError: Cannot open file app.lif\n\n",
       ""},
      {{"-lerp", "UV", "good.lif"}, 255, "Error: Invalid lerp mode: UV\n\n" + usage, ""},
      {{"-refine", "bogus", "good.lif"},
       255,
       "Error: Invalid auto-refine mode: bogus\n\n" + usage,
       ""},
      {{"-refine", "on", "good.lif"}, 1, kNoDisplayReport, ""},
      {{"-verbose", "good.lif"}, 255, usage, ""},
      {{"good.lif", "other.lif"},
       1,
       std::string("Error: Ignoring extra file other.lif\n\n") + kNoDisplayReport,
       ""},
      {{"good.lif", "-v", "-v", "-v", "-v", "-v", "-v", "-v", "-v", "-bogus", "-bogus", "-bogus"},
       1,
       kNoDisplayReport,
       ""},
      {{"\"good.lif\""}, 255, "Error: Cannot open file \"good.lif\"\n\n", ""},
      {{"v2.lif"},
       255,
       "Error: Cannot handle LIF version number \"2.0\n\".\nThis is lumarel 1.0.\n\n"
       "Error: Cannot read v2.lif\n\n",
       ""},
      {{"weird.dat"}, 1, "", "Reading light field file weird.dat\n"},
      {{"empty.lif"},
       255,
       "Error: Bad .lif file, does not start with \"LIF1.0\".\n\nError: Cannot read empty.lif\n\n",
       ""},
      {{"my.file.LIF"},
       255,
       "Error: Bad .lif file, does not start with \"LIF1.0\".\n\nError: Cannot read "
       "my.file.LIF\n\n",
       ""},
      {{"junk.gz"},
       255,
       "Error: Bad .gz file, does not start with magic characters.\n\nError: Cannot read "
       "junk.gz\n\n",
       ""},
      {{"hash.txt"},
       255,
       "Error: Cannot read hash.txt: lumarel does not read .lid description files\n\n",
       ""},
      {{"x.lid"},
       255,
       "Error: Cannot read x.lid: lumarel does not read .lid description files\n\n",
       ""},
      {{"data.bin"}, 255, "Error: Unrecognized input format for file \"data.bin\".\n\n", ""},
  };
  for (const Case &c : cases) {
    std::string line;
    for (const std::string &a : c.args)
      line += a + " ";
    SCOPED_TRACE(line);
    // Running inside the folder lets the cases use bare file names, which the messages then repeat
    // exactly.
    const ProcessResult r = runProcess(kViewer, c.args, dir, kNoDisplay);
    EXPECT_EQ(r.status, c.status);
    // Only a fragment is matched for this file, and its empty err field is not used.
    if (c.args.size() == 1 && c.args[0] == "weird.dat") {
      // The loader reports the bad header; the start ends with the library's status.
      EXPECT_NE(r.err.find("Cannot read weird.dat"), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, c.err);
    }
    // An empty prefix matches any output, so "" means standard output is not checked, not that it
    // must be empty.
    EXPECT_EQ(r.out.substr(0, c.out_prefix.size()), c.out_prefix);
  }
}

TEST_F(CommandLine, UnreachableDisplayIsReportedWithStatusOne) {
  // The last argument puts DISPLAY back with a server number that is expected not to exist, so the
  // variable is set but connecting fails.
  const ProcessResult r = runProcess(kViewer, {"good.lif"}, dir, kNoDisplay, {"DISPLAY=:987"});
  EXPECT_EQ(r.status, 1);
  // rfind with position 0 matches only at the start of the text; the reason in the brackets is
  // left open.
  EXPECT_EQ(r.err.rfind("Error: Cannot open the viewer's window: no display can be reached (", 0),
            0u)
      << r.err;
  EXPECT_NE(r.err.find(":987"), std::string::npos) << r.err;
}

TEST_F(CommandLine, NoTemporaryFilesInTheWorkingDirectory) {
  // The compressed input is used because it has to be unpacked on the way to the loader.
  runProcess(kViewer, {"field.dat"}, dir, kNoDisplay);
  for (const char *name : {"temp.gz", "temp.lif"}) {
    struct stat st;
    // A non-zero result from stat means that no such file was left behind.
    EXPECT_NE(stat((dir + "/" + name).c_str(), &st), 0) << name;
  }
}

TEST(WindowSize, FormulaEnvironmentAndBounds) {
  // Without the variable each side is size * zoom * 2, so 100 x 50 at zoom 3 gives 600 x 300.
  // Numbers in LF_WIN_SIZE replace the width, then the height; a missing or unreadable one keeps
  // the formula's value, so "500" gives 500 x 768. Results are held to 1..1024: -4 becomes 1, and
  // a number too large for an int becomes 1024 instead of wrapping.
  struct Case {
    int width, height, zoom;
    const char *env; // LF_WIN_SIZE, or null when unset
    int want_width, want_height;
  } cases[] = {
      {192, 192, 2, nullptr, 768, 768},
      {100, 50, 3, nullptr, 600, 300},
      {192, 192, 2, "500", 500, 768},
      {192, 192, 2, "", 768, 768},
      {192, 192, 2, "abc", 768, 768},
      {192, 192, 2, " 300  200", 300, 200},
      {192, 192, 2, "5000 -4", 1024, 1},
      {1024, 1024, 100, nullptr, 1024, 1024},
      {192, 192, 2, "99999999999999 7", 1024, 7},
  };
  for (const Case &c : cases) {
    // viewerWindowSize overwrites the width and height it reads, so a second call without a reset
    // would scale its own result.
    viewerResetState();
    viewer.win_width = c.width;
    viewer.win_height = c.height;
    viewer.pixel_zoom = c.zoom;
    if (c.env)
      setenv("LF_WIN_SIZE", c.env, 1);
    else
      unsetenv("LF_WIN_SIZE");
    viewerWindowSize();
    // Streaming a null char pointer is undefined, hence the substitute text for the unset case.
    EXPECT_EQ(viewer.win_width, c.want_width) << (c.env ? c.env : "(unset)");
    EXPECT_EQ(viewer.win_height, c.want_height) << (c.env ? c.env : "(unset)");
  }
  unsetenv("LF_WIN_SIZE");
  viewerResetState();
}

TEST(ParseArguments, SettingsFromTheOptions) {
  // The first row shows the defaults: 192 x 192, zoom 2, lerp 1, refine 1, app.lif. "12abc" is
  // read as 12, "-size -5 9" changes neither side, and of two file names the first is kept.
  struct Case {
    std::vector<const char *> argv;
    int width, height, zoom, lerp, refine;
    const char *path;
  } cases[] = {
      {{"lumarel"}, 192, 192, 2, 1, 1, "app.lif"},
      {{"lumarel", "-size", "300", "200", "-zoom", "12abc", "f.lif"}, 300, 200, 12, 1, 1, "f.lif"},
      {{"lumarel", "-lerp", "none", "-refine", "all"}, 192, 192, 2, 0, 3, "app.lif"},
      {{"lumarel", "-lerp", "uvst", "-refine", "off", "a", "b"}, 192, 192, 2, 3, 0, "a"},
      {{"lumarel", "-size", "-5", "9", "-zoom", "-1"}, 192, 192, 2, 1, 1, "app.lif"},
  };
  for (const Case &c : cases) {
    viewerResetState();
    // The warnings that some rows cause are captured and dropped to keep them out of the test log.
    // Each capture must be ended before the next one starts.
    testing::internal::CaptureStderr();
    // Warnings still return 0. The vector has no null after its last argument, so the parser has
    // to stop at the count.
    EXPECT_EQ(parseArguments(int(c.argv.size()), c.argv.data()), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(viewer.win_width, c.width);
    EXPECT_EQ(viewer.win_height, c.height);
    EXPECT_EQ(viewer.pixel_zoom, c.zoom);
    EXPECT_EQ(viewer.lerp_mode, c.lerp);
    EXPECT_EQ(viewer.refine_mode, c.refine);
    EXPECT_EQ(viewer.light_field_path, c.path);
  }
  // Leaves the library quiet and the viewer at its defaults for tests that run later in this
  // process.
  lfSetVerbose(0);
  viewerResetState();
}

} // namespace
