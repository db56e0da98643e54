// Every tool's refusals as a user meets them: one line on standard error, "Error: " once,
// naming the file (when there is one) and the reason, with the documented exit status.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "image/png_write.h"
#include "tests/support/run_process.h"
#include "tests/tools/tool_run.h"

namespace fs = std::filesystem;

namespace {

// Copies the whole file through its stream buffer, so line ends and zero bytes arrive unchanged. A
// file that cannot be opened gives an empty string rather than an error.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces whatever the path held. The stream is a temporary, so it is flushed and closed at the
// end of the statement, and a tool started on the next line reads the complete file.
void spit(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives each test its own scratch directory of unsuitable inputs, built anew by SetUp and removed
// with everything in it by TearDown. A test can therefore write outputs there without another test
// seeing them.
class Refusals : public testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lumarel-refusals-XXXXXX");
    // mkdtemp writes the chosen name over the six X characters in place, so it needs the string's
    // own mutable buffer. The string is taken as dir only after the call has succeeded.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    // This is the shared test data file itself, not a copy, so tests pass it to the tools only as
    // an input. The damaged variant below is made from its bytes in memory.
    good = std::string(LUMAREL_TEST_DATA) + "/small_vq.lif";
    // Files that are not light fields, and one whose data is damaged.
    const uint8_t rgb[12] = {};
    std::string error;
    // The 12 zero bytes are 2 x 2 pixels of 3 bytes: a valid PNG, so a tool has to refuse it for
    // its kind and not for being broken.
    ASSERT_TRUE(pngWriteRGB(dir + "/photo.png", rgb, 2, 2, &error)) << error;
    spit(dir + "/notes.txt", "LUMAREL light fields\nsee README\n");
    gzFile gz = gzopen((dir + "/notes.txt.gz").c_str(), "wb");
    gzputs(gz, "plain text, compressed\n");
    // Closing writes out the compressed data still buffered and the gzip trailer; without it the
    // file would be cut short and could be refused for that instead of for its contents.
    gzclose(gz);
    std::string bytes = slurp(good);
    // Two 0xff bytes read as a 16-bit index give 65535 in either byte order, the number the cases
    // below look for. The offset is tied to the layout of small_vq.lif: it must fall inside the
    // file, on the first byte of an index. If that data file is ever replaced, this position has
    // to be chosen again.
    bytes[60000] = char(0xff), bytes[60001] = char(0xff); // a codeword index past the codebook
    spit(dir + "/damaged.lif", bytes);
    // A directory whose name ends like a light field's, so the name alone gives no reason to
    // refuse it.
    fs::create_directory(dir + "/folder.lif");
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string dir, good;
};

TEST_F(Refusals, OneLineNamingTheFileAndTheReason) {
  struct Case {
    const char *tool;
    std::vector<std::string> args;
    // In this table 2 marks a command line that cannot be carried out and 1 a file that cannot be
    // read or written. The line between them is not whether a file is named: the grid case given a
    // text file as an image expects 2 and still names the file.
    int status;
    std::string names; // the file the line names ("" for usage errors without one)
    const char *reason;
  };
  const std::string png = dir + "/photo.png", text = dir + "/notes.txt", gz = dir + "/notes.txt.gz",
                    damaged = dir + "/damaged.lif", missing = dir + "/missing.lif",
                    folder = dir + "/folder.lif", nowhere = dir + "/no/such/out.lif";
  const Case cases[] = {
      {"lumarel-info", {png}, 1, png, "a PNG image, not a LIF light field"},
      {"lumarel-info", {text}, 1, text, "text, not a LIF light field"},
      {"lumarel-info", {gz}, 1, gz, "gzip data that is not LIF"},
      {"lumarel-info", {missing}, 1, missing, "no such file"},
      {"lumarel-info", {folder}, 1, folder, "a directory"},
      {"lumarel-info", {damaged}, 1, damaged, "codeword index 65535"},
      {"lumarel-info", {"--compare", good, png}, 1, png, "a PNG image"},
      {"lumarel-info", {}, 2, "", "FILE is missing"},
      {"lumarel-render", {missing}, 1, missing, "no such file"},
      {"lumarel-render", {damaged}, 1, damaged, "codeword index 65535"},
      {"lumarel-render", {good, "-o", dir + "/no/such/view.png"}, 1, "view.png", "does not exist"},
      {"lumarel-render", {good, "--size", "0x0"}, 2, "", "each side must be 1 to 16384 pixels"},
      {"lumarel-render", {good, "--orbit", "0"}, 2, "", "it must be 1 to 3600 views"},
      {"lumarel-render", {good, "--fov", "180"}, 2, "", "above 0 and below 180 degrees"},
      {"lumarel-render", {good, "--eye", "0,0,0"}, 2, "", "the eye is on the point it looks at"},
      {"lumarel-render", {good, "--eye", "0,3,0"}, 2, "", "straight above the point it looks at"},
      {"lumarel-convert", {missing, dir + "/out.lif"}, 1, missing, "no such file"},
      {"lumarel-convert", {text, dir + "/out.lif"}, 1, text, "text, not a LIF light field"},
      {"lumarel-convert", {damaged, dir + "/out.lif"}, 1, damaged, "codeword index 65535"},
      {"lumarel-convert", {good, nowhere}, 1, nowhere, "does not exist"},
      {"lumarel-convert", {png, dir + "/out.lif", "--vq"}, 1, png, "a PNG image"},
      {"lumarel-convert",
       {good, dir + "/out.lif", "--vq", "--codewords", "65537"},
       2,
       "",
       "it must be 1 to 65536 codewords"},
      {"lumarel-convert",
       {good, dir + "/out.lif", "--vq", "--train-frac", "0"},
       2,
       "",
       "above 0 and at most 1"},
      {"lumarel-make", {"scene", "unicorn", dir + "/u.lif"}, 2, "", "unknown scene \"unicorn\""},
      {"lumarel-make", {"scene", "test", nowhere}, 1, nowhere, "does not exist"},
      {"lumarel-make",
       {"scene", "test", dir + "/t.lif", "--samples", "4x4x8x8", "--vq", "--codewords", "0"},
       2,
       "",
       "it must be 1 to 65536 codewords"},
      {"lumarel-make",
       {"grid", dir + "/g.lif", "--grid", "1x1", text},
       2,
       text,
       "not a PNG or JPEG image"},
      {"lumarel-make",
       {"view", "dragon", dir + "/v.png", "--eye", "0,0,0"},
       2,
       "",
       "the eye is on the point it looks at"},
  };
  for (const Case &c : cases) {
    const tooltest::ToolRun r = tooltest::runTool(c.tool, c.args, dir);
    // back() on an empty vector is undefined, and one lumarel-info case has no arguments, hence
    // the test for empty first.
    SCOPED_TRACE(std::string(c.tool) + (c.args.empty() ? "" : " " + c.args.back()));
    EXPECT_EQ(r.status, c.status) << r.err;
    // Counting newlines demands exactly one: a message without its line end fails, and so does one
    // followed by a usage hint on a second line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // rfind with position 0 can match only at the very start, so this is a "starts with" test.
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
    // The search starts at 1 to pass over the prefix just checked. A message wrapped twice,
    // "Error: Error: ...", would be found at position 7 and fail.
    EXPECT_EQ(r.err.find("Error: ", 1), std::string::npos) << r.err;
    // For usage errors names is empty, and find("") returns 0, so the check passes without a
    // special case.
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
}

// Usage errors as the parser meets them, in the tools' words: every one a line of exit
// status 2 naming the option or argument, and none of the parser's own phrases.
TEST_F(Refusals, UsageErrorsInTheToolsOwnWords) {
  struct Case {
    const char *tool;
    std::vector<std::string> args;
    // A part of the expected line, matched literally, so changing the wording of a message in a
    // tool means changing it here too.
    const char *says;
  };
  const std::string png = dir + "/photo.png";
  const Case cases[] = {
      {"lumarel-render", {}, "FILE is missing: light field to render"},
      {"lumarel-render", {good, "--fov", "abc"}, "--fov: abc is not a number"},
      {"lumarel-render", {good, "--focus", "abc"}, "--focus: abc is not a number"},
      {"lumarel-render", {good, "--aperture", "1x"}, "--aperture: 1x is not a number"},
      {"lumarel-render", {good, "--focus"}, "--focus needs a value (a number)"},
      {"lumarel-render",
       {good, "--focus-sweep", "3", "1"},
       "--focus-sweep takes 3 values (N FROM TO), 2 given"},
      {"lumarel-render",
       {good, "--focus-sweep", "3", "1", "x"},
       "--focus-sweep: x is not a number"},
      {"lumarel-render", {good, "--filter", "cubic"}, "cubic is not one of none, uv, st or uvst"},
      {"lumarel-render", {good, "--aperture-shape", "box"}, "box is not one of disc or gauss"},
      {"lumarel-render", {good, "--shift", "2"}, "--shift is not an option of lumarel-render"},
      {"lumarel-render", {good, "--sizee", "8x8"}, "(did you mean --size?)"},
      {"lumarel-render", {good, good}, "is one argument too many: lumarel-render takes FILE"},
      {"lumarel-make", {}, "lumarel-make needs a command: scene, samples, grid, view or views"},
      {"lumarel-make", {"build"}, "build is not a command of lumarel-make"},
      {"lumarel-make", {"scene"}, "NAME is missing: scene name: dragon, body, lion, test"},
      {"lumarel-make", {"scene", "test", "t.lif", "--threads", "x"}, "--threads: x is not a whole"},
      {"lumarel-make", {"grid", "g.lif", "--grid", "1x1", "--shift", "abc", png}, "--shift: abc"},
      {"lumarel-make",
       {"grid", "g.lif", "--grid", "1x1", "--baseline", "-1", png},
       "--baseline: -1 is out of range: it must be above 0 and below 100"},
      {"lumarel-make", {"grid", "g.lif", png}, "--grid COLSxROWS is needed with a list of images"},
      {"lumarel-make", {"scene", "test", "t.lif", "--tile", "3x3x3x3"}, "not four powers of two"},
      {"lumarel-convert", {good}, "OUT is missing: LIF file to write"},
      {"lumarel-convert", {good, "o.lif", "--codewords", "9"}, "--codewords needs --vq"},
      {"lumarel-convert", {good, "o.lif", "--vq", "--tile", "3x3x3x3"}, "not four powers of two"},
      {"lumarel-info", {"--compare", good}, "--compare takes 2 values (A B), 1 given"},
      {"lumarel-info", {good, "--compare", good, good}, "cannot be given together"},
      {"lumarel-depth", {good, "--step", "r"}, "--step: r is not a number"},
      {"lumarel-depth", {good, "--border", "b"}, "--border: b is not a whole number"},
  };
  // Matching is case-sensitive and by substring, so a tool's own message must avoid these words as
  // well: "--codewords needs --vq" passes, while the same line with "requires" would fail.
  const char *parser_phrases[] = {"Could not convert",
                                  "required but received",
                                  "not expected",
                                  "is required",
                                  "not in {",
                                  "subcommand",
                                  "FLOAT",
                                  "INT",
                                  "TEXT",
                                  "At least",
                                  "At Most",
                                  "Expected",
                                  "excludes",
                                  "requires"};
  for (const Case &c : cases) {
    const tooltest::ToolRun r = tooltest::runTool(c.tool, c.args, dir);
    SCOPED_TRACE(std::string(c.tool) + " ... " + c.says);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    for (const char *phrase : parser_phrases)
      EXPECT_EQ(r.err.find(phrase), std::string::npos) << r.err;
  }
}

// A tile that does not divide the samples: the same line from every tool, naming the tile
// that fits, exit status 2.
TEST_F(Refusals, TileShapeTheSameInEveryTool) {
  std::vector<std::string> views;
  const uint8_t rgb[8 * 8 * 3] = {};
  for (int i = 0; i < 9; i++) {
    std::string error;
    views.push_back(dir + "/view_" + std::to_string(i) + ".png");
    ASSERT_TRUE(pngWriteRGB(views.back(), rgb, 8, 8, &error)) << error;
  }
  // The output path has to stay at index 1, because the later run replaces make[1] and reuses the
  // rest.
  std::vector<std::string> make = {"grid", dir + "/g.lif", "--grid", "3x3", "-q"};
  make.insert(make.end(), views.begin(), views.end());
  // Without --vq no tile is involved, so the 3 x 3 grid is written as it is. The file also serves
  // as the input of lumarel-convert below.
  ASSERT_EQ(tooltest::runTool("lumarel-make", make, dir).status, 0);
  make[1] = dir + "/gvq.lif";
  make.push_back("--vq");
  const tooltest::ToolRun from_make = tooltest::runTool("lumarel-make", make, dir);
  const tooltest::ToolRun from_convert =
      tooltest::runTool("lumarel-convert", {dir + "/g.lif", dir + "/c.lif", "--vq"}, dir);
  // Neither command gives --tile, so the line shows the default 2x2x2x2. Nine 8 x 8 images in a
  // 3x3 grid make 3 x 3 x 8 x 8 samples: 2 does not divide 3 along u and v but divides 8, so only
  // the first two sides drop to 1.
  const std::string line = "Error: --tile 2x2x2x2 does not divide the 3 x 3 x 8 x 8 samples of a "
                           "slab (along u and v); --tile 1x1x2x2 fits\n";
  EXPECT_EQ(from_make.status, 2);
  EXPECT_EQ(from_make.err, line);
  EXPECT_EQ(from_convert.status, 2);
  EXPECT_EQ(from_convert.err, line);
  // The refusal must not leave an output behind, not even an empty one.
  EXPECT_FALSE(fs::exists(dir + "/gvq.lif"));
  EXPECT_FALSE(fs::exists(dir + "/c.lif"));
  // The tile it names does fit.
  make.insert(make.end(), {"--tile", "1x1x2x2", "--codewords", "4"});
  // The arguments still hold --vq and the gvq.lif path, so this is the refused command with a tile
  // added: 3/1, 3/1, 8/2 and 8/2 are all whole.
  EXPECT_EQ(tooltest::runTool("lumarel-make", make, dir).status, 0);
}

// Binary output is not written into a terminal; into a pipe it still is.
TEST_F(Refusals, ImagesAreNotWrittenToATerminal) {
  struct Case {
    const char *tool;
    std::vector<std::string> args;
  };
  // In the --raw case the image itself goes to a file through -o, so only the raw output is aimed
  // at standard output.
  const Case cases[] = {
      {"lumarel-render", {good, "-o", "-", "--size", "8x8"}},
      {"lumarel-render", {good, "--raw", "-", "--size", "8x8", "-o", dir + "/v.png"}},
      {"lumarel-make", {"view", "test", "-", "--size", "8x8"}},
  };
  for (const Case &c : cases) {
    // The inner parentheses make a std::string first; two plain C strings cannot be added. args[1]
    // is present in all three cases.
    SCOPED_TRACE(c.tool + (" " + c.args[1]));
    const lftest::ProcessResult tty =
        lftest::runProcessOnTerminal(std::string(LUMAREL_BIN_DIR) + "/" + c.tool, c.args, dir);
    EXPECT_EQ(tty.status, 2) << tty.err;
    EXPECT_NE(tty.err.find("standard output is a terminal"), std::string::npos) << tty.err;
    // The letters PNG belong to the signature that opens a PNG file, so finding them would mean an
    // image had been started before the refusal.
    EXPECT_EQ(tty.out.find("PNG"), std::string::npos);
    // The arguments are the same as in the terminal run, so a different result can come only from
    // where standard output leads.
    const tooltest::ToolRun piped = tooltest::runTool(c.tool, c.args, dir);
    EXPECT_EQ(piped.status, 0) << piped.err;
    // A PNG signature alone is 8 bytes, so output that stopped right after it would fail.
    EXPECT_GT(piped.out.size(), 8u);
  }
}

} // namespace
