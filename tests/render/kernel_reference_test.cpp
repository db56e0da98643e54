// The resampling kernels against a plain per-byte reference of their blends on random
// samples and coordinates: every filter, raw and vector-quantised, with and without the
// plane-view tint, including coordinates outside the slab and frame bytes 0 left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "lf/context.h"
#include "lf/lf.h"
#include "lf/render/draw_op.h"
#include "lf/render/draw_state.h"
#include "lf/render/index_tables.h"
#include "lf/render/resample.h"

using namespace lf;

namespace {

constexpr int kWidth = 96;

// A prepared slab of 4 x 3 x 6 x 4 random 4-byte samples; vq makes it a codebook of
// 2 x 1 x 2 x 2 tiles with random codewords and random codeword numbers.
struct RandomSlab {
  LFShared sh{};
  LFSlab slab{};
  std::mt19937 rng;
  int bits = 0;

  RandomSlab(bool vq, unsigned seed) : rng(seed) {
    lfInit();
    setupFrame(0, 0, kWidth, 1);
    sh.nu = 4, sh.nv = 3, sh.ns = 6, sh.nt = 4;
    sh.bytes_per_sample = 4;
    for (int &f : sh.frac)
      f = LF_FRAC_BITS;
    slab.shared = &sh;
    slab.sample_size = 4;
    const int samples = sh.nu * sh.nv * sh.ns * sh.nt;
    if (!vq) {
      slab.samples = randomBytes(size_t(samples) * 4);
    } else {
      LFVQ *q = static_cast<LFVQ *>(std::calloc(1, sizeof(LFVQ)));
      q->ubits = q->sbits = q->tbits = 1;
      q->tiles = 40;
      q->elem_bytes = 4;
      q->codebook = randomBytes(size_t(q->tiles) * 8 * 4);
      bits = 3;
      const int tiles = samples / 8;
      uint16_t *indices = static_cast<uint16_t *>(std::malloc(size_t(tiles) * 2));
      for (int i = 0; i < tiles; i++)
        indices[i] = uint16_t(rng() % 40);
      slab.samples = reinterpret_cast<uint8_t *>(indices);
      slab.sample_size = 2;
      sh.vq = q;
    }
    EXPECT_TRUE(lfMakeIndices(&sh));
  }
  ~RandomSlab() {
    std::free(slab.samples);
    std::free(sh.hi[0]);
    if (sh.vq) {
      std::free(sh.vq->codebook);
      std::free(sh.vq);
    }
    plane_view = false;
  }
  uint8_t *randomBytes(size_t n) {
    uint8_t *p = static_cast<uint8_t *>(std::malloc(n));
    for (size_t i = 0; i < n; i++)
      p[i] = uint8_t(rng());
    return p;
  }

  // Byte k of the sample at (iu, iv, is, it), each index already within its axis or one
  // past it where the tables repeat the last entry.
  int sample(int iu, int iv, int is, int it, int k) const {
    const int *const *hi = sh.hi, *const *lo = sh.lo;
    if (!sh.vq)
      return slab.samples[4 * size_t(hi[0][iu] + lo[0][iu] + hi[1][iv] + lo[1][iv] + hi[2][is] +
                                     lo[2][is] + hi[3][it] + lo[3][it]) +
                          size_t(k)];
    const uint16_t *indices = reinterpret_cast<const uint16_t *>(slab.samples);
    const int code = indices[hi[0][iu] + hi[1][iv] + hi[2][is] + hi[3][it]];
    const size_t pos =
        (size_t(code) << bits) + size_t(lo[0][iu] + lo[1][iv] + lo[2][is] + lo[3][it]);
    return static_cast<const uint8_t *>(sh.vq->codebook)[4 * pos + size_t(k)];
  }

