// The read and write operators inside compression pipelines: a read feeding the
// compressor hands it raw slices, and the writer stores what the encoder makes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "lf/lf.h"
#include "lf/load.h"
#include "lf/status.h"
#include "tests/io/lif_files.h"
#include "tests/support/lf_test.h"

using namespace liftest;

namespace {

const double kEnd[] = {LF_ATTR_END};

class PipelineTest : public testing::Test {
protected:
  void SetUp() override {
    dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    // A raw RGB field of slabs 0 and 1, 4 x 4 x 8 x 8 samples.
    lftest::makeField(0b11, 4, 4, 8, 8, 3);
    lfSetExitOnFailure(0);
    lfBegin(LF_ALL_SLABS, nullptr);
    lfWrite(LF_METHOD_WRITE_LIF, kEnd, (dir + "/raw.lif").c_str());
    lfEnd();
    ASSERT_EQ(lfStatus(), 0);
  }
  void TearDown() override {
    lfSetExitOnFailure(1);
    removeTree(dir);
  }
  std::string dir;
};

const double kVQ[] = {LF_ATTR_TILE_SIZE,  2,   2,          2, 2, LF_ATTR_CODEWORDS, 16,
                      LF_ATTR_TRAIN_FRAC, 1.0, LF_ATTR_END};

TEST_F(PipelineTest, ReadCompressWriteMakesAFileThatLoads) {
  const std::string raw = dir + "/raw.lif", vq = dir + "/vq.lif";
  lfInit();
  lfBegin(LF_ALL_SLABS, nullptr);
  lfRead(LF_METHOD_READ_LIF, kEnd, raw.c_str());
  lfCompress(LF_METHOD_COMPRESS_VQ, kVQ);
  lfWrite(LF_METHOD_WRITE_LIF, kEnd, vq.c_str());
  lfEnd();
  ASSERT_EQ(lfStatus(), 0);

  lfInit();
  ASSERT_EQ(lfLoadFile(vq.c_str()), 0);
  ASSERT_EQ(ops->slab_cnt, 2);
  const LFShared *sh = ops->slabs[0]->shared;
  ASSERT_NE(sh->vq, nullptr);
  EXPECT_EQ(sh->vq, ops->slabs[1]->shared->vq);
  EXPECT_EQ(sh->vq->ubits + sh->vq->vbits + sh->vq->sbits + sh->vq->tbits, 4);
  EXPECT_LE(sh->vq->tiles, 16);
  EXPECT_EQ(sh->nu, 4);
  EXPECT_EQ(sh->ns, 8);
}

// The pipeline fed from memory, the bytes plain and gzip-compressed, writes the same file
// as when it reads the file itself (the gzip stream is decompressed in each of the
// sampling and the encoding passes).
TEST_F(PipelineTest, ReadFromMemoryFeedsCompressAndWrite) {
  const std::string raw = dir + "/raw.lif";
  auto compress = [](const std::function<void()> &read, const std::string &out) {
    std::srand(1); // the training sample is drawn with rand()
    lfInit();
    lfBegin(LF_ALL_SLABS, nullptr);
    read();
    lfCompress(LF_METHOD_COMPRESS_VQ, kVQ);
    lfWrite(LF_METHOD_WRITE_LIF, kEnd, out.c_str());
    return lfEndStatus();
  };
  ASSERT_EQ(compress([&] { lfRead(LF_METHOD_READ_LIF, kEnd, raw.c_str()); }, dir + "/a.lif"), 0);
  const std::string plain = readFile(raw), gz = gzipBytes(plain);
  for (const std::string *bytes : {&plain, &gz}) {
    const LFMemorySource source = {bytes->data(), bytes->size(), "raw.lif"};
    ASSERT_EQ(compress([&] { lfReadMemory(kEnd, &source); }, dir + "/b.lif"), 0);
    EXPECT_EQ(readFile(dir + "/b.lif"), readFile(dir + "/a.lif"))
        << (bytes == &gz ? "gzip" : "plain");
  }
}

TEST_F(PipelineTest, ReadCompressLeavesIndicesInMemory) {
  lfInit();
  lfBegin(LF_ALL_SLABS, nullptr);
  lfRead(LF_METHOD_READ_LIF, kEnd, (dir + "/raw.lif").c_str());
  lfCompress(LF_METHOD_COMPRESS_VQ, kVQ);
  lfEnd();
  ASSERT_EQ(lfStatus(), 0);
  for (int i = 0; i < ops->slab_cnt; i++) {
    const LFSlab *s = ops->slabs[i];
    ASSERT_NE(s->samples, nullptr);
    ASSERT_NE(s->shared->vq, nullptr);
    const int count = 4 * 4 * 8 * 8 / 16;
    for (int k = 0; k < count; k++) {
      uint16_t index;
      std::memcpy(&index, s->samples + 2 * k, 2);
      EXPECT_LT(index, s->shared->vq->tiles);
    }
  }
}

} // namespace
