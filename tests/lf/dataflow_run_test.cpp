// Running passes: step orders, buffer sizes, chain memory and the engine's checks,
// driven through the create operator with a pattern generator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "lf/compress.h"
#include "lf/context_state.h"
#include "lf/dataflow.h"
#include "lf/lf.h"
#include "tests/support/lf_test.h"

using lftest::capture;
using lftest::createAttrs;
using lftest::END;
using lftest::PatternGenerator;
using lftest::patternSlab;

namespace {

// Copies the first n bytes of a slab's samples. The slab does not record this length in a form
// used here, so the caller works it out from the counts; samples must not be null.
std::vector<uint8_t> slabBytes(const LFSlab *slab, size_t n) {
  return std::vector<uint8_t>(slab->samples, slab->samples + n);
}

struct CreateCase {
  int method, bps, nu, nv, ns, nt;
};

TEST(DataflowRun, CreateFillsSamplesSliceBySlice) {
  const CreateCase cases[] = {
      {LF_METHOD_CREATE_SLICE, 3, 2, 3, 4, 5},
      {LF_METHOD_CREATE_SLICE, 4, 1, 1, 1, 1},
      {LF_METHOD_CREATE_SAMPLE, 3, 2, 3, 4, 5},
      {LF_METHOD_CREATE_SAMPLE, 4, 3, 2, 2, 3},
  };
  for (const CreateCase &c : cases) {
    lfInit();
    PatternGenerator g;
    auto attrs = createAttrs(c.nu, c.nv, c.ns, c.nt, c.bps);
    lfBegin(5, nullptr); // slabs 0 and 2
    lfGenerate(c.method, attrs.data(), &g.gen);
    lfEnd();
    // The slab's size in bytes: the first case gives 2 * 3 * 4 * 5 * 3 = 360.
    const size_t n = size_t(c.nu) * c.nv * c.ns * c.nt * c.bps;
    // Fatal because the loop below goes straight to ops->slabs[1].
    ASSERT_EQ(ops->slab_cnt, 2);
    for (int i = 0; i < 2; i++) {
      const LFSlab *slab = ops->slabs[i];
      ASSERT_NE(slab->samples, nullptr);
      EXPECT_EQ(slab->shared->bytes_per_sample, c.bps);
      // The expected pattern depends on the slab's number, 0 or 2, and not on its place in the
      // list, so data stored in the wrong slab is noticed.
      EXPECT_EQ(slabBytes(slab, n), patternSlab(slab->index, c.nu, c.nv, c.ns, c.nt, c.bps))
          << "method " << c.method << " slab " << slab->index;
    }
    // Slabs made by one create operator share a single description. Changing it through one slab
    // changes it for the other.
    EXPECT_EQ(ops->slabs[0]->shared, ops->slabs[1]->shared);
    EXPECT_TRUE(ops->flags & LF_DF_UNIFORM);
    // The finish callback runs once for the pass, not once per slab.
    EXPECT_EQ(g.finishes, 1);
    // The generator is called per slice or per sample. For 2 x 3 x 4 x 5 that is 6 or 120 calls a
    // slab, each filling 4 * 5 * 3 = 60 or 3 bytes.
    const int per_slab =
        c.method == LF_METHOD_CREATE_SLICE ? c.nu * c.nv : c.nu * c.nv * c.ns * c.nt;
    EXPECT_EQ(g.calls, 2 * per_slab);
    const int unit = c.method == LF_METHOD_CREATE_SLICE ? c.bps * c.ns * c.nt : c.bps;
    for (int size : g.out_sizes)
      EXPECT_EQ(size, unit);
  }
}

TEST(DataflowRun, SlicesAreVisitedUMajor) {
  lfInit();
  PatternGenerator g;
  // Slices of a single sample keep the data trivial; only the order of the recorded positions
  // matters. Unequal sides, 2 and 3, tell u-major from v-major.
  auto attrs = createAttrs(2, 3, 1, 1, 3);
  lfBegin(1, nullptr);
  lfGenerate(LF_METHOD_CREATE_SLICE, attrs.data(), &g.gen);
  lfEnd();
  std::vector<std::pair<int, int>> uv;
  for (const LFPosition &p : g.positions)
    uv.push_back({p.pos_u, p.pos_v});
  EXPECT_EQ(uv, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
}

TEST(DataflowRun, RecreatingReplacesSamples) {
  lftest::makeField(1, 2, 2, 2, 2, 3);
  // Kept only to compare addresses. The record may be gone once the slab is created again, so it
  // must not be read through this pointer.
  const LFShared *first = ops->slabs[0]->shared;
  PatternGenerator g;
  auto attrs = createAttrs(1, 1, 2, 2, 4);
  lfBegin(1, nullptr);
  lfGenerate(LF_METHOD_CREATE_SLICE, attrs.data(), &g.gen);
  lfEnd();
  EXPECT_NE(ops->slabs[0]->shared, first);
  // The new slab has 1 * 1 * 2 * 2 samples of 4 bytes, 16 in all, fewer than the 48 it had before.
  EXPECT_EQ(slabBytes(ops->slabs[0], 16), patternSlab(0, 1, 1, 2, 2, 4));
}

TEST(DataflowRun, PassOverNoSlabsRunsSetupAndFinishOnly) {
  lfInit();
  PatternGenerator g;
  auto attrs = createAttrs(2, 2, 2, 2, 3);
  // An empty mask selects no slab, so the pass has nothing to step over, yet the generator must
  // still be told that it is finished.
  lfBegin(0, nullptr);
  lfGenerate(LF_METHOD_CREATE_SLICE, attrs.data(), &g.gen);
  lfEnd();
  EXPECT_EQ(g.calls, 0);
  EXPECT_EQ(g.finishes, 1);
}

TEST(DataflowRun, GeneratorWithoutCallbacksIsNotCalled) {
  lfInit();
  // All callbacks are null. The samples are still allocated, but nothing fills them, so the test
  // looks at the pointer and not at the contents.
  LFGenerator empty{};
  auto attrs = createAttrs(1, 2, 2, 2, 3);
  lfBegin(1, nullptr);
  lfGenerate(LF_METHOD_CREATE_SLICE, attrs.data(), &empty);
  lfEnd();
  EXPECT_NE(ops->slabs[0]->samples, nullptr);
}

TEST(DataflowRun, InvalidCreateCountsFailTheBatch) {
  lfInit();
  // Lets the failed batch return so that its status can be read. The usual setting is restored
  // before the checks.
  lfSetExitOnFailure(0);
  PatternGenerator g;
  auto attrs = createAttrs(0, 2, 2, 2, 3);
  lfBegin(1, nullptr);
  // Covers both calls, so the message is caught whether the operator or the end of the batch
  // reports it.
  auto got = capture([&] {
    lfGenerate(LF_METHOD_CREATE_SLICE, attrs.data(), &g.gen);
    lfEnd();
  });
  lfSetExitOnFailure(1);
  EXPECT_EQ(lfStatus(), 1);
  EXPECT_EQ(g.calls, 0);
  EXPECT_NE(got.err.find("cannot make slabs of 0 x 2 x 2 x 2"), std::string::npos) << got.err;
  EXPECT_EQ(ops->slabs[0]->samples, nullptr);
}

TEST(DataflowRun, VerboseStepMessages) {
  lfInit();
  PatternGenerator g;
  auto attrs = createAttrs(1, 2, 1, 1, 3);
  lfBegin(2, nullptr);
  lfSetVerbose(1);
  auto got = capture([&] {
    lfGenerate(LF_METHOD_CREATE_SLICE, attrs.data(), &g.gen);
    lfEnd();
  });
  lfSetVerbose(0);
  // flags: PARSE (8) and UNIFORM (1) from the create attributes
  EXPECT_EQ(got.out, "dataflow 9: slice [1, 0, 0]...\ndataflow 9: slice [1, 0, 1]...\n");
}

// A [create, compress] batch: sampling pass in random block order, one training step,
// encoding pass in block order.
struct CompressFixture {
  PatternGenerator g;
  std::vector<double> attrs;
  // The training fraction is element 6 of this list, after the tile attribute with its four sides
  // and the fraction's own attribute code. TinyTrainFractionStillTakesOneBlock overwrites it by
  // that position, so the order must be kept.
  std::vector<double> vq_attrs = {LF_ATTR_TILE_SIZE, 2,  2,  2, 2, LF_ATTR_TRAIN_FRAC, 0.01,
                                  LF_ATTR_CODEWORDS, 16, END};
  std::string out;
  void run(int mask, int nu, int nv, int ns, int nt, unsigned seed) {
    lfInit();
    attrs = createAttrs(nu, nv, ns, nt, 3);
    // Seeded immediately before the batch, so that a test can seed again with the same number and
    // predict which blocks are drawn.
    std::srand(seed);
    lfBegin(mask, nullptr);
    lfSetVerbose(1);
    out = capture([&] {
            lfGenerate(LF_METHOD_CREATE_SLICE, attrs.data(), &g.gen);
            lfCompress(LF_METHOD_COMPRESS_VQ, vq_attrs.data());
            lfEnd();
          }).out;
    lfSetVerbose(0);
  }
};

int count(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
    n++;
  return n;
}

TEST(DataflowRun, CompressPassesSampleTrainAndEncode) {
  CompressFixture f;
  f.run(1, 32, 32, 4, 4, 7);
  // c = 32 * 32 * 0.01 = 10 slices, rounded up to 12: 3 blocks of 4 slices
  const int sampled = 12, encoded = 32 * 32;
  // The generator runs twice over: 12 slices for training, then all 1024 for encoding. The
  // positions of the first pass therefore fill the first 12 entries. Fatal, because the loops
  // below index the list up to this count.
  ASSERT_EQ(f.g.calls, sampled + encoded);
  EXPECT_EQ(count(f.out, "train VQ...\n"), 1);

  // The sampling pass: the first block is (0, 0); the others follow rand().
  std::srand(7);
  std::vector<std::pair<int, int>> expect_blocks = {{0, 0}};
  // Three blocks need only two random numbers, as the first block is fixed.
  for (int i = 0; i < 2; i++) {
    int r = std::rand() % (32 * 32 / 4);
    // The slab has 16 x 16 blocks of 2 x 2 slices, numbered v fastest. Block 37 is row 2, column
    // 5, and doubling gives its first slice, (4, 10).
    expect_blocks.push_back({(r / 16) << 1, (r % 16) << 1});
  }
  for (int b = 0; b < 3; b++) {
    auto [u0, v0] = expect_blocks[b];
    const std::pair<int, int> slices[4] = {{u0, v0}, {u0, v0 + 1}, {u0 + 1, v0}, {u0 + 1, v0 + 1}};
    for (int k = 0; k < 4; k++) {
      const LFPosition &p = f.g.positions[b * 4 + k];
      EXPECT_EQ(std::make_pair(p.pos_u, p.pos_v), slices[k]) << "block " << b << " slice " << k;
      // pos_v0 stays at the block's first v while pos_v moves; it is the value that pos_v returns
      // to when u advances.
      EXPECT_EQ(p.pos_v0, v0);
    }
  }
  // The encoding pass walks blocks in order, slices within a block v fastest.
  int i = sampled;
  for (int u0 = 0; u0 < 32; u0 += 2)
    for (int v0 = 0; v0 < 32; v0 += 2)
      for (int du = 0; du < 2; du++)
        for (int dv = 0; dv < 2; dv++, i++) {
          // i carries on from the 12 sampled slices, so the encoding pass is checked against the
          // same list.
          const LFPosition &p = f.g.positions[i];
          ASSERT_EQ(std::make_pair(p.pos_u, p.pos_v), std::make_pair(u0 + du, v0 + dv)) << i;
        }
  const LFSlab *slab = ops->slabs[0];
  // After encoding, the slab holds 2-byte codeword indices in place of 3-byte colours.
  EXPECT_EQ(slab->shared->bytes_per_sample, 2);
  EXPECT_EQ(slab->sample_size, 2);
  ASSERT_NE(slab->shared->vq, nullptr);
  EXPECT_EQ(slab->shared->vq->type, LF_VQ_TREE_VQ);
  // The memory that carried slices from one pass to the next must not outlive the batch.
  EXPECT_EQ(ops->chain_mem, nullptr);
}

TEST(DataflowRun, TrainingRunsOnceForManySlabs) {
  CompressFixture f;
  f.run(0x7, 4, 4, 4, 4, 1);
  EXPECT_EQ(count(f.out, "train VQ...\n"), 1);
  // The same pointer in each slab shows that they share one codebook and were not given copies.
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(ops->slabs[i]->shared->vq, ops->slabs[0]->shared->vq);
}

TEST(DataflowRun, TinyTrainFractionStillTakesOneBlock) {
  CompressFixture f;
  f.vq_attrs[6] = 1e-9;
  f.run(1, 4, 4, 4, 4, 3);
  // A fraction this small asks for less than one slice of the 16, but sampling works in whole
  // blocks, so 4 slices are taken before the 16 of the encoding pass.
  EXPECT_EQ(f.g.calls, 4 + 16);
}

// Buffer sizes for one slab of 4 x 4 x 8 x 8 RGB samples with 2 x 2 x 2 x 2 tiles.
struct SizeCase {
  int type, method;
  bool blocks, with_vq;
  int in_size, out_size, repeat;
  bool buf;
};

TEST(DataflowRun, BufferSizes) {
  const int T = 256; // codewords
  // A slice is 8 * 8 * 3 = 192 bytes and a block of 2 x 2 slices 768. Encoding a block turns 256
  // samples into 256 / 16 = 16 indices of 2 bytes, hence 32. Making a block takes 4 slice calls or
  // 256 sample calls. Training reads 4 slices and produces 256 codewords of 16 RGB colours, 12288
  // bytes, and has no buffer of its own.
  const SizeCase cases[] = {
      {LF_OP_CREATE, 1, false, false, -1, 3, 64, false},
      {LF_OP_CREATE, 1, true, true, -1, 3, 256, false},
      {LF_OP_CREATE, 2, false, false, -1, 192, 1, false},
      {LF_OP_CREATE, 2, true, true, -1, 192, 4, false},
      {LF_OP_COMPRESS, 17, true, true, 768, 32, 1, true},
      {LF_OP_WRITE, 33, false, true, 32, -1, 1, true},
      {LF_OP_WRITE, 33, false, false, 192, -1, 1, true},
      {LF_OP_READ, 33, false, true, -1, 32, 1, false},
      {LF_OP_READ, 33, true, true, -1, 192, 4, false},
      {LF_OP_READ, 33, false, false, -1, 192, 1, false},
      {LF_OP_FETCH, 0, false, true, -1, 32, 1, false},
      {LF_OP_FETCH, 0, true, true, -1, 192, 4, false},
      {LF_OP_GATHER, 17, true, true, 768, 768, 1, true},
      {LF_OP_TRAIN, 17, false, true, 4 * 192, (3 * T) << 4, 1, false},
  };
  for (const SizeCase &c : cases) {
    lfInit();
    lfBegin(1, nullptr);
    // The descriptions live on the stack, so the slab's pointer is cleared at the end of each
    // round, before the next lfInit() could come across it.
    LFShared shared{};
    shared.nu = shared.nv = 4;
    shared.ns = shared.nt = 8;
    shared.bytes_per_sample = 3;
    LFVQ vq{};
    vq.ubits = vq.vbits = vq.sbits = vq.tbits = 1;
    vq.tiles = T;
    vq.train_frac = 0.01;
    shared.vq = c.with_vq ? &vq : nullptr;
    ops->slabs[0]->shared = &shared;
    // Resets the stage, as values left from an earlier round or test would blur what
    // lfSizeBuffers() sets.
    ops->stage[0] = LFStage{};
    ops->stage[0].type = c.type;
    ops->stage[0].method = c.method;
    // A second stage gives the first one a consumer; its own sizes are not checked.
    ops->stage[1] = LFStage{};
    ops->stage[1].type = LF_OP_DRAW;
    ops->stage_cnt = 2;
    ops->flags = c.blocks ? LF_DF_BLOCKS : 0;
    ops->out_kind = LF_OUT_EXTERNAL;
    ops->cur_slab = 0;
    lfSizeBuffers(ops->slabs, 1, ops);
    const LFStage &s = ops->stage[0];
    EXPECT_EQ(s.in_size, c.in_size) << c.type << " " << c.blocks << c.with_vq;
    EXPECT_EQ(s.out_size, c.out_size) << c.type << " " << c.blocks << c.with_vq;
    EXPECT_EQ(s.repeat, c.repeat) << c.type << " " << c.blocks << c.with_vq;
    EXPECT_EQ(s.buf != nullptr, c.buf) << c.type;
    // No batch runs to its end here, so the buffer is released by hand, and the pointer is cleared
    // so that it cannot be used or freed again.
    std::free(ops->stage[0].buf);
    ops->stage[0].buf = nullptr;
    ops->slabs[0]->shared = nullptr;
  }
}

TEST(DataflowRun, ChainMemorySizes) {
  // The slab has 4 * 4 * 8 * 8 = 1024 samples. Encoded, that is 64 indices of 2 bytes, 128; raw,
  // 1024 * 3 = 3072. A sampling pass needs room only for its 4 training slices of 192 bytes.
  struct {
    bool with_vq;
    int out_kind;
    int64_t bytes;
  } cases[] = {{true, LF_OUT_CHAIN_PER_SLAB, 128},
               {false, LF_OUT_CHAIN_PER_SLAB, 3072},
               {true, LF_OUT_CHAIN_PASS, 4 * 192}};
  for (auto c : cases) {
    lfInit();
    lfBegin(1, nullptr);
    LFShared shared{};
    shared.nu = shared.nv = 4;
    shared.ns = shared.nt = 8;
    shared.bytes_per_sample = 3;
    LFVQ vq{};
    vq.ubits = vq.vbits = vq.sbits = vq.tbits = 1;
    vq.train_frac = 0.01;
    shared.vq = c.with_vq ? &vq : nullptr;
    ops->slabs[0]->shared = &shared;
    // Without stages, the chain memory is the only thing left to size.
    ops->stage_cnt = 0;
    ops->out_kind = c.out_kind;
    lfSizeBuffers(ops->slabs, 1, ops);
    EXPECT_EQ(lfState(ops).chain_size, c.bytes);
    ops->slabs[0]->shared = nullptr;
  }
}

TEST(DataflowRun, PassBytesRoundsToWholeBlocks) {
  LFShared shared{};
  shared.nu = shared.nv = 32;
  shared.ns = shared.nt = 8;
  shared.bytes_per_sample = 3;
  LFVQ vq{};
  vq.ubits = vq.vbits = 1;
  vq.train_frac = 0.01;
  shared.vq = &vq;
  LFSlab a{}, b{};
  a.shared = b.shared = &shared;
  LFSlab *slabs[] = {&a, &b};
  // 1 percent of 1024 slices is 10.24, and whole blocks of 4 slices bring that to 12. A slice has
  // 64 RGB samples, so one slab needs 12 * 192 = 2304 bytes and two slabs twice that.
  EXPECT_EQ(lfTrainingSlices(&a), 12);
  EXPECT_EQ(lfPassBytes(slabs, 1), 12 * 3 * 64);
  EXPECT_EQ(lfPassBytes(slabs, 2), 2 * 12 * 3 * 64);
  vq.train_frac = 1e-9;
  // The rounding never goes down to zero: the smallest request is still one block.
  EXPECT_EQ(lfTrainingSlices(&a), 4);
}

TEST(DataflowRun, RandomBlocksStayInsideSlabsOfDifferentSizes) {
  lfInit();
  lfBegin(3, nullptr);
  LFVQ vq{};
  vq.ubits = vq.vbits = 1;
  vq.train_frac = 0.5;
  LFShared big{}, small{};
  big.nu = big.nv = 16;
  // The small slab consists of exactly one block, so (0, 0) is its only valid start. A block
  // chosen with the big slab's counts would nearly always fall outside it.
  small.nu = small.nv = 2;
  big.ns = big.nt = small.ns = small.nt = 1;
  big.bytes_per_sample = small.bytes_per_sample = 3;
  big.vq = small.vq = &vq;
  ops->slabs[0]->shared = &big;
  ops->slabs[1]->shared = &small;
  ops->stage[0] = LFStage{};
  ops->stage[0].type = LF_OP_FETCH;
  ops->stage_cnt = 1;
  ops->flags = LF_DF_RANDOM | LF_DF_NEWSLAB;
  ops->out_kind = LF_OUT_CHAIN_PASS;
  ops->grain = 2;
  // The pass state is set by hand since no batch is run: all cursors and the count of random
  // blocks start at zero.
  ops->cur_slab = ops->cur_u = ops->cur_v = ops->rand_cnt = 0;
  // A fixed seed makes the same blocks come up in each run.
  std::srand(11);
  int steps = 0;
  while (lfStep(2, ops)) {
    const LFPosition &p = ops->stage[0].pos;
    const LFShared *sh = ops->slabs[p.pos_slab]->shared;
    ASSERT_LT(p.pos_u, sh->nu);
    ASSERT_LT(p.pos_v, sh->nv);
    steps++;
  }
  // The big slab gives 256 / 2 = 128 slices, which is 32 blocks, and the small one 2 slices,
  // rounded up to one block: 33 steps.
  EXPECT_EQ(steps, 128 / 4 + 1); // half of each slab's slices, in blocks of 4
  // The chain memory left by the steps is freed here because no lfEnd() follows, and both slabs
  // let go of the stack records.
  std::free(ops->chain_mem);
  ops->chain_mem = nullptr;
  ops->slabs[0]->shared = ops->slabs[1]->shared = nullptr;
}

TEST(DataflowRun, TrainingPassWithoutChainMemoryEndsTheProcess) {
  lfInit();
  lfBegin(1, nullptr);
  LFShared shared{};
  shared.nu = shared.nv = shared.ns = shared.nt = 1;
  shared.bytes_per_sample = 3;
  ops->slabs[0]->shared = &shared;
  ops->stage_cnt = 1;
  ops->stage[0].type = LF_OP_TRAIN;
  ops->out_kind = LF_OUT_NONE;
  // With one slab, cursor 1 is already past the end, the state in which a sampling pass has
  // finished and training is due. LF_OUT_NONE means that no pass has left any slices to train on.
  ops->cur_slab = 1;
  ops->flags = LF_DF_NEWSLAB;
  // The death test runs the call in a child process, so the state here is unchanged afterwards and
  // still has to be cleaned up.
  EXPECT_DEATH(lfStep(1, ops), "ops->chain_mem, module Dataflow");
  ops->slabs[0]->shared = nullptr;
}

TEST(DataflowRun, FetchOfWrongSizeEndsTheProcess) {
  lftest::makeField(1, 1, 1, 2, 2, 3);
  // Zero in each member selects slab 0, slice (0, 0).
  LFPosition pos{};
  uint8_t out[64];
  EXPECT_DEATH(lfFetchSlice(ops, 1, &pos, nullptr, nullptr, -1, out, 11, nullptr),
               "output_size == slice_size, module Dataflow");
  // A slice is 2 * 2 * 3 = 12 bytes, and the size passed must be exactly that. The 64 bytes of out
  // play no part in the check.
  EXPECT_EQ(lfFetchSlice(ops, 1, &pos, nullptr, nullptr, -1, out, 12, nullptr), 1);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 12), patternSlab(0, 1, 1, 2, 2, 3));
}

