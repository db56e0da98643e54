// The compression stages: tile-order layout, codebook descriptions and numbering,
// compress batches through the engine, their refusals and what a failed batch leaves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lf/codewords.h"
#include "lf/compress.h"
#include "lf/lf.h"
#include "lf/vq.h"
#include "tests/support/lf_test.h"
#include "tools/common/headless_view.h"

namespace {

using lftest::END;

// Samples that depend only on (s / 2 + t / 2) mod 3: every block holds the same three
// distinct 2 x 2 x 2 x 2 tiles, so any training sample finds all of them.
int fewTiles(const LFSlab *slab, const LFPosition *pos, uint8_t *out, int out_size, void *) {
  const LFShared *sh = slab->shared;
  const int bps = sh->bytes_per_sample;
  for (int i = 0; i < out_size / bps; i++) {
    const int s = i / sh->nt, t = i % sh->nt;
    const int k = (s / 2 + t / 2) % 3;
    // The 7 * index term shifts every byte of a slab, so two slabs share no tile and a batch over
    // both has six distinct ones.
    for (int b = 0; b < bps; b++)
      out[i * bps + b] = uint8_t(40 * k + 10 * b + 7 * slab->index + 1);
  }
  (void)pos;
  return 1;
}

// Fresh context with the slabs of `mask` made by a generator.
void makeSlabs(int mask, int nu, int nv, int ns, int nt, int bps, bool few = true) {
  // Both generators are static, so the addresses handed to lfGenerate stay valid after this
  // function returns. With `few` false the pattern generator is used, for fields that a small
  // codebook cannot reproduce.
  static lftest::PatternGenerator pattern;
  static LFGenerator few_gen{fewTiles, nullptr, nullptr};
  std::vector<double> attrs = lftest::createAttrs(nu, nv, ns, nt, bps);
  // lfInit is not called here: the fixture's SetUp or the test itself must have done so, and a
  // test that wants to start over calls it first.
  lfBegin(mask, nullptr);
  lfGenerate(LF_METHOD_CREATE_SLICE, attrs.data(), few ? &few_gen : &pattern.gen);
  lfEnd();
}

// Geometry that the default headless view sees whole.
void setGeometry(int mask) {
  // Each corner is six numbers: x, y, z, w and two texture coordinates. The corners go round the
  // square in order, with the uv plane at z = 1 and the st plane at z = 0.
  std::vector<double> uv, st;
  const double xy[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}},
               c[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int k = 0; k < 4; k++) {
    uv.insert(uv.end(), {xy[k][0], xy[k][1], 1, 1, c[k][0], c[k][1]});
    st.insert(st.end(), {xy[k][0], xy[k][1], 0, 1, c[k][0], c[k][1]});
  }
  lfBegin(mask, nullptr);
  lfSlabGeometry(LF_UV_PLANE, uv.data());
  lfSlabGeometry(LF_ST_PLANE, st.data());
  lfEnd();
}

// Builds the list that lfCompress reads: a key followed by its values, four of them for the tile
// size, closed by END.
std::vector<double> compressAttrs(int tu, int tv, int ts, int tt, int codewords,
                                  double frac = 0.5) {
  return {LF_ATTR_TILE_SIZE, double(tu),        double(tv),         double(ts), double(tt),
          LF_ATTR_CODEWORDS, double(codewords), LF_ATTR_TRAIN_FRAC, frac,       END};
}

// Runs one batch and returns its status. With `write_to` the file is written in the same batch as
// the compression, which leaves the slabs in memory raw; without it they become vector-quantised.
int compress(int mask, const std::vector<double> &attrs, const char *write_to = nullptr) {
  lfBegin(mask, nullptr);
  lfCompress(LF_METHOD_COMPRESS_VQ, attrs.data());
  if (write_to)
    lfWrite(LF_METHOD_WRITE_LIF, nullptr, write_to);
  lfEnd();
  return lfStatus();
}

// Looks the slab up in the current field on each call, so after lfInit and a new batch it gives
// the new slab and not a stale pointer.
LFSlab *slab(int i) { return ops->cur_field->slab[i]; }