  // The pixel's byte k under `interp`, from the blends in their order.
  int reference(LFSpanCoord c, int interp, int k) const {
    const int n[4] = {sh.nu, sh.nv, sh.ns, sh.nt};
    int v[4] = {c.u, c.v, c.s, c.t}, i[4], w[4];
    for (int a = 0; a < 4; a++) {
      v[a] = std::clamp(v[a], 0, (n[a] << 6) - 1);
      i[a] = v[a] >> 6;
      w[a] = v[a] & 63;
    }
    auto st = [&](int du, int dv) {
      const int u = i[0] + du, vv = i[1] + dv;
      const int s0 =
          lfLerp(sample(u, vv, i[2], i[3], k), sample(u, vv, i[2] + 1, i[3], k), w[2], 6);
      const int s1 =
          lfLerp(sample(u, vv, i[2], i[3] + 1, k), sample(u, vv, i[2] + 1, i[3] + 1, k), w[2], 6);
      return lfLerp(s0, s1, w[3], 6);
    };
    auto uv = [&](int c00, int c10, int c01, int c11) {
      return lfLerp(lfLerp(c00, c10, w[0], 6), lfLerp(c01, c11, w[0], 6), w[1], 6);
    };
    int value;
    switch (interp) {
    case 0: value = sample(i[0], i[1], i[2], i[3], k); break;
    case 1:
      value = uv(sample(i[0], i[1], i[2], i[3], k), sample(i[0] + 1, i[1], i[2], i[3], k),
                 sample(i[0], i[1] + 1, i[2], i[3], k), sample(i[0] + 1, i[1] + 1, i[2], i[3], k));
      break;
    case 2: value = st(0, 0); break;
    default: value = uv(st(0, 0), st(1, 0), st(0, 1), st(1, 1)); break;
    }
    if (sh.vq && plane_view) {
      if (interp == 0)
        value += k == 1 ? 10 : 0;
      else
        value += k == 1 ? 30 : (k == 2 ? 10 : 0);
    }
    return uint8_t(value);
  }
};

TEST(KernelReference, EveryFilterMatchesThePlainBlends) {
  struct Case {
    bool vq, plane;
  };
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}})
    for (int interp = 0; interp < 4; interp++)
      for (unsigned seed = 1; seed <= 4; seed++) {
        SCOPED_TRACE(testing::Message() << "vq " << c.vq << ", plane view " << c.plane
                                        << ", interp " << interp << ", seed " << seed);
        RandomSlab r(c.vq, seed);
        plane_view = c.plane;
        // Coordinates across and beyond every axis; the ends stay in range so that only
        // the kernel's own clamping of the inner entries is exercised on some seeds.
        const int n[4] = {r.sh.nu, r.sh.nv, r.sh.ns, r.sh.nt};
        std::vector<LFSpanCoord> span(kWidth);
        for (LFSpanCoord &e : span) {
          int32_t v[4];
          for (int a = 0; a < 4; a++)
            v[a] = int32_t(r.rng() % uint32_t((n[a] + 2) << 6)) - 64;
          e = {v[0], v[1], v[2], v[3]};
        }
        const std::vector<LFSpanCoord> original = span;
        for (int i = 0; i < kWidth; i++)
          ops->draw.frame[4 * i] = uint8_t(0x5a + i);
        ops->draw.interp = interp;
        if (c.vq)
          spanVQ(&r.slab, span.data(), 0, 0, kWidth);
        else
          spanRaw(&r.slab, span.data(), 0, 0, kWidth);
        int wrong = 0;
        for (int i = 0; i < kWidth && wrong < 5; i++) {
          EXPECT_EQ(ops->draw.frame[4 * i], uint8_t(0x5a + i)) << "byte 0 of pixel " << i;
          for (int k = 1; k <= 3; k++)
            if (ops->draw.frame[4 * i + k] != r.reference(original[size_t(i)], interp, k)) {
              ADD_FAILURE() << "pixel " << i << " byte " << k << ": "
                            << int(ops->draw.frame[4 * i + k]) << " instead of "
                            << r.reference(original[size_t(i)], interp, k);
              wrong++;
            }
        }
      }
}

} // namespace
