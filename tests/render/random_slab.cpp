// The random slab of the kernel tests.
#include "tests/render/random_slab.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "lf/render/draw_op.h"
#include "lf/render/index_tables.h"

namespace rtest {

// The generator is seeded first and then drawn from in a fixed order, so equal arguments give
// equal slabs. The sizes and the tile layout are filled in before lfMakeIndices is called on them
// at the end.
RandomSlab::RandomSlab(const int n[4], const int tile_bits[4], bool vq, int codewords,
                       unsigned seed, int row_width, bool out_of_range)
    : rng(seed) {
  lfInit();
  EXPECT_TRUE(lf::setupFrame(0, 0, row_width, 1));
  sh.nu = n[0], sh.nv = n[1], sh.ns = n[2], sh.nt = n[3];
  sh.bytes_per_sample = 4;
  for (int &f : sh.frac)
    f = LF_FRAC_BITS;
  slab.shared = &sh;
  slab.sample_size = 4;
  const int samples = n[0] * n[1] * n[2] * n[3];
  if (!vq) {
    std::memcpy(ops->draw.tile, tile_bits, sizeof ops->draw.tile);
    slab.samples = randomBytes(size_t(samples) * 4);
  } else {
    LFVQ *q = static_cast<LFVQ *>(std::calloc(1, sizeof(LFVQ)));
    q->ubits = tile_bits[0], q->vbits = tile_bits[1], q->sbits = tile_bits[2],
    q->tbits = tile_bits[3];
    const int bits = q->ubits + q->vbits + q->sbits + q->tbits;
    q->tiles = codewords;
    q->elem_bytes = 4;
    // Each codeword holds 2^bits samples of 4 bytes: 40 codewords with 3 tile bits take 40 * 8 * 4
    // = 1280 bytes.
    q->codebook = randomBytes(size_t(codewords) << bits << 2);
    // One number per tile: 4 x 3 x 6 x 4 = 288 samples with 3 tile bits give 36. Each axis length
    // has to be a multiple of its tile size.
    const int numbers = samples >> bits;
    uint16_t *indices = static_cast<uint16_t *>(std::malloc(size_t(numbers) * 2));
    // About one number in 16 becomes 0xfffd to 0xffff when out_of_range is set. The others are
    // taken modulo codewords, which must not be 0.
    for (int i = 0; i < numbers; i++)
      indices[i] = out_of_range && rng() % 16 == 0 ? uint16_t(0xffff - rng() % 3)
                                                   : uint16_t(rng() % unsigned(codewords));
    slab.samples = reinterpret_cast<uint8_t *>(indices);
    slab.sample_size = 2;
    sh.vq = q;
  }
  EXPECT_TRUE(lfMakeIndices(&sh));
}

// The buffers come from malloc or calloc, hence free. The codebook goes before the LFVQ that
// points to it. plane_view is a global that tests set while a slab is alive, so it is reset for
// the next one.
RandomSlab::~RandomSlab() {
  std::free(slab.samples);
  std::free(sh.hi[0]);
  if (sh.vq) {
    std::free(sh.vq->codebook);
    std::free(sh.vq);
  }
  plane_view = false;
}

uint8_t *RandomSlab::randomBytes(size_t count) {
  uint8_t *p = static_cast<uint8_t *>(std::malloc(count));
  for (size_t i = 0; i < count; i++)
    p[i] = uint8_t(rng());
  return p;
}

std::vector<LFSpanCoord> RandomSlab::randomSpan(int count) {
  const int n[4] = {sh.nu, sh.nv, sh.ns, sh.nt};
  std::vector<LFSpanCoord> span(static_cast<size_t>(count));
  for (LFSpanCoord &c : span) {
    int32_t v[4];
    // With 64 steps to a sample, an axis of 4 gives values from -64 to 319, around its extent of 0
    // to 256. The cast to signed comes before the subtraction so that values can go negative.
    for (int a = 0; a < 4; a++)
      v[a] = int32_t(rng() % uint32_t((n[a] + 2) << 6)) - 64;
    c = {v[0], v[1], v[2], v[3]};
  }
  return span;
}

int RandomSlab::sample(int iu, int iv, int is, int it, int k) const {
  const int *const *hi = sh.hi, *const *lo = sh.lo;
  if (!sh.vq)
    return slab.samples[4 * size_t(hi[0][iu] + lo[0][iu] + hi[1][iv] + lo[1][iv] + hi[2][is] +
                                   lo[2][is] + hi[3][it] + lo[3][it]) +
                        size_t(k)];
  const LFVQ *q = sh.vq;
  const int bits = q->ubits + q->vbits + q->sbits + q->tbits;
  const uint16_t *indices = reinterpret_cast<const uint16_t *>(slab.samples);
  // The hi parts alone add up to the tile's place in the index array; the lo parts then pick the
  // sample inside the codeword. With 40 codewords, number 0xffff reads codeword 39.
  const int code =
      std::min<int>(indices[hi[0][iu] + hi[1][iv] + hi[2][is] + hi[3][it]], q->tiles - 1);
  const size_t pos = (size_t(code) << bits) + size_t(lo[0][iu] + lo[1][iv] + lo[2][is] + lo[3][it]);
  return static_cast<const uint8_t *>(q->codebook)[4 * pos + size_t(k)];
}

} // namespace rtest