// The raw samples that a vector-quantised slab stands for, decoded by its codebook.
std::vector<uint8_t> decode(LFSlab *sl) {
  const LFShared *sh = sl->shared;
  LFVQ *vq = sh->vq;
  // The codebook pointer may still be a trained tree; this call turns it into the plain array of
  // codewords that the next line reads. It also sets vq->type to 0, so a check of the trained type
  // has to come before the first decode.
  lfPrepareCodebook(vq);
  const uint8_t *words = static_cast<const uint8_t *>(vq->codebook);
  const uint16_t *idx = reinterpret_cast<const uint16_t *>(sl->samples);
  const int eb = vq->elem_bytes;
  // Samples per tile, such as 16 for 2 x 2 x 2 x 2 tiles; a codeword takes N * eb bytes.
  const int N = 1 << (vq->ubits + vq->vbits + vq->sbits + vq->tbits);
  std::vector<uint8_t> out;
  // Walking u, v, s, t with t fastest yields the samples in the order of the raw slab, so the
  // result compares directly with rawSamples.
  for (int u = 0; u < sh->nu; u++)
    for (int v = 0; v < sh->nv; v++)
      for (int s = 0; s < sh->ns; s++)
        for (int t = 0; t < sh->nt; t++) {
          // Tiles are numbered with u slowest and t fastest. For 4 x 4 x 12 x 12 samples in tiles
          // of edge 2 the grid is 2 x 2 x 6 x 6, and (u, v, s, t) = (1, 2, 5, 3) lies in tile ((0
          // * 2 + 1) * 6 + 2) * 6 + 1 = 49.
          const int tile = (((u >> vq->ubits) * (sh->nv >> vq->vbits) + (v >> vq->vbits)) *
                                (sh->ns >> vq->sbits) +
                            (s >> vq->sbits)) *
                               (sh->nt >> vq->tbits) +
                           (t >> vq->tbits);
          const int m[4] = {(1 << vq->ubits) - 1, (1 << vq->vbits) - 1, (1 << vq->sbits) - 1,
                            (1 << vq->tbits) - 1};
          // The low bits give the place inside the tile, in the same order. The sample (1, 2, 5,
          // 3) has low bits 1, 0, 1, 1 and so is number 11 of its tile.
          const int within = ((((u & m[0]) << vq->vbits) + (v & m[1])) << vq->sbits | (s & m[2]))
                                 << vq->tbits |
                             (t & m[3]);
          EXPECT_LT(idx[tile], vq->tiles);
          const uint8_t *w = words + (size_t(idx[tile]) * N + within) * eb;
          out.insert(out.end(), w, w + eb);
        }
  return out;
}

// Valid for raw slabs only, so the tests call it before compressing. Afterwards bytes_per_sample
// is the size of an index and `samples` holds one index per tile, so this length would reach past
// the data. The size_t cast comes first to keep the product out of int.
std::vector<uint8_t> rawSamples(const LFSlab *sl) {
  const LFShared *sh = sl->shared;
  return {sl->samples,
          sl->samples + size_t(sh->nu) * sh->nv * sh->ns * sh->nt * sh->bytes_per_sample};
}

class CompressStages : public ::testing::Test {
protected:
  void SetUp() override {
    // Drops the field of the previous test; the helpers build on whatever the current context
    // holds.
    lfInit();
    lfSetExitOnFailure(0);
  }
  void TearDown() override { lfSetExitOnFailure(1); }
};