TEST(DataflowRun, AdvanceBlockWalksSlicesVFastest) {
  lfInit();
  lfBegin(1, nullptr);
  LFVQ vq{};
  // Only the tile's v side is set, to 2. That is enough for v to wrap; u just counts on, and the
  // caller decides when the block is complete.
  vq.vbits = 1;
  LFShared shared{};
  shared.vq = &vq;
  ops->slabs[0]->shared = &shared;
  LFStage stage{};
  stage.pos.pos_u = 4;
  // pos_v0 must be set along with pos_v: after 6 and 7, v goes back to it while u moves from 4 to
  // 5.
  stage.pos.pos_v = stage.pos.pos_v0 = 6;
  stage.out_size = 5;
  uint8_t buf[32];
  stage.out = buf;
  std::vector<std::pair<int, int>> seen;
  for (int i = 0; i < 4; i++) {
    seen.push_back({stage.pos.pos_u, stage.pos.pos_v});
    lfAdvanceBlock(ops, 1, &stage);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{4, 6}, {4, 7}, {5, 6}, {5, 7}}));
  // The output pointer moves on by out_size at each call, 4 * 5 = 20 bytes here, so the slices of
  // a block lie one after another.
  EXPECT_EQ(stage.out, buf + 20);
  ops->slabs[0]->shared = nullptr;
}

} // namespace
