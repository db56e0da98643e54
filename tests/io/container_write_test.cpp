// Writing in a container chosen by the name: inside a .lif.gz or .lif.zst is, byte for
// byte, the plain LIF file that lfWrite makes of the same field, so the stream's own
// decoder (and the `gzip` or `zstd` program) gives a file any reader loads; a name that
// says no container is refused before anything is written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <zlib.h>
#include <zstd.h>

#include "lf/container.h"
#include "lf/depth.h"
#include "lf/lf.h"
#include "lf/load.h"
#include "tests/io/lif_files.h"
#include "tests/support/lf_test.h"

using namespace liftest;

namespace {

// Hands zlib the whole input at once, so the loop only has to drain output, 64 KiB a turn. It runs
// until inflate returns something other than Z_OK: a stream cut short ends it with Z_BUF_ERROR
// instead of looping forever. Only a stream that reached its end gives its bytes; otherwise the
// result is empty, which can't equal the plain file.
std::string gunzip(const std::string &bytes) {
  z_stream zs{};
  // 15 is the largest window (32 KiB); adding 16 makes zlib accept a gzip wrapper only, so a bare
  // zlib stream would fail here.
  inflateInit2(&zs, 15 + 16);
  std::string out;
  char chunk[65536];
  zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
  zs.avail_in = uInt(bytes.size());
  int ret = Z_OK;
  while (ret == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef *>(chunk);
    zs.avail_out = sizeof chunk;
    ret = inflate(&zs, Z_NO_FLUSH);
    // avail_out is now the space left unused, so the difference is what this turn produced; the
    // last turn is usually a partial chunk.
    out.append(chunk, sizeof chunk - zs.avail_out);
  }
  inflateEnd(&zs);
  return ret == Z_STREAM_END ? out : "";
}

std::string unzstd(const std::string &bytes) {
  const unsigned long long size = ZSTD_getFrameContentSize(bytes.data(), bytes.size());
  // The output is sized from the frame header, so a frame that doesn't record its content size
  // counts as a failure too.
  if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR)
    return "";
  std::string out(size, '\0');
  const size_t n = ZSTD_decompress(out.data(), out.size(), bytes.data(), bytes.size());
  return ZSTD_isError(n) || n != size ? "" : out;
}

// A raw slab with depth and a vector-quantised one: every kind of channel.
void makeMixedField() {
  // Each slab has 2 x 2 x 4 x 4 = 64 samples, the length of the arrays below.
  lftest::makeField(0b11, 2, 2, 4, 4, 3);
  lftest::makeExactVQ(ops->cur_field->slab[1]);
  std::vector<float> disparity(64), confidence(64);
  for (int i = 0; i < 64; i++) {
    // Cycles through -0.5 to 1.0 in steps of 0.25, with confidences 0, 0.5 and 1, so both signs
    // and both ends of the confidence range are stored.
    disparity[i] = 0.25f * float(i % 7) - 0.5f;
    confidence[i] = float(i % 3) / 2;
  }
  ASSERT_EQ(lfSetDepth(ops->cur_field->slab[0], disparity.data(), confidence.data()), 0);
}

// Writes the current field in a batch of its own and returns the batch's status. Exit on failure
// is off meanwhile, so that a refused write comes back as a status the tests can check; the
// previous setting is put back afterwards.
int writeFileBatch(const std::string &path, const double *attrs) {
  const int previous = lfSetExitOnFailure(0);
  lfBegin(LF_ALL_SLABS, nullptr);
  lfWriteFile(attrs, path.c_str());
  lfEnd();
  lfSetExitOnFailure(previous);
  return lfStatus();
}