// A context holding one slab description, for calling the gather stage directly.
struct GatherRig {
  // The context points at the slab, the slab at its description and that at the codebook, all
  // members of this object. A rig must therefore stay where it was built: a copy would point into
  // the original.
  LFContext ctx{};
  LFSlab slab{};
  LFShared shared{};
  LFVQ vq{};
  GatherRig(int ns, int nt, const int bits[4], int bps) {
    shared.ns = ns;
    shared.nt = nt;
    shared.bytes_per_sample = bps;
    shared.vq = &vq;
    // The bits are base-2 logarithms of the tile's edges in the order u, v, s, t, so {0, 0, 2, 2}
    // means 1 x 1 x 4 x 4.
    vq.ubits = bits[0];
    vq.vbits = bits[1];
    vq.sbits = bits[2];
    vq.tbits = bits[3];
    slab.shared = &shared;
    ctx.slabs[0] = &slab;
    ctx.slab_cnt = 1;
  }
  int blockBytes() const {
    // The product is taken before the shift. A block is as many whole slices as a tile spans in u
    // and v: 4 * 4 * 8 << 1 = 256 bytes for the third case below.
    return shared.bytes_per_sample * shared.ns * shared.nt << (vq.ubits + vq.vbits);
  }
};

TEST_F(CompressStages, GatherPutsEverySampleAtItsTileOrderIndex) {
  struct Case {
    int ns, nt, bits[4], bps;
  } cases[] = {{8, 8, {0, 0, 2, 2}, 3},
               {8, 8, {1, 1, 0, 0}, 3},
               {4, 8, {1, 0, 1, 2}, 4},
               {2, 2, {2, 2, 1, 1}, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "bits " << c.bits[0] << c.bits[1] << c.bits[2] << c.bits[3]);
    GatherRig rig(c.ns, c.nt, c.bits, c.bps);
    const int tu = 1 << c.bits[0], tv = 1 << c.bits[1];
    const int n = rig.blockBytes() / c.bps;
    // Each sample of the block in slice order carries its own sequence number.
    std::vector<uint8_t> in(rig.blockBytes()), out(rig.blockBytes(), 0xee);
    // Even bytes hold the low byte of i and odd ones the high byte, each plus b: sample 200 is
    // 200, 1, 202. The largest block has 256 samples, so the first byte alone tells all of them
    // apart.
    for (int i = 0; i < n; i++)
      for (int b = 0; b < c.bps; b++)
        in[size_t(i) * c.bps + b] = uint8_t((i >> (8 * (b % 2))) + b);
    LFPosition pos{};
    lfGatherBlock(&rig.ctx, 1, &pos, nullptr, in.data(), rig.blockBytes(), out.data(),
                  rig.blockBytes(), nullptr);
    // Counts how often each output place is named. The n samples must fill the n places once each,
    // which also excludes two samples sharing a place.
    std::vector<int> hits(n, 0);
    int seq = 0;
    // The loops run in slice order, so `seq` is the number that the sample got when `in` was
    // filled.
    for (int u = 0; u < tu; u++)
      for (int v = 0; v < tv; v++)
        for (int s = 0; s < c.ns; s++)
          for (int t = 0; t < c.nt; t++, seq++) {
            const int idx = lfGatherIndex(&rig.shared, &rig.vq, u, v, s, t);
            ASSERT_GE(idx, 0);
            ASSERT_LT(idx, n);
            hits[idx]++;
            ASSERT_EQ(std::memcmp(&out[size_t(idx) * c.bps], &in[size_t(seq) * c.bps], c.bps), 0);
          }
    for (int h : hits)
      ASSERT_EQ(h, 1); // a permutation: tile order round-trips to slice order
  }
  // The layout examples: (s, t) = (5, 2) of 8 x 8 slices in 1 x 1 x 4 x 4 tiles, and
  // (u', v', s, t) in 2 x 2 x 1 x 1 tiles.
  const int defaults[4] = {0, 0, 2, 2}, uv[4] = {1, 1, 0, 0};
  GatherRig a(8, 8, defaults, 3), b(8, 8, uv, 3);
  // Sample (5, 2) lies in tile row 1, column 0, which is tile 2 and starts at 2 * 16 = 32; inside
  // it is at (1, 2), or 1 * 4 + 2 = 6.
  EXPECT_EQ(lfGatherIndex(&a.shared, &a.vq, 0, 0, 5, 2), 38);
  // Each (s, t) is a tile of its own with four samples, one per slice. (3, 5) is tile 29, and (u',
  // v') = (1, 0) is place 2 in it, giving 118.
  EXPECT_EQ(lfGatherIndex(&b.shared, &b.vq, 1, 0, 3, 5), (3 * 8 + 5) * 4 + 2);
}

