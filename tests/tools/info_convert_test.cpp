// lumarel-info and lumarel-convert, run as the user runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <zlib.h>

#include "tests/tools/tool_run.h"

using tooltest::ToolRun;

namespace {

// Checks what the two tools print, return and leave on disk for small fixture files and for
// altered copies of them. The fixtures are only read: a test that needs a changed, damaged or
// compressed file builds it from a fixture's bytes in a temporary directory of its own, made by
// SetUp and removed by TearDown. Files are read and written in binary mode, so whole-file
// comparisons are exact. Many expected offsets and sizes are those of the fixtures and must be
// revised if a fixture is replaced.
std::string fixture(const char *name) { return std::string(LUMAREL_TEST_DATA) + "/" + name; }

// A file that cannot be opened reads as an empty string instead of raising an error.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const std::string &path, const std::string &bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // tool opens the file.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class ToolTest : public testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumarel-tools-XXXXXX");
    // The template's X's are overwritten in place, so the pattern holds the real path only after
    // this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  ToolRun run(const std::string &tool, const std::vector<std::string> &args) {
    return tooltest::runTool(tool, args, dir);
  }
  std::string gzipCopy(const std::string &src, const std::string &name) {
    const std::string bytes = slurp(src), path = dir + "/" + name;
    gzFile gz = gzopen(path.c_str(), "wb");
    gzwrite(gz, bytes.data(), unsigned(bytes.size()));
    // Closing writes out the remaining compressed data and the gzip trailer; the path is of use to
    // a reader only after that.
    gzclose(gz);
    return path;
  }
  // A copy of the VQ fixture whose first index names a codeword the codebook lacks.
  std::string damagedCopy() {
    std::string bytes = slurp(fixture("small_vq.lif"));
    // The header takes 60000 bytes, so these two are the first 16-bit index in the data. With both
    // at 0xff it reads as 65535 in either byte order, while 1024 codewords allow 0 to 1023.
    bytes[60000] = char(0xff), bytes[60001] = char(0xff);
    spit(dir + "/damaged.lif", bytes);
    return dir + "/damaged.lif";
  }
  std::string dir;
};