class ContainerWriteTest : public testing::Test {
protected:
  void SetUp() override {
    dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override { removeTree(dir); }
  std::string path(const std::string &name) const { return dir + "/" + name; }
  int filesInDir() const {
    int n = 0;
    for (auto &e : std::filesystem::directory_iterator(dir))
      n += e.is_regular_file();
    return n;
  }
  std::string dir;
};

TEST_F(ContainerWriteTest, EachContainerHoldsThePlainFileAndLoadsBack) {
  makeMixedField();
  // Taken before any write, as each load below replaces the field it describes.
  const std::string field = fieldSnapshot();
  ASSERT_EQ(lftest::writeCurrentField(path("plain.lif")), 0);
  const std::string plain = readFile(path("plain.lif"));
  const double end[] = {LF_ATTR_END};
  struct Case {
    const char *name;
    LFContainer container;
    std::string (*unpack)(const std::string &);
  } const cases[] = {{"a.lif", LF_CONTAINER_LIF, [](const std::string &s) { return s; }},
                     {"a.lif.gz", LF_CONTAINER_GZIP, gunzip},
                     {"a.LIF.ZST", LF_CONTAINER_ZSTD, unzstd}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(writeFileBatch(path(c.name), end), 0);
    EXPECT_EQ(lfContainerOfFile(path(c.name).c_str()), c.container);
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print whole binary files.
    EXPECT_TRUE(c.unpack(readFile(path(c.name))) == plain);
    lfInit();
    ASSERT_EQ(lfLoadFile(path(c.name).c_str()), 0);
    EXPECT_TRUE(fieldSnapshot() == field);
    ASSERT_NE(ops->cur_field->slab[0]->depth, nullptr);
    makeMixedField(); // the load replaced the field: the same again for the next write
  }
  // plain.lif and the three cases.
  EXPECT_EQ(filesInDir(), 4); // no temporary file left behind
}

TEST_F(ContainerWriteTest, APackedDepthTravelsInEveryContainer) {
  // With an error bound of 0 the depth must come back bit for bit, as the memcmp calls below
  // check.
  const double exact[] = {LF_ATTR_DEPTH_ERROR, 0, LF_ATTR_END};
  for (const char *name : {"p.lif", "p.lif.gz", "p.lif.zst"}) {
    SCOPED_TRACE(name);
    makeMixedField();
    // A copy, because the load replaces the field that owns the original; it is freed at the end
    // of each turn.
    LFDepth *before = lfCopyDepth(ops->cur_field->slab[0]->depth);
    ASSERT_EQ(writeFileBatch(path(name), exact), 0);
    const std::string err = lftest::capture([&] {
                              lfInit();
                              EXPECT_EQ(lfLoadFile(path(name).c_str()), 0);
                            }).err;
    EXPECT_EQ(err, "");
    const LFDepth *after = ops->cur_field->slab[0]->depth;
    ASSERT_NE(after, nullptr);
    // Disparities take two bytes a sample, confidences one.
    EXPECT_EQ(std::memcmp(after->disparity, before->disparity, 2 * 64), 0);
    EXPECT_EQ(std::memcmp(after->confidence, before->confidence, 64), 0);
    lfFreeDepth(before);
  }
}

TEST_F(ContainerWriteTest, TheZstdProgramUnpacksAPlainFile) {
  // The shell returns non-zero when the program isn't installed, and the test is then skipped, not
  // failed.
  if (std::system("zstd --version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "no zstd program";
  makeMixedField();
  ASSERT_EQ(lftest::writeCurrentField(path("plain.lif")), 0);
  const double end[] = {LF_ATTR_END};
  ASSERT_EQ(writeFileBatch(path("a.lif.zst"), end), 0);
  const std::string command =
      "zstd -q -d -f " + path("a.lif.zst") + " -o " + path("unpacked.lif") + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(readFile(path("unpacked.lif")) == readFile(path("plain.lif")));
}

TEST_F(ContainerWriteTest, ALevelIsTakenAndOneOutOfRangeRefused) {
  makeMixedField();
  const double fast[] = {LF_ATTR_ZSTD_LEVEL, 1, LF_ATTR_END};
  ASSERT_EQ(writeFileBatch(path("fast.lif.zst"), fast), 0);
  lfInit();
  EXPECT_EQ(lfLoadFile(path("fast.lif.zst").c_str()), 0);
  makeMixedField();
  // One above the highest level, 22.
  const double bad[] = {LF_ATTR_ZSTD_LEVEL, 23, LF_ATTR_END};
  std::string err;
  err = lftest::capture([&] { EXPECT_EQ(writeFileBatch(path("bad.lif.zst"), bad), 1); }).err;
  EXPECT_NE(err.find("bad.lif.zst: Zstandard levels are 1 to 22"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(path("bad.lif.zst")));
}

TEST_F(ContainerWriteTest, ANameWithoutAContainerIsRefusedAndTheTargetKept) {
  const double end[] = {LF_ATTR_END};
  // The first two show that a compression suffix alone isn't enough: .lif has to come before it.
  for (const char *name : {"field.zst", "field.gz", "field.png", "field"}) {
    SCOPED_TRACE(name);
    // Gives the refused write something to damage: the bytes must be the same afterwards.
    writeFile(path(name), "an older file");
    makeMixedField();
    const std::string err =
        lftest::capture([&] { EXPECT_EQ(writeFileBatch(path(name), end), 1); }).err;
    EXPECT_NE(err.find(path(name) + ": a light field is written under a name ending in .lif, "
                                    ".lif.gz or .lif.zst"),
              std::string::npos)
        << err;
    EXPECT_EQ(readFile(path(name)), "an older file");
  }
  // Just the four older files; a temporary left by a refused write would raise the count.
  EXPECT_EQ(filesInDir(), 4);
}

} // namespace