using CompressStagesDeathTest = CompressStages;

TEST_F(CompressStagesDeathTest, StageChecksReportTheirConditions) {
  // The threadsafe style runs the test binary anew for each death statement instead of going on in
  // a plain fork, which matters when a process may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int bits[4] = {0, 0, 1, 1};
  GatherRig rig(4, 4, bits, 3);
  // Twice the 48 bytes of a block, so the sizes of size + 1 and size + 3 passed below still lie
  // within the buffer. Input and output can share it because every call is expected to end at a
  // check.
  std::vector<uint8_t> buf(size_t(rig.blockBytes()) * 2);
  LFPosition pos{};
  const int size = rig.blockBytes();
  EXPECT_DEATH(
      lfGatherBlock(&rig.ctx, 1, &pos, nullptr, buf.data(), size - 1, buf.data(), size, nullptr),
      "block_size == input_size");
  EXPECT_DEATH(
      lfGatherBlock(&rig.ctx, 1, &pos, nullptr, buf.data(), size, buf.data(), size + 3, nullptr),
      "block_size == output_size");
  EXPECT_DEATH(
      lfEncodeBlock(&rig.ctx, 1, &pos, nullptr, buf.data(), size + 1, buf.data(), 8, nullptr),
      "input_size == block_size");
  rig.vq.type = 0; // no trained codebook
  EXPECT_DEATH(lfEncodeBlock(&rig.ctx, 1, &pos, nullptr, buf.data(), size, buf.data(), 8, nullptr),
               "vq->type == LF_VQ_LINEAR_VQ \\|\\| vq->type == LF_VQ_TREE_VQ");
  // A codebook whose codewords have another size writes no index.
  std::vector<uint8_t> tiles(64 * 6, 9);
  // The codewords are trained with 6 bytes, but a 2 x 2 tile of three-byte samples has 12. The
  // encoder then writes no bits, while the 8 output bytes call for four indices of 16 bits.
  int got = 0;
  rig.vq.codebook = lfVQTrain(tiles.data(), tiles.size(), 1, 2, 6, &got);
  rig.vq.type = LF_VQ_TREE_VQ;
  rig.vq.elem_bytes = 3;
  EXPECT_DEATH(lfEncodeBlock(&rig.ctx, 1, &pos, nullptr, buf.data(), size, buf.data(), 8, nullptr),
               "last_bit_offset == \\(output_size \\* 8\\)");
  // The rig does not own its codebook. The death statement ran in a child process, so the tree
  // still exists here and has to be freed.
  lfVQFreeTree(rig.vq.codebook);
}

TEST_F(CompressStages, CompressAloneGivesRawSlabsACodebookAndIndices) {
  makeSlabs(0x3, 4, 4, 12, 12, 3);
  // The raw samples are copied first, since the compression replaces what slab->samples holds.
  const std::vector<uint8_t> raw0 = rawSamples(slab(0)), raw1 = rawSamples(slab(1));
  ASSERT_EQ(compress(0x3, compressAttrs(2, 2, 2, 2, 64)), 0);
  for (int i : {0, 1}) {
    LFSlab *sl = slab(i);
    ASSERT_NE(sl->shared->vq, nullptr);
    // A sample is now one 16-bit index, whatever the colour samples took; their size lives on in
    // vq->elem_bytes.
    EXPECT_EQ(sl->shared->bytes_per_sample, 2);
    EXPECT_EQ(sl->shared->vq, slab(0)->shared->vq); // one codebook for the batch
  }
  LFVQ *vq = slab(0)->shared->vq;
  EXPECT_EQ(vq->number, 0);
  EXPECT_EQ(vq->tiles, 6); // three distinct tiles per slab, two slabs
  EXPECT_EQ(vq->elem_bytes, 3);
  EXPECT_EQ(vq->type, LF_VQ_TREE_VQ);
  // Packs the four logarithms two bits each: 0x55 is 01 01 01 01, an edge of 2 in every direction.
  EXPECT_EQ((vq->ubits << 6) | (vq->vbits << 4) | (vq->sbits << 2) | vq->tbits, 0x55);
  EXPECT_DOUBLE_EQ(vq->train_frac, 0.5);
  EXPECT_EQ(decode(slab(0)), raw0); // lossless: the codebook holds every tile
  EXPECT_EQ(decode(slab(1)), raw1);
  // The decoding above has prepared the codebook: it is a plain array now and no longer the tree
  // checked for earlier.
  EXPECT_EQ(vq->type, 0);
  void *words = vq->codebook;
  lfPrepareCodebook(vq); // a second preparation changes nothing
  EXPECT_EQ(vq->codebook, words);
  lfPrepareCodebook(nullptr);
}

