/*
 * Checks the tables that turn a (u, v, s, t) sample into a position, and the widening of 3-byte
 * samples to 4 bytes. A position is the sum of one hi and one lo entry per axis: hi picks the
 * tile, lo the sample inside it. Raw slabs take their tile bits from ops->draw.tile,
 * vector-quantised ones from their LFVQ, so tests set one or the other after lfInit and before
 * lfMakeIndices. The tables belong to the LFShared and are freed through hi[0].
 */
#include "lf/render/index_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/support/lf_test.h"

using namespace lf;

namespace {

// Everything but the counts is zero: a null vq makes the slab raw, and the null hi[0] lets a test
// see that a failed call built no tables.
LFShared counts(int nu, int nv, int ns, int nt) {
  LFShared sh{};
  sh.nu = nu, sh.nv = nv, sh.ns = ns, sh.nt = nt;
  return sh;
}

TEST(MakeIndices, RawSlabInPlainOrder) {
  lfInit();
  std::memset(ops->draw.tile, 0, sizeof ops->draw.tile);
  LFShared sh = counts(32, 32, 256, 256);
  ASSERT_TRUE(lfMakeIndices(&sh));
  for (int i : {0, 1, 17, 31}) {
    EXPECT_EQ(sh.hi[0][i], i * 2097152);
    EXPECT_EQ(sh.hi[1][i], i * 65536);
  }
  for (int k : {0, 5, 255}) {
    EXPECT_EQ(sh.hi[2][k], k * 256);
    EXPECT_EQ(sh.hi[3][k], k);
  }
  // With tile bits of 0 a tile is one sample wide, so there is no offset within it. The bound is
  // inclusive because each table has one extra entry.
  for (int a = 0; a < 4; a++)
    for (int i = 0; i <= (a < 2 ? 32 : 256); i++)
      EXPECT_EQ(sh.lo[a][i], 0);
  // The extra entry repeats the last one, so looking up the neighbour i + 1 at the edge gives the
  // edge sample again.
  EXPECT_EQ(sh.hi[0][32], sh.hi[0][31]);
  EXPECT_EQ(sh.hi[3][256], 255);
  // One block, tables one after another.
  EXPECT_EQ(sh.hi[1], sh.hi[0] + 33);
  EXPECT_EQ(sh.lo[0], sh.hi[3] + 257);
  int *first = sh.hi[0];
  int copy[33];
  std::memcpy(copy, sh.hi[0], sizeof copy);
  ASSERT_TRUE(lfMakeIndices(&sh)); // rebuilds equal tables (the first block is released)
  EXPECT_EQ(std::memcmp(copy, sh.hi[0], sizeof copy), 0);
  (void)first;
  std::free(sh.hi[0]);
}

TEST(MakeIndices, RawTilesAddressTiledOrder) {
  lfInit();
  const int tile[4] = {1, 1, 0, 1};
  std::memcpy(ops->draw.tile, tile, sizeof tile);
  LFShared sh = counts(4, 2, 3, 4);
  ASSERT_TRUE(lfMakeIndices(&sh));
  // Every sample gets a distinct position below nu nv ns nt.
  std::vector<int> seen(4 * 2 * 3 * 4, 0);
  // 96 samples landing in 96 positions, each hit once, means the tiled order has neither gaps nor
  // overlaps.
  for (int u = 0; u < 4; u++)
    for (int v = 0; v < 2; v++)
      for (int s = 0; s < 3; s++)
        for (int t = 0; t < 4; t++) {
          const int p = sh.hi[0][u] + sh.lo[0][u] + sh.hi[1][v] + sh.lo[1][v] + sh.hi[2][s] +
                        sh.lo[2][s] + sh.hi[3][t] + sh.lo[3][t];
          ASSERT_GE(p, 0);
          ASSERT_LT(p, int(seen.size()));
          seen[p]++;
        }
  for (int c : seen)
    EXPECT_EQ(c, 1);
  std::free(sh.hi[0]);
}

TEST(MakeIndices, VQSlab) {
  lfInit();
  LFVQ vq{};
  vq.ubits = vq.vbits = 1;
  vq.sbits = vq.tbits = 2;
  vq.tiles = 256;
  LFShared sh = counts(32, 32, 256, 256);
  sh.vq = &vq;
  ASSERT_TRUE(lfMakeIndices(&sh));
  // (5 >> 1) * 32 * 256 * 256 >> 5, as a tile holds 2 * 1 * 4 * 4 = 32 samples.
  EXPECT_EQ(sh.hi[0][5], 131072);
  EXPECT_EQ(sh.lo[0][5], 32);
  EXPECT_EQ(sh.hi[3][7], 1);
  EXPECT_EQ(sh.lo[3][7], 3);
  EXPECT_EQ(sh.hi[2][7], 64);   // (7 >> 2) * 256 >> 2
  EXPECT_EQ(sh.lo[2][7], 12);   // 3 << 2
  EXPECT_EQ(sh.hi[1][3], 4096); // (3 >> 1) * 256 * 256 >> 4
  EXPECT_EQ(sh.lo[1][3], 16);   // 1 << 4
  EXPECT_EQ(sh.lo[0][32], sh.lo[0][31]);
  std::free(sh.hi[0]);
}

TEST(MakeIndices, TilesThatDoNotDivideAreFatal) {
  struct Case {
    const char *name;
    bool vq;
    int bits[4];
    LFShared sh;
    const char *message;
  } cases[] = {
      {"raw",
       false,
       {1, 1, 0, 0},
       counts(33, 32, 16, 16),
       "lfMakeIndices: nu = 33, nv = 32, ns = 16, nt = 16\nnot multiples of tile size [2, 2, 1, "
       "1]\n"},
      {"vq",
       true,
       {0, 0, 2, 2},
       counts(4, 4, 6, 8),
       "lfMakeIndices: nu = 4, nv = 4, ns = 6, nt = 8\nnot multiples of tile size [1, 1, 4, 4]\n"},
  };
  for (Case &c : cases) {
    lfInit();
    // Without this the failure would end the test program instead of returning false; it is
    // switched back on after each case.
    lfSetExitOnFailure(0);
    LFVQ vq{};
    if (c.vq) {
      vq.ubits = c.bits[0], vq.vbits = c.bits[1], vq.sbits = c.bits[2], vq.tbits = c.bits[3];
      vq.tiles = 1;
      c.sh.vq = &vq;
    } else {
      std::memcpy(ops->draw.tile, c.bits, sizeof c.bits);
    }
    bool ok = true;
    auto out = lftest::capture([&] { ok = lfMakeIndices(&c.sh); });
    EXPECT_FALSE(ok) << c.name;
    EXPECT_EQ(out.err, c.message) << c.name;
    EXPECT_EQ(lfStatus(), 1) << c.name;
    EXPECT_EQ(c.sh.hi[0], nullptr) << c.name;
    lfSetExitOnFailure(1);
  }
}

TEST(WidenSamples, CodebookGetsFillBytesFirst) {
  lfInit();
  LFVQ *vq = static_cast<LFVQ *>(std::calloc(1, sizeof(LFVQ)));
  vq->tiles = 256;
  vq->sbits = vq->tbits = 2;
  vq->elem_bytes = 3;
  uint8_t *cb = static_cast<uint8_t *>(std::malloc(256 * 16 * 3));
  // The values stay below 251, so a fill byte of 255 can't be mistaken for sample data.
  for (int i = 0; i < 256 * 16 * 3; i++)
    cb[i] = uint8_t(i % 251);
  vq->codebook = cb;
  LFShared sh = counts(4, 4, 4, 4);
  sh.vq = vq;
  LFSlab slab{};
  slab.shared = &sh;
  uint8_t *out = widenSamples(&slab, 255, 4, 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(vq->codebook, out);
  EXPECT_EQ(vq->elem_bytes, 4);
  for (int i = 0; i < 256 * 16; i++) {
    ASSERT_EQ(out[4 * i], 255) << i;
    // Sample 100 had its bytes at 300 to 302; they now sit at 401 to 403, after the fill byte at
    // 400.
    for (int k = 0; k < 3; k++)
      ASSERT_EQ(out[4 * i + 1 + k], uint8_t((3 * i + k) % 251)) << i;
  }
  EXPECT_EQ(widenSamples(&slab, 255, 4, 1), out); // already 4 bytes: unchanged
  std::free(vq->codebook);
  std::free(vq);
}

TEST(WidenSamples, RawSamples) {
  lfInit();
  struct Case {
    int bps, fill_first;
    std::vector<uint8_t> expected;
  } cases[] = {{3, 1, {255, 1, 2, 3, 255, 4, 5, 6}},
               {3, 0, {1, 2, 3, 255, 4, 5, 6, 255}},
               {4, 1, {1, 2, 3, 4, 5, 6, 7, 8}}};
  for (const Case &c : cases) {
    LFShared sh = counts(1, 1, 1, 2);
    sh.bytes_per_sample = c.bps;
    LFSlab slab{};
    slab.shared = &sh;
    // Eight bytes hold both samples after widening. At 3 bytes each they fill only the first six,
    // so the 7 and 8 written below must not appear in the result.
    slab.samples = static_cast<uint8_t *>(std::malloc(8));
    for (int i = 0; i < 8; i++)
      slab.samples[i] = uint8_t(i + 1);
    ASSERT_NE(widenSamples(&slab, 255, 4, c.fill_first), nullptr);
    EXPECT_EQ(slab.sample_size, 4);
    EXPECT_EQ(std::vector<uint8_t>(slab.samples, slab.samples + 8), c.expected);
    std::free(slab.samples);
  }
}

} // namespace