TEST_F(ToolTest, InfoSummarisesAndChecksAFile) {
  const ToolRun r = run("lumarel-info", {fixture("small_vq.lif")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Fragments are searched for, so other lines may be added to the output. The sizes agree with
  // each other: two index channels of 4 bytes and a codebook of 1024 * 8 * 3 = 24576 bytes make
  // 24584, and the 60000-byte header brings the file to 84584.
  for (const char *line :
       {"size: 84584 bytes; header 60000 bytes; datasize 24584\n", "slabs: 2; codebooks: 1\n",
        "slab 1: vq with codebook 0, 2 x 2 x 2 x 2 samples (u x v x s x t)\n",
        "  uv plane (x, y, z, w; u, v): (-1, -1, 0.25, 1; 0, 0) (1, -1, 0.25, 1; 1, 0)",
        "  channel: int16, offset 4, 4 bytes\n",
        "codebook 0: 1024 codewords of 1 x 2 x 2 x 2 samples, rgb\n",
        "  channel: int8x3, offset 8, 24576 bytes\n", "data: sound\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

// Numbers as people write them: the shortest text that reads back the same, never "-0"
// nor the seventeen digits of a double near 0.65.
TEST_F(ToolTest, InfoPrintsNumbersInTheirShortestForm) {
  std::string bytes = slurp(fixture("small_rgb.lif"));
  const std::string first = "geometry_uv -1.000000 -1.000000  0.000000";
  const size_t at = bytes.find(first);
  ASSERT_NE(at, std::string::npos);
  // The new text is exactly as long as the old, which has two spaces before its last number, so
  // the header keeps its length and the data its offset. Only the first match is changed.
  bytes.replace(at, first.size(), "geometry_uv -0.650000 -1.000000 -0.000000");
  spit(dir + "/numbers.lif", bytes);
  ToolRun r = run("lumarel-info", {dir + "/numbers.lif"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("uv plane (x, y, z, w; u, v): (-0.65, -1, 0, 1; 0, 0)"), std::string::npos)
      << r.out;
  r = run("lumarel-info", {"--json", dir + "/numbers.lif"});
  EXPECT_NE(r.out.find("\"uv\": [[-0.65, -1, 0, 1, 0, 0],"), std::string::npos) << r.out;
  // The comma matters: "-0.65," does not contain "-0,", so only a negative zero would be caught.
  EXPECT_EQ(r.out.find("-0,"), std::string::npos) << r.out;
}

TEST_F(ToolTest, InfoJSON) {
  ToolRun r = run("lumarel-info", {"--json", fixture("small_rgb.lif")});
  EXPECT_EQ(r.status, 0) << r.err;
  // The last fragment includes the closing brace and newline, and the check after the loop looks
  // at the opening brace, so other text around the object would show.
  for (const char *field :
       {"\"gzip\": false", "\"header_length\": 60000", "\"datasize\": 24",
        "{\"number\": 1, \"storage\": \"rgb\", \"codebook\": null, \"samples\": [1, 2, 1, 2], "
        "\"uv\": [[-1, -1, 0.25, 1, 0, 0],",
        "\"channel\": {\"type\": \"int8x3\", \"offset\": 12, \"size\": 12}}", "\"codebooks\": []",
        "\"valid\": true\n}\n"})
    EXPECT_NE(r.out.find(field), std::string::npos) << field << "\n" << r.out;
  EXPECT_EQ(r.out[0], '{');

  r = run("lumarel-info", {"--json", damagedCopy()});
  // A refused file still gets its full JSON description on stdout; the verdict appears in "valid"
  // and in the exit status.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\"valid\": false"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"tiles\": 1024"), std::string::npos) << r.out;
}

TEST_F(ToolTest, InfoRefusesDamagedFilesAndReadsGzip) {
  const std::string damaged = damagedCopy();
  ToolRun r = run("lumarel-info", {damaged});
  EXPECT_EQ(r.status, 1);
  // The reason appears twice: as the verdict in the report on stdout, and in the error line on
  // stderr.
  EXPECT_NE(r.out.find("data: refused: slab 0: codeword index 65535"), std::string::npos) << r.out;
  // One line: the file and the library's reason, without the library's own reports.
  EXPECT_EQ(r.err.rfind("Error: " + damaged + ": slab 0: codeword index 65535", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;

  r = run("lumarel-info", {dir + "/missing.lif"});
  EXPECT_EQ(r.status, 1);
  // A missing file leaves nothing to describe, so stdout stays empty, unlike for the damaged file
  // above.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: " + dir + "/missing.lif: no such file\n");

  const std::string gz = gzipCopy(fixture("small_vq.lif"), "f.lif.gz");
  r = run("lumarel-info", {gz});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("file: " + gz + " (gzip-compressed)\n"), std::string::npos) << r.out;
}

TEST_F(ToolTest, ConvertReproducesFilesOfThisWriterByteForByte) {
  // The output path is the same for all four conversions, so those after the first replace an
  // existing file.
  for (const char *name : {"small_rgb.lif", "small_vq.lif"}) {
    const std::string out = dir + "/out.lif";
    ToolRun r = run("lumarel-convert", {fixture(name), out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(out), slurp(fixture(name))) << name;
    r = run("lumarel-convert", {"-q", gzipCopy(fixture(name), "in.gz"), out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(out), slurp(fixture(name))) << name << " (gzip)";
  }
}

// The container follows the output's name; inside a .lif.zst is the plain file, which
// lumarel-info reads back; a name that says no container is refused before any work.
TEST_F(ToolTest, ConvertWritesTheContainerTheNameAsksFor) {
  const std::string plain = fixture("small_vq.lif");
  const std::string zst = dir + "/out.lif.zst", back = dir + "/back.lif";
  ToolRun r = run("lumarel-convert", {"-q", plain, zst});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(zst).substr(0, 4), std::string("\x28\xb5\x2f\xfd", 4));
  r = run("lumarel-info", {zst});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("file: " + zst + " (Zstandard-compressed)\n"), std::string::npos) << r.out;
  r = run("lumarel-convert", {"-q", zst, back});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(back), slurp(plain));
  for (const char *name : {"out.zst", "out.png"}) {
    r = run("lumarel-convert", {"-q", plain, dir + "/" + name});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.err.find("a light field is written under a name ending in .lif, .lif.gz or "
                         ".lif.zst"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + name)) << name;
  }
  r = run("lumarel-convert", {"--vq", "--quality", "30", "--codewords", "64", plain, zst});
  EXPECT_EQ(r.status, 2) << r.err; // --quality chooses the codebook size itself
}

TEST_F(ToolTest, ConvertFailureKeepsTheOutputAsItWas) {
  const std::string out = dir + "/out.lif";
  // The old content is a marker: it must survive a conversion that fails on its input.
  spit(out, "precious");
  const ToolRun r = run("lumarel-convert", {damagedCopy(), out});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("damaged.lif: slab 0: codeword index 65535"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(out), "precious");
  // Counting every name that begins with out.lif also catches a leftover partial file named after
  // the output; the one allowed is the original.
  int files = 0;
  for (auto &e : std::filesystem::directory_iterator(dir))
    files += e.path().filename().string().rfind("out.lif", 0) == 0;
  EXPECT_EQ(files, 1);
}

// The two flags say which stream must stay silent: help and version text belongs on stdout, usage
// errors on stderr. An empty out_has matches any output and so checks nothing.
struct UsageCase {
  const char *tool;
  std::vector<std::string> args;
  int status;
  bool out_empty, err_empty;
  const char *out_has;
};

// The files named in these rows are never created. Status 2, where a missing file gives 1, shows
// that the command line is refused before any file is opened.
TEST_F(ToolTest, CommandLineConventions) {
  const UsageCase cases[] = {
      {"lumarel-info", {}, 2, true, false, ""},
      {"lumarel-info", {"--frobnicate", "x.lif"}, 2, true, false, ""},
      {"lumarel-info", {"a.lif", "b.lif"}, 2, true, false, ""},
      {"lumarel-info", {"--help"}, 0, false, true, "Usage: lumarel-info"},
      {"lumarel-info", {"--version"}, 0, false, true, "lumarel-info "},
      {"lumarel-convert", {"only-one.lif"}, 2, true, false, ""},
      {"lumarel-convert", {"--help"}, 0, false, true, "Usage: lumarel-convert"},
      {"lumarel-convert", {"--version"}, 0, false, true, "lumarel-convert "},
  };
  for (const UsageCase &c : cases) {
    const ToolRun r = run(c.tool, c.args);
    // The first row has no arguments, so args[0] may be read only after the check for an empty
    // list.
    SCOPED_TRACE(std::string(c.tool) + " " + (c.args.empty() ? "" : c.args[0]));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out.empty(), c.out_empty) << r.out;
    EXPECT_EQ(r.err.empty(), c.err_empty) << r.err;
    EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
  }
}

} // namespace