TEST_F(CompressStages, EveryCompressingGroupIsLossless) {
  // A raw file of the few-tile field, the source of the read groups.
  const std::string raw_path = testing::TempDir() + "compress_groups_raw.lif";
  const std::string out_path = testing::TempDir() + "compress_groups_out.lif";
  // Slabs 0 and 2 with a gap at 1, so code that takes the slabs of a batch to be numbered without
  // gaps would fail here.
  makeSlabs(0x5, 4, 4, 8, 8, 3);
  const std::vector<uint8_t> raw0 = rawSamples(slab(0)), raw2 = rawSamples(slab(2));
  lfBegin(0x5, nullptr);
  lfWrite(LF_METHOD_WRITE_LIF, nullptr, raw_path.c_str());
  lfEnd();
  ASSERT_EQ(lfStatus(), 0);
  static LFGenerator few_gen{fewTiles, nullptr, nullptr};
  const std::vector<double> create = lftest::createAttrs(4, 4, 8, 8, 3);
  const std::vector<double> attrs = compressAttrs(2, 2, 2, 2, 32);
  struct Case {
    const char *group;
    bool create, write;
  } cases[] = {{"[read, compress]", false, false},
               {"[read, compress, write]", false, true},
               {"[create, compress]", true, false},
               {"[create, compress, write]", true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.group);
    // Each group has to begin without the slabs of the previous one, which are already compressed
    // and would be refused.
    lfInit();
    lfBegin(0x5, nullptr);
    if (c.create)
      lfGenerate(LF_METHOD_CREATE_SLICE, create.data(), &few_gen);
    else
      lfRead(LF_METHOD_READ_LIF, nullptr, raw_path.c_str());
    lfCompress(LF_METHOD_COMPRESS_VQ, attrs.data());
    if (c.write)
      lfWrite(LF_METHOD_WRITE_LIF, nullptr, out_path.c_str());
    lfEnd();
    ASSERT_EQ(lfStatus(), 0);
    if (c.write) { // the field is in the file: load it
      lfInit();
      lfBegin(LF_ALL_SLABS, nullptr);
      lfRead(LF_METHOD_READ_LIF, nullptr, out_path.c_str());
      lfEnd();
      ASSERT_EQ(lfStatus(), 0);
    }
    // The pointers are asserted first because the checks below follow them.
    ASSERT_TRUE(slab(0) && slab(2) && slab(0)->samples && slab(0)->shared->vq);
    EXPECT_EQ(slab(0)->shared->vq, slab(2)->shared->vq);
    EXPECT_EQ(slab(0)->shared->vq->tiles, 6);
    EXPECT_EQ(decode(slab(0)), raw0);
    EXPECT_EQ(decode(slab(2)), raw2);
  }
  std::remove(raw_path.c_str());
  std::remove(out_path.c_str());
}

