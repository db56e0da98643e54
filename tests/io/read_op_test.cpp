// Loading hand-made LIF files through the read operator: raw and indexed slabs, slab
// selection, shared codebooks, index widths, gzip input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <zlib.h>

#include "lf/lf.h"
#include "lf/load.h"
#include "tests/io/lif_files.h"
#include "tests/support/lf_test.h"

using namespace liftest;

namespace {

// Each test starts from a fresh temporary directory and a freshly initialised context, and
// TearDown removes the directory with everything written in it. A test builds a LIF file as bytes,
// loads it through load() or its own batch, and then looks at the result in the global ops.
class ReadOpTest : public testing::Test {
protected:
  void SetUp() override {
    dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    lfInit();
  }
  void TearDown() override { removeTree(dir); }
  std::string path(const std::string &name) const { return dir + "/" + name; }
  // Loads bytes written to a file; returns the status and the captured messages.
  int load(const std::string &bytes, std::string *err = nullptr, const char *name = "f.lif") {
    writeFile(path(name), bytes);
    int status = 0;
    auto c = lftest::capture([&] { status = lfLoadFile(path(name).c_str()); });
    if (err)
      *err = c.err;
    return status;
  }
  std::string dir;
};

// Byte i is (i * 7 + seed) mod 256. As 7 is odd the pattern repeats only after 256 bytes, so data
// read from a wrong offset shows up: with seed 3, byte 0 is 3 and byte 48 is 83.
std::string bytesOf(int n, int seed) {
  std::string s(size_t(n), '\0');
  for (int i = 0; i < n; i++)
    s[size_t(i)] = char((i * 7 + seed) & 0xFF);
  return s;
}

// Looks the slab up in the current field at every call, so it follows a new load. The result can
// be null, so a test must know the slab exists before using it.
LFSlab *slab(int n) { return ops->cur_field->slab[n]; }

TEST_F(ReadOpTest, RawSlabsLoadOnlyThoseTheFileHolds) {
  // Slab 0 RGB 2x2x2x2 (48 bytes), slab 2 RGBA 1x2x3x1 (24 bytes).
  SlabDesc a;
  a.size = 48;
  SlabDesc b;
  b.number = 2;
  b.format = b.channel = "rgba";
  b.type = "int8x4";
  b.nu = 1, b.nv = 2, b.ns = 3, b.nt = 1;
  b.offset = 48, b.size = 24;
  const std::string data = bytesOf(72, 3);
  ASSERT_EQ(load(lifFile(headerText({a, b}, {}, 72), data)), 0);
  // ops->slabs is packed, holding slabs 0 and 2 at positions 0 and 1, while the field's own table
  // is indexed by slab number.
  ASSERT_EQ(ops->slab_cnt, 2);
  EXPECT_EQ(ops->slabs[0]->index, 0);
  EXPECT_EQ(ops->slabs[1]->index, 2);
  ASSERT_NE(slab(0)->samples, nullptr);
  EXPECT_EQ(0, std::memcmp(slab(0)->samples, data.data(), 48));
  EXPECT_EQ(0, std::memcmp(slab(2)->samples, data.data() + 48, 24));
  EXPECT_EQ(slab(2)->shared->bytes_per_sample, 4);
  EXPECT_EQ(slab(2)->shared->ns, 3);
  // After loading a whole file, a slab it lacks is still there to dereference, but without
  // samples. A batch on one slab differs: the next test finds a null entry.
  EXPECT_EQ(slab(1)->samples, nullptr);
  EXPECT_DOUBLE_EQ(slab(0)->uv_quad[2].x, 1.0);
  EXPECT_DOUBLE_EQ(slab(0)->st_quad[0].z, 1.0);
  EXPECT_DOUBLE_EQ(slab(0)->uv_quad[3].coord[1], 1.0);
}

TEST_F(ReadOpTest, BatchOnOneSlabInstallsOnlyThatSlab) {
  SlabDesc a, b;
  a.size = b.size = 48;
  b.number = 1;
  b.offset = 48;
  writeFile(path("f.lif"), lifFile(headerText({a, b}, {}, 96), bytesOf(96, 1)));
  // With exiting turned off, a failed read comes back through lfStatus(). It is turned on again
  // before the checks, as an ASSERT that fails leaves the test at once.
  lfSetExitOnFailure(0);
  const double end[] = {LF_ATTR_END};
  lfBegin(1 << 1, nullptr);
  lfRead(LF_METHOD_READ_LIF, end, path("f.lif").c_str());
  lfEnd();
  lfSetExitOnFailure(1);
  EXPECT_EQ(lfStatus(), 0);
  ASSERT_EQ(ops->slab_cnt, 1);
  EXPECT_EQ(slab(1)->shared->nu, 2);
  // Slab 1's data starts at byte 48, so the first byte expected is 81; slab 0's data would start
  // with 1.
  EXPECT_EQ(0, std::memcmp(slab(1)->samples, bytesOf(96, 1).data() + 48, 48));
  EXPECT_EQ(slab(0), nullptr);
}

// Index widths by codebook size: every index comes out as a 16-bit integer.
struct WidthCase {
  int tiles;
  // Bytes per index in the file, not in memory.
  int width;
};

class IndexWidthTest : public ReadOpTest, public testing::WithParamInterface<WidthCase> {};

TEST_P(IndexWidthTest, IndicesLoadAsSixteenBits) {
  const WidthCase c = GetParam();
  // Slabs 0 and 1, 2x2x4x4 samples, tiles 1x1x2x2: 4 u-v tiles of 4 indices each; one
  // codebook of c.tiles codewords of 4 RGB samples, shared by both slabs.
  std::string data;
  std::vector<uint32_t> indices;
  // The largest value before the remainder is 31 * 37 + 5 = 1152, so even indices stored in four
  // bytes fit the 16 bits they are loaded into.
  for (int i = 0; i < 32; i++)
    indices.push_back(uint32_t((i * 37 + 5) % c.tiles));
  for (uint32_t v : indices)
    for (int j = 0; j < c.width; j++)
      data.push_back(char((v >> (8 * j)) & 0xFF));
  const int codebook_bytes = c.tiles * 4 * 3;
  data += bytesOf(codebook_bytes, 9);
  SlabDesc s[2];
  for (int k = 0; k < 2; k++) {
    s[k].number = k;
    s[k].format = s[k].channel = "index";
    s[k].codebook = 4;
    s[k].type = c.width == 1 ? "int8" : c.width == 2 ? "int16" : "int32";
    s[k].ns = s[k].nt = 4;
    // A slab has 64 samples in tiles of 4, hence 16 indices. The codebook follows both slabs'
    // indices, at 32 * width.
    s[k].offset = k * 16 * c.width;
    s[k].size = 16 * c.width;
  }
  CodebookDesc b;
  b.number = 4;
  b.tiles = c.tiles;
  b.tilesize[0] = b.tilesize[1] = 1;
  b.offset = 32 * c.width;
  b.size = codebook_bytes;
  ASSERT_EQ(load(lifFile(headerText({s[0], s[1]}, {b}, int64_t(data.size())), data)), 0);
  for (int k = 0; k < 2; k++) {
    ASSERT_NE(slab(k)->samples, nullptr);
    EXPECT_EQ(slab(k)->shared->bytes_per_sample, 2);
    for (int i = 0; i < 16; i++) {
      uint16_t got;
      std::memcpy(&got, slab(k)->samples + 2 * i, 2);
      EXPECT_EQ(got, indices[size_t(k * 16 + i)]) << "slab " << k << " index " << i;
    }
  }
  LFVQ *vq = slab(0)->shared->vq;
  ASSERT_NE(vq, nullptr);
  // The same pointer, not merely equal contents: both slabs name codebook 4 and must share one
  // object.
  EXPECT_EQ(vq, slab(1)->shared->vq);
  EXPECT_EQ(vq->number, 4);
  EXPECT_EQ(vq->tiles, c.tiles);
  EXPECT_EQ(vq->type, 0);
  EXPECT_EQ(vq->elem_bytes, 3);
  EXPECT_EQ(0, std::memcmp(vq->codebook, data.data() + 32 * c.width, size_t(codebook_bytes)));
}

// Sizes on either side of each limit: 256 codewords have 255 as highest index, which fits one
// byte, and 257 need two; 65536 still fit two bytes, and 65537 take four.
INSTANTIATE_TEST_SUITE_P(Widths, IndexWidthTest,
                         testing::Values(WidthCase{256, 1}, WidthCase{257, 2}, WidthCase{65536, 2},
                                         WidthCase{65537, 4}),
                         [](const testing::TestParamInfo<WidthCase> &info) {
                           return "Tiles" + std::to_string(info.param.tiles);
                         });

// A gzip file is decompressed in memory: the load writes no file, neither beside the input
// nor in the temporary directory (which here does not even exist), nor in the working
// directory.
TEST_F(ReadOpTest, GzipFileLoadsInMemoryWritingNothing) {
  SlabDesc a;
  a.size = 48;
  const std::string plain = lifFile(headerText({a}, {}, 48), bytesOf(48, 4));
  gzFile gz = gzopen(path("f.lif.gz").c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  gzwrite(gz, plain.data(), unsigned(plain.size()));
  gzclose(gz);
  auto listing = [](const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(folder))
      names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted to make two listings
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> here = listing(".");
  const char *old_tmpdir = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer getenv returned.
  const std::string saved = old_tmpdir ? old_tmpdir : "";
  setenv("TMPDIR", path("no-such-folder").c_str(), 1);
  const int status = lfLoadFile(path("f.lif.gz").c_str());
  // Restored before the first check, since a failing ASSERT would otherwise leave later tests with
  // a missing temporary directory.
  if (old_tmpdir)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_EQ(status, 0);
  ASSERT_NE(slab(0)->samples, nullptr);
  EXPECT_EQ(0, std::memcmp(slab(0)->samples, bytesOf(48, 4).data(), 48));
  EXPECT_EQ(listing(dir), std::vector<std::string>{"f.lif.gz"});
  EXPECT_EQ(listing("."), here);
}

TEST_F(ReadOpTest, DamagedGzipFileIsRefused) {
  SlabDesc a;
  a.size = 48;
  const std::string plain = lifFile(headerText({a}, {}, 48), bytesOf(48, 4));
  gzFile gz = gzopen(path("f.gz").c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  gzwrite(gz, plain.data(), unsigned(plain.size()));
  gzclose(gz);
  std::string bytes = readFile(path("f.gz"));
  std::string err;
  // Half the compressed bytes end the stream early. Two messages are expected, one naming the
  // damage and one from the load as a whole, and no slab is installed.
  EXPECT_EQ(load(bytes.substr(0, bytes.size() / 2), &err, "cut.gz"), 1);
  EXPECT_NE(err.find("Error: " + path("cut.gz") + ": the compressed data is damaged"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Error: Cannot read " + path("cut.gz") + "\n"), std::string::npos) << err;
  EXPECT_EQ(slab(0), nullptr);
}

TEST_F(ReadOpTest, MissingFileReportsAndFails) {
  std::string err;
  int status = 0;
  // Calls lfLoadFile directly because load() would first create the file.
  auto c = lftest::capture([&] { status = lfLoadFile(path("none.lif").c_str()); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(c.err, "Error: Error: cannot open file " + path("none.lif") +
                       "\n\nError: Cannot read " + path("none.lif") + "\n\n");
}

} // namespace
