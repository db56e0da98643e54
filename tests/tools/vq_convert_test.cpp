// lumarel-convert --vq and lumarel-info --compare: the comparison of two fields, the
// compressing conversion end to end and their command lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "lf/lf.h"
#include "tests/support/lf_test.h"
#include "tests/tools/tool_run.h"
#include "tools/common/compare.h"
#include "tools/common/compress_cli.h"

namespace {

// Samples from (s / 2 + t / 2) mod 3 and the slab, plus `bump` at one sample of slab 0:
// few distinct 2 x 2 x 2 x 2 tiles.
struct FewTiles {
  int bump = 0;
  // The generator carries this object's own address as its user pointer, so a copied FewTiles
  // would still generate with the bump of the one it was copied from.
  LFGenerator gen{block, nullptr, this};
  static int block(const LFSlab *slab, const LFPosition *pos, uint8_t *out, int out_size,
                   void *user) {
    const FewTiles *f = static_cast<const FewTiles *>(user);
    const LFShared *sh = slab->shared;
    const int bps = sh->bytes_per_sample;
    for (int i = 0; i < out_size / bps; i++) {
      // Samples lie in slice order with t fastest, so i = 19 with nt = 8 is s = 2, t = 3.
      const int s = i / sh->nt, t = i % sh->nt;
      for (int b = 0; b < bps; b++)
        out[i * bps + b] = uint8_t(40 * ((s / 2 + t / 2) % 3) + 10 * b + 7 * slab->index + 1);
    }
    // With three bytes per sample, out[5] is the last byte of sample (s, t) = (0, 1): 10 * 2 + 1 =
    // 21. A bump of 30 makes it 51, well below 255, so nothing wraps and the two fields differ by
    // exactly 30 in one byte.
    if (slab->index == 0 && pos->pos_u == 1 && pos->pos_v == 0)
      out[5] = uint8_t(out[5] + f->bump);
    return 1;
  }
};

// Writes a raw field of slabs `mask` with nu = nv = 2 and ns x nt samples.
std::string writeField(const std::string &name, int mask, int ns, int nt, int bps, int bump = 0) {
  const std::string path = testing::TempDir() + name;
  FewTiles few;
  few.bump = bump;
  // Each call starts the engine over, so the file holds just the slabs of `mask`. The generator
  // refers to the local `few`, which is why the batch has to be ended before the function returns.
  lfInit();
  std::vector<double> attrs = lftest::createAttrs(2, 2, ns, nt, bps);
  lfBegin(mask, nullptr);
  lfGenerate(LF_METHOD_CREATE_SLICE, attrs.data(), &few.gen);
  lfWrite(LF_METHOD_WRITE_LIF, nullptr, path.c_str());
  lfEnd();
  EXPECT_EQ(lfStatus(), 0);
  return path;
}

class VQConvert : public ::testing::Test {
protected:
  // With exit on failure off, a failed batch is reported through lfStatus or a false result, and
  // the refusal tests can go on to check the message. TearDown turns it on again for the tests
  // that follow.
  void SetUp() override { lfSetExitOnFailure(0); }
  void TearDown() override { lfSetExitOnFailure(1); }
};

TEST_F(VQConvert, ComparesFieldsByteForByte) {
  const std::string a = writeField("cmp_a.lif", 0x3, 8, 8, 3);
  const std::string b = writeField("cmp_b.lif", 0x3, 8, 8, 3, 30);
  FieldDifference d;
  std::string error;
  ASSERT_TRUE(compareFiles(a, a, &d, &error)) << error;
  // A file compared with itself has no squared error, so the ratio under the logarithm has no
  // finite value; the text form must cope with that too.
  EXPECT_TRUE(std::isinf(d.psnr()));
  EXPECT_EQ(psnrText(d.psnr()), "inf dB");
  ASSERT_TRUE(compareFiles(a, b, &d, &error)) << error;
  ASSERT_EQ(d.slabs.size(), 2u);
  EXPECT_EQ(d.max_error, 30);
  EXPECT_EQ(d.slabs[0].max_error, 30);
  EXPECT_EQ(d.slabs[1].max_error, 0);
  EXPECT_EQ(d.bytes, 2 * 2 * 2 * 8 * 8 * 3); // two slabs
  EXPECT_DOUBLE_EQ(d.squared_error, 900.0);
  // The mean is taken over the bytes of both slabs, not just the one that differs: 255 * 255 *
  // 1536 / 900 = 110976, about 50.45 dB.
  EXPECT_NEAR(d.psnr(), 10 * std::log10(255.0 * 255.0 * double(d.bytes) / 900.0), 1e-9);

  // Each file departs from cmp_a.lif in one respect: a slab is absent, nt is halved, a sample has
  // four bytes, or the file does not exist.
  struct Case {
    std::string other;
    const char *message;
  } refused[] = {
      {writeField("cmp_c.lif", 0x1, 8, 8, 3), "has no slab 1"},
      {writeField("cmp_d.lif", 0x3, 8, 4, 3), "slab 0 differs in shape"},
      {writeField("cmp_e.lif", 0x3, 8, 8, 4), "slab 0 differs in shape"},
      {testing::TempDir() + "cmp_missing.lif", "cmp_missing.lif: no such file"},
  };
  for (const Case &c : refused) {
    SCOPED_TRACE(c.other);
    lftest::capture([&] { EXPECT_FALSE(compareFiles(a, c.other, &d, &error)); });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST_F(VQConvert, CompressesLosslesslyWhenTheCodebookHoldsEveryTile) {
  const std::string in = writeField("conv_in.lif", 0x3, 8, 8, 3);
  const std::string out = testing::TempDir() + "conv_out.lif";
  CompressOptions opts;
  opts.in = in;
  opts.out = out;
  // More codewords than there are tiles to learn: (s / 2 + t / 2) mod 3 gives three per slab, and
  // the 7 * index offset keeps those of the two slabs apart, which makes the 6 expected below.
  opts.vq.codewords = 64;
  opts.quiet = true;
  int status = -1;
  auto cap = lftest::capture([&] { status = runCompress(opts); });
  ASSERT_EQ(status, 0) << cap.err;
  EXPECT_NE(cap.out.find("compression ratio:"), std::string::npos) << cap.out;
  EXPECT_NE(cap.out.find("codebook: 6 codewords"), std::string::npos) << cap.out;
  EXPECT_NE(cap.out.find("PSNR: inf dB, largest error 0"), std::string::npos) << cap.out;

  // The written field loads as vector-quantised slabs sharing one codebook.
  lfInit();
  lfBegin(LF_ALL_SLABS, nullptr);
  lfRead(LF_METHOD_READ_LIF, nullptr, out.c_str());
  lfEnd();
  ASSERT_EQ(lfStatus(), 0);
  const LFSlab *s0 = ops->cur_field->slab[0], *s1 = ops->cur_field->slab[1];
  ASSERT_TRUE(s0 && s1 && s0->shared->vq);
  // Pointers are compared, not contents: both slabs must refer to the same codebook object.
  EXPECT_EQ(s0->shared->vq, s1->shared->vq);
  EXPECT_EQ(s0->shared->vq->tiles, 6);

  // A vector-quantised input cannot be compressed again.
  opts.in = out;
  opts.out = testing::TempDir() + "conv_again.lif";
  cap = lftest::capture([&] { status = runCompress(opts); });
  EXPECT_EQ(status, 1);
  EXPECT_NE(cap.err.find("does not hold raw colour samples"), std::string::npos) << cap.err;
}

TEST_F(VQConvert, AutomaticTrainingFraction) {
  struct Case {
    int64_t tiles;
    int codewords;
    double frac;
  } cases[] = {
      {1 << 20, 16384, 1.0}, {1 << 24, 16384, 1.0 / 16}, {1 << 20, 1024, 1.0 / 16}, {0, 8, 1.0}};
  // The first three cases all leave 64 training tiles per codeword: 2^24 / 16 = 64 * 16384 and
  // 2^20 / 16 = 64 * 1024, while 2^20 tiles for 16384 codewords are 64 each already. No tiles at
  // all must give 1, not a division by zero.
  for (const Case &c : cases)
    EXPECT_DOUBLE_EQ(lfVQTrainFraction(c.tiles, c.codewords), c.frac) << c.tiles << " tiles";
}

TEST_F(VQConvert, CommandLines) {
  const std::string in = writeField("cli_in.lif", 0x1, 8, 8, 3);
  const std::string out = testing::TempDir() + "cli_out.lif";
  const std::string dir = testing::TempDir();
  struct Case {
    const char *tool;
    std::vector<std::string> args;
    int status;
    const char *text; // in standard output (status 0) or error
  } cases[] = {
      {"lumarel-convert",
       {in, out, "--vq", "--tile", "1x1x2x2", "--codewords", "16", "--train-frac", "1", "-q"},
       0,
       "PSNR: inf dB"},
      {"lumarel-info", {"--compare", in, out}, 0, "largest error: 0"},
      {"lumarel-convert", {in, out, "--vq", "--tile", "1x1x3x2"}, 2, "powers of two"},
      {"lumarel-convert", {in, out, "--vq", "--codewords", "65537"}, 2, "codewords"},
      {"lumarel-convert", {in, out, "--codewords", "16"}, 2, "--vq"},
      {"lumarel-info", {"--compare", in}, 2, "--compare"},
      {"lumarel-info", {"--compare", in, dir + "cli_missing.lif"}, 1, "cli_missing.lif"},
  };
  // The cases run in order, and the second one reads the cli_out.lif that the first one wrote.
  // Status 2 stands for a command line that is refused, 1 for a run that fails on its files.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.args.back());
    tooltest::ToolRun run = tooltest::runTool(c.tool, c.args, dir);
    EXPECT_EQ(run.status, c.status) << run.err;
    const std::string &where = c.status == 0 ? run.out : run.err;
    EXPECT_NE(where.find(c.text), std::string::npos) << run.out << run.err;
  }
}

} // namespace