TEST_F(CompressStages, DefaultsAreOneByOneByFourByFourTiles) {
  makeSlabs(0x1, 2, 2, 8, 8, 4);
  const std::vector<double> none{END};
  ASSERT_EQ(compress(0x1, none), 0);
  const LFVQ *vq = slab(0)->shared->vq;
  // 0x0a is 00 00 10 10: logarithms 0, 0, 2, 2.
  EXPECT_EQ((vq->ubits << 6) | (vq->vbits << 4) | (vq->sbits << 2) | vq->tbits, 0x0a);
  // The expected value passes through float as well: 0.01f widened to double is about
  // 0.0099999998, too far from 0.01 for EXPECT_DOUBLE_EQ.
  EXPECT_DOUBLE_EQ(vq->train_frac, double(0.01f));
  EXPECT_EQ(vq->elem_bytes, 4);
}

TEST_F(CompressStages, CodebookNumbersAvoidThoseOfOtherSlabs) {
  makeSlabs(0x7, 2, 2, 4, 4, 3); // one sample description for all three slabs
  const std::vector<uint8_t> raw2 = rawSamples(slab(2));
  ASSERT_EQ(compress(0x1, compressAttrs(1, 1, 2, 2, 8)), 0);
  EXPECT_EQ(slab(0)->shared->vq->number, 0);
  // The other slabs keep describing their raw samples.
  for (int i : {1, 2}) {
    // The three slabs began with one common description. Had the compression changed it in place,
    // slabs 1 and 2 would claim a codebook and two-byte samples for data that is still raw.
    EXPECT_NE(slab(i)->shared, slab(0)->shared);
    EXPECT_EQ(slab(i)->shared->vq, nullptr);
    EXPECT_EQ(slab(i)->shared->bytes_per_sample, 3);
  }
  EXPECT_EQ(rawSamples(slab(2)), raw2);
  // Number 0 is taken by slab 0, which is not part of this batch, so the new codebook must get 1
  // and slab 0 must keep its own.
  ASSERT_EQ(compress(0x2, compressAttrs(1, 1, 2, 2, 8)), 0);
  EXPECT_EQ(slab(1)->shared->vq->number, 1);
  EXPECT_EQ(slab(0)->shared->vq->number, 0);
}

