/*
 * Checks the resampling kernels pixel by pixel against values worked out in the test itself. A
 * tiny four-dimensional slab is built by hand, a span of fixed-point coordinates (64 steps to a
 * sample) is drawn into a one-row frame, and the bytes of a pixel are compared with the stored
 * samples or with nested lfLerp calls. The same field can be turned into codewords, so the raw and
 * the vector-quantised kernels answer to one expectation. Frame, filter and plane_view are global
 * state, set before a draw and, for plane_view, put back afterwards.
 */
#include "lf/render/resample.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "lf/render/draw_op.h"
#include "lf/render/index_tables.h"

using namespace lf;

namespace {

// The shift floors the signed product, so a falling blend rounds away from a: 200 to 100 at weight
// 63 gives -6300 >> 6 = -99, hence 101, while 100 to 200 gives 6300 >> 6 = 98, hence 198.
TEST(Lerp, RoundsTowardMinusInfinity) {
  struct Case {
    int a, b, w, expected;
  } cases[] = {{200, 100, 32, 150}, {100, 200, 63, 198}, {200, 100, 63, 101},
               {7, 7, 40, 7},       {0, 255, 0, 0},      {255, 0, 1, 251}};
  for (const Case &c : cases)
    EXPECT_EQ(lfLerp(c.a, c.b, c.w, 6), c.expected) << c.a << " " << c.b << " " << c.w;
}

// A prepared 2 x 2 x 2 x 2 raw slab whose sample (u, v, s, t) has the bytes
// (255, 10 + 100 u + 40 v, 20 + 80 s + 30 t, 16 (u v s t as bits)), and a one-row frame.
struct Kernel {
  LFShared sh{};
  LFSlab slab{};
  static uint8_t byte(int u, int v, int s, int t, int k) {
    switch (k) {
    case 1: return uint8_t(10 + 100 * u + 40 * v);
    case 2: return uint8_t(20 + 80 * s + 30 * t);
    case 3: return uint8_t(16 * (8 * u + 4 * v + 2 * s + t));
    default: return 255;
    }
  }
  Kernel() {
    lfInit();
    setupFrame(0, 0, 8, 1);
    clearFrame();
    sh.nu = sh.nv = sh.ns = sh.nt = 2;
    sh.bytes_per_sample = 4;
    for (int &f : sh.frac)
      f = LF_FRAC_BITS;
    lfMakeIndices(&sh);
    // Points into this very object, so a Kernel must stay where it was built and not be copied.
    slab.shared = &sh;
    slab.sample_size = 4;
    slab.samples = static_cast<uint8_t *>(std::malloc(16 * 4));
    for (int i = 0; i < 16; i++)
      for (int k = 0; k < 4; k++)
        slab.samples[4 * i + k] = byte(i >> 3, (i >> 2) & 1, (i >> 1) & 1, i & 1, k);
  }
  ~Kernel() {
    std::free(slab.samples);
    std::free(sh.hi[0]);
    if (sh.vq) {
      std::free(sh.vq->codebook);
      std::free(sh.vq);
    }
  }
  // Draws the span at x0 = 0 with `interp` and returns pixel x.
  std::vector<uint8_t> draw(std::vector<LFSpanCoord> span, int interp, int x = 0) {
    ops->draw.interp = interp;
    if (sh.vq)
      spanVQ(&slab, span.data(), 0, 0, int(span.size()));
    else
      spanRaw(&slab, span.data(), 0, 0, int(span.size()));
    return std::vector<uint8_t>(ops->draw.frame + 4 * x, ops->draw.frame + 4 * x + 4);
  }
  // Byte 0 is expected as 0 though the slab stores 255 there: the kernels leave that byte of the
  // frame as it was after clearFrame.
  std::vector<uint8_t> sample(int u, int v, int s, int t) {
    return {0, byte(u, v, s, t, 1), byte(u, v, s, t, 2), byte(u, v, s, t, 3)};
  }
  // The same field as one codeword per (u, v) slice of 2 x 2 samples, in reverse order
  // of the slices so that codeword numbers differ from tile numbers.
  void toVQ() {
    LFVQ *vq = static_cast<LFVQ *>(std::calloc(1, sizeof(LFVQ)));
    vq->tiles = 4;
    vq->sbits = vq->tbits = 1;
    vq->elem_bytes = 4;
    uint8_t *codebook = static_cast<uint8_t *>(std::malloc(64));
    uint16_t *indices = static_cast<uint16_t *>(std::malloc(8));
    for (int uv = 0; uv < 4; uv++) {
      indices[uv] = uint16_t(3 - uv);
      std::memcpy(codebook + 16 * (3 - uv), slab.samples + 16 * uv, 16);
    }
    vq->codebook = codebook;
    // The raw samples are already copied into the codebook. From here on slab.samples owns the
    // two-byte codeword numbers, which the destructor frees the same way.
    std::free(slab.samples);
    slab.samples = reinterpret_cast<uint8_t *>(indices);
    slab.sample_size = 2;
    sh.vq = vq;
    lfMakeIndices(&sh);
  }
};

LFSpanCoord coord(int u, int v, int s, int t) { return LFSpanCoord{u, v, s, t}; }

TEST(SpanKernels, ZeroBlendFactorsGiveTheSampleUnderEveryFilter) {
  for (bool vq : {false, true}) {
    Kernel k;
    if (vq)
      k.toVQ();
    for (int interp = 0; interp < 4; interp++)
      for (int i = 0; i < 16; i++) {
        const int u = i >> 3, v = (i >> 2) & 1, s = (i >> 1) & 1, t = i & 1;
        EXPECT_EQ(k.draw({coord(u * 64, v * 64, s * 64, t * 64)}, interp), k.sample(u, v, s, t))
            << "vq " << vq << " interp " << interp << " sample " << i;
      }
  }
}

// Each lfLerp floors, so the order of the blends can show in the result: s, then t within a (u, v)
// slice, then u, then v. For byte 2 the s, t filter gives lerp(lerp(20, 100, 32), lerp(50, 130,
// 32), 8) = lerp(60, 90, 8) = 63.
TEST(SpanKernels, FiltersBlendInTheirOrder) {
  Kernel k;
  const LFSpanCoord c = coord(16, 48, 32, 8); // wu 16, wv 48, ws 32, wt 8
  auto B = [&](int u, int v, int s, int t, int b) { return int(Kernel::byte(u, v, s, t, b)); };
  auto st = [&](int u, int v, int b) {
    return lfLerp(lfLerp(B(u, v, 0, 0, b), B(u, v, 1, 0, b), 32, 6),
                  lfLerp(B(u, v, 0, 1, b), B(u, v, 1, 1, b), 32, 6), 8, 6);
  };
  auto uvOf = [&](int c00, int c10, int c01, int c11) {
    return lfLerp(lfLerp(c00, c10, 16, 6), lfLerp(c01, c11, 16, 6), 48, 6);
  };
  for (int b = 1; b <= 3; b++) {
    EXPECT_EQ(k.draw({c}, 0)[b], B(0, 0, 0, 0, b));
    EXPECT_EQ(k.draw({c}, 1)[b],
              uvOf(B(0, 0, 0, 0, b), B(1, 0, 0, 0, b), B(0, 1, 0, 0, b), B(1, 1, 0, 0, b)));
    EXPECT_EQ(k.draw({c}, 2)[b], st(0, 0, b));
    EXPECT_EQ(k.draw({c}, 3)[b], uvOf(st(0, 0, b), st(1, 0, b), st(0, 1, b), st(1, 1, b)));
  }
  // Spot value: byte 1 under the u, v filter: lerp(lerp(10, 110, 16), lerp(50, 150, 16), 48).
  EXPECT_EQ(k.draw({c}, 1)[1], 65);
}

TEST(SpanKernels, LastSampleIsItsOwnNeighbour) {
  Kernel k;
  // u = 104 is sample 1 with weight 40 toward a sample 2 that does not exist; blending sample 1
  // with itself gives the value at u = 64.
  EXPECT_EQ(k.draw({coord(64 + 40, 0, 0, 0)}, 1), k.draw({coord(64, 0, 0, 0)}, 1));
  EXPECT_EQ(k.draw({coord(0, 0, 64 + 63, 64 + 63)}, 3), k.sample(0, 0, 1, 1));
}

TEST(SpanKernels, CoordinatesOutsideTheSlabAreClamped) {
  Kernel k;
  // Out of range at the first pixel only, and (beyond what the ends show) in the middle.
  std::vector<LFSpanCoord> span = {coord(-5, 0, 0, 0), coord(64, 64, 64, 64),
                                   coord(100000, -70000, 2000000, 64), coord(0, 64, 0, 64)};
  k.draw(span, 0);
  const uint8_t *f = ops->draw.frame;
  EXPECT_EQ(std::vector<uint8_t>(f, f + 4), k.sample(0, 0, 0, 0));
  EXPECT_EQ(std::vector<uint8_t>(f + 8, f + 12), k.sample(1, 0, 1, 1));
  EXPECT_EQ(std::vector<uint8_t>(f + 12, f + 16), k.sample(0, 1, 0, 1));
  std::vector<LFSpanCoord> clamped = {coord(-5, 300, 0, 127)};
  // 127 is 2 * 64 - 1, the largest coordinate still inside the last of two samples; 300 comes down
  // to it and -5 goes up to 0.
  clampSpan(clamped.data(), 1, 127, 127, 127, 127);
  EXPECT_EQ(clamped[0].u, 0);
  EXPECT_EQ(clamped[0].v, 127);
  EXPECT_EQ(clamped[0].t, 127);
}

TEST(SpanVQ, PlaneViewTintsWrittenBytes) {
  Kernel k;
  k.slab.samples[0 * 4 + 1] = 255; // sample (0,0,0,0) byte 1
  k.toVQ();
  plane_view = true;
  const std::vector<uint8_t> point = k.draw({coord(0, 0, 0, 0)}, 0);
  const std::vector<uint8_t> bilinear = k.draw({coord(0, 0, 0, 0)}, 2);
  plane_view = false;
  const std::vector<uint8_t> plain = k.draw({coord(0, 0, 0, 0)}, 0);
  EXPECT_EQ(point[1], 9); // 255 + 10 wraps
  EXPECT_EQ(point[2], plain[2]);
  // Under the s, t filter the tint is 30 on byte 1 and 10 on byte 2. With zero fractions the blend
  // equals the point sample, so plain serves as the base; 255 + 30 wraps to 29.
  EXPECT_EQ(bilinear[1], uint8_t(plain[1] + 30));
  EXPECT_EQ(bilinear[2], uint8_t(plain[2] + 10));
  EXPECT_EQ(bilinear[3], plain[3]);
}

TEST(SpanVQ, CodewordNumbersAreUnsignedAndBounded) {
  Kernel k;
  k.toVQ();
  // A codebook of 40000 codewords where the slices use numbers 39996 .. 39999.
  LFVQ *vq = k.sh.vq;
  // Above 32767, so a number read as signed 16 bits would turn negative: 39996 would become
  // -25540.
  const int tiles = 40000;
  // The unused codewords stay zero, a value no sample has in byte 1, so picking a wrong one of
  // them is noticed.
  uint8_t *big = static_cast<uint8_t *>(std::calloc(size_t(tiles) * 16, 1));
  std::memcpy(big + size_t(tiles - 4) * 16, vq->codebook, 64);
  std::free(vq->codebook);
  vq->codebook = big;
  vq->tiles = tiles;
  auto *idx = reinterpret_cast<uint16_t *>(k.slab.samples);
  for (int i = 0; i < 4; i++)
    idx[i] = uint16_t(idx[i] + tiles - 4);
  for (int i = 0; i < 16; i++) {
    const int u = i >> 3, v = (i >> 2) & 1, s = (i >> 1) & 1, t = i & 1;
    EXPECT_EQ(k.draw({coord(u * 64, v * 64, s * 64, t * 64)}, 0), k.sample(u, v, s, t)) << i;
  }
  // A number beyond the codebook reads its last codeword, never past it.
  idx[0] = 65535;
  EXPECT_EQ(k.draw({coord(0, 0, 0, 0)}, 0), k.sample(0, 0, 0, 0)); // codeword 39999 is slice (0, 0)
}

} // namespace
