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
#include "tests/tools/tool_run.h"

namespace fs = std::filesystem;

namespace {

// The whole file as bytes, read in binary so that nothing is translated. A file that cannot be
// opened gives an empty string, not a failure.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces any earlier file at the path. The stream is a temporary, closed at the end of the
// statement, so the bytes are written out before a tool is started on the file.
void spit(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives each test a fresh directory of inputs to be refused, beside one good field from which
// otherwise valid command lines are built.
class Refusals : public testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X's, so it needs a writable buffer, and dir can
    // be set only after the call.
    std::string pattern = (fs::temp_directory_path() / "lumarel-refusals-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    good = std::string(LUMAREL_TEST_DATA) + "/small_vq.lif";
    // Files that are not light fields, and one whose data is damaged.
    const uint8_t rgb[12] = {};
    std::string error;
    ASSERT_TRUE(pngWriteRGB(dir + "/photo.png", rgb, 2, 2, &error)) << error;
    spit(dir + "/notes.txt", "LUMAREL light fields\nsee README\n");
    gzFile gz = gzopen((dir + "/notes.txt.gz").c_str(), "wb");
    gzputs(gz, "plain text, compressed\n");
    gzclose(gz);
    std::string bytes = slurp(good);
    // Two 0xff bytes make the 16-bit index 65535 in either byte order, the number the damaged-file
    // cases look for. The offset is fixed: small_vq.lif must be longer than 60001 bytes and hold
    // indices there, so another sample file may need another offset.
    bytes[60000] = char(0xff), bytes[60001] = char(0xff); // a codeword index past the codebook
    spit(dir + "/damaged.lif", bytes);
    fs::create_directory(dir + "/folder.lif");
  }
  // GoogleTest calls this even when an ASSERT in SetUp has failed. Files the tools wrote into the
  // directory go with it.
  void TearDown() override { fs::remove_all(dir); }
  std::string dir, good;
};

TEST_F(Refusals, OneLineNamingTheFileAndTheReason) {
  struct Case {
    const char *tool;
    std::vector<std::string> args;
    int status;
    std::string names; // the file the line names ("" for usage errors without one)
    const char *reason;
  };
  const std::string png = dir + "/photo.png", text = dir + "/notes.txt", gz = dir + "/notes.txt.gz",
                    damaged = dir + "/damaged.lif", missing = dir + "/missing.lif",
                    folder = dir + "/folder.lif", nowhere = dir + "/no/such/out.lif";
  // Status 1 goes with files that cannot be read or written, status 2 with bad arguments.
  // lumarel-make also gives 2 for a codebook of 0 codewords and for a grid image of the wrong
  // kind, and those two lines name a file.
  const Case cases[] = {
      {"lumarel-info", {png}, 1, png, "a PNG image, not a LIF light field"},
      {"lumarel-info", {text}, 1, text, "text, not a LIF light field"},
      {"lumarel-info", {gz}, 1, gz, "gzip data that is not LIF"},
      {"lumarel-info", {missing}, 1, missing, "no such file"},
      {"lumarel-info", {folder}, 1, folder, "a directory"},
      {"lumarel-info", {damaged}, 1, damaged, "codeword index 65535"},
      {"lumarel-info", {"--compare", good, png}, 1, png, "a PNG image"},
      {"lumarel-info", {}, 2, "", "FILE is required"},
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
       dir + "/t.lif",
       "the codebook holds 1 to 65536 codewords"},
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
    // The trace names the tool and its last argument. The case without arguments needs the test
    // for empty, since back() on an empty vector is undefined.
    SCOPED_TRACE(std::string(c.tool) + (c.args.empty() ? "" : " " + c.args.back()));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The next check starts at 1 to find a second "Error: ".
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("Error: ", 1), std::string::npos) << r.err;
    // An empty name is found at position 0, so usage errors without a file pass this check and
    // rest on the reason below.
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
}

} // namespace