TEST_F(CompressStages, RefusesWhatItCannotCompress) {
  struct Case {
    const char *what;
    std::vector<double> attrs;
    const char *message;
  } cases[] = {
      {"tiles that do not divide", compressAttrs(1, 1, 4, 4, 8), "do not divide slab 0"},
      {"a size not a power of two", compressAttrs(1, 1, 3, 2, 8), "powers of two"},
      {"too many codewords", compressAttrs(1, 1, 2, 2, 70000), "cannot train 70000 codewords"},
      // 1e300 of the slices: a sample whose byte count is beyond 64 bits.
      {"a training sample no pass can hold", compressAttrs(1, 1, 2, 2, 8, 1e300),
       "the training sample of these slabs takes 9223372036854775807 bytes"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    lfInit();
    // Slices of 6 x 6 make each case fail for its own reason: 4 does not divide 6, while 3 x 2
    // does divide the slice and is refused only as not a power of two. 70000 codewords are more
    // than 16-bit indices can name.
    makeSlabs(0x1, 2, 2, 6, 6, 3);
    const std::vector<uint8_t> raw = rawSamples(slab(0));
    int status = 0;
    auto cap = lftest::capture([&] { status = compress(0x1, c.attrs); });
    EXPECT_EQ(status, 1);
    EXPECT_NE(cap.err.find(c.message), std::string::npos) << cap.err;
    // The batch is refused as a whole: the slab gets no codebook and its samples stay as they
    // were.
    EXPECT_EQ(slab(0)->shared->vq, nullptr);
    EXPECT_EQ(rawSamples(slab(0)), raw);
  }
  // Compressed slabs hold indices, not samples: a second compress is refused.
  lfInit();
  makeSlabs(0x1, 2, 2, 4, 4, 3);
  ASSERT_EQ(compress(0x1, compressAttrs(1, 1, 2, 2, 8)), 0);
  int status = 0;
  auto cap = lftest::capture([&] { status = compress(0x1, compressAttrs(1, 1, 2, 2, 8)); });
  EXPECT_EQ(status, 1);
  EXPECT_NE(cap.err.find("does not hold raw colour samples"), std::string::npos) << cap.err;
}

// The compression itself can succeed here and only the write fails, as its directory does not
// exist. Slabs must not be left compressed by a batch that did not complete.
TEST_F(CompressStages, FailedCompressWriteLeavesTheRawField) {
  makeSlabs(0x3, 2, 2, 4, 4, 3);
  const std::vector<uint8_t> raw = rawSamples(slab(1));
  int status = 0;
  lftest::capture(
      [&] { status = compress(0x3, compressAttrs(1, 1, 2, 2, 8), "/nonexistent-dir/out.lif"); });
  EXPECT_EQ(status, 1);
  for (int i : {0, 1}) {
    EXPECT_EQ(slab(i)->shared->vq, nullptr);
    EXPECT_EQ(slab(i)->shared->bytes_per_sample, 3);
  }
  EXPECT_EQ(rawSamples(slab(1)), raw);
}

std::vector<uint8_t> render() {
  HeadlessView view;
  view.width = view.height = 64;
  std::vector<uint8_t> frame;
  EXPECT_EQ(headlessRender(view, &frame), 0);
  return frame;
}

TEST_F(CompressStages, CompressedFieldRendersAsRawAndAsItsWrittenFile) {
  const std::string path = testing::TempDir() + "compress_stages_roundtrip.lif";
  // Lossless codebook: the compressed field renders exactly as the raw one.
  makeSlabs(0x1, 4, 4, 16, 16, 3);
  setGeometry(0x1);
  const std::vector<uint8_t> raw_frame = render();
  // 64 codewords are ample for the three distinct tiles, so the frames can be compared for
  // equality and not just closeness.
  ASSERT_EQ(compress(0x1, compressAttrs(2, 2, 2, 2, 64)), 0);
  EXPECT_EQ(render(), raw_frame);

  // A lossy codebook: compress -> render equals compress -> write -> read -> render,
  // whether the write follows the compress in one batch or comes later.
  for (bool one_batch : {false, true}) {
    SCOPED_TRACE(one_batch ? "[compress, write]" : "[compress] then [write]");
    lfInit();
    // The pattern field takes the place of the few-tile one, and 16 codewords are asked for, so
    // that the codebook has to approximate.
    makeSlabs(0x3, 4, 4, 16, 16, 3, false);
    setGeometry(0x3);
    if (one_batch) {
      ASSERT_EQ(compress(0x3, compressAttrs(2, 2, 2, 2, 16), path.c_str()), 0);
      EXPECT_EQ(slab(0)->shared->vq, nullptr); // memory keeps the raw field
    }
    // In the one-batch run this is a second compression. It is possible because the first, written
    // in its own batch, left raw samples in memory; compressed slabs would be refused.
    ASSERT_EQ(compress(0x3, compressAttrs(2, 2, 2, 2, 16)), 0);
    const std::vector<uint8_t> frame = render();
    // Guards the later comparison, which two empty frames would also satisfy.
    EXPECT_NE(frame, std::vector<uint8_t>());
    if (!one_batch) {
      lfBegin(0x3, nullptr);
      lfWrite(LF_METHOD_WRITE_LIF, nullptr, path.c_str());
      lfEnd();
      ASSERT_EQ(lfStatus(), 0);
    }
    // Empties the memory, so what follows comes from the file alone.
    lfInit();
    lfBegin(LF_ALL_SLABS, nullptr);
    lfRead(LF_METHOD_READ_LIF, nullptr, path.c_str());
    lfEnd();
    ASSERT_EQ(lfStatus(), 0);
    ASSERT_NE(slab(1), nullptr);
    ASSERT_NE(slab(1)->shared->vq, nullptr);
    EXPECT_EQ(slab(0)->shared->vq, slab(1)->shared->vq);
    // Only here do the file and `frame` stem from one compression. In the one-batch run the file
    // was written by the earlier compression, not by the one that was rendered.
    if (!one_batch) {
      EXPECT_EQ(render(), frame);
    }
  }
  std::remove(path.c_str());
}

} // namespace
