// The resampling kernels against a plain per-byte reference of their blends on random
// samples and coordinates: every filter, raw and vector-quantised (codeword numbers beyond
// the codebook included), with and without the plane-view tint, including coordinates
// outside the slab and frame bytes 0 left alone.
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
#include "tests/render/random_slab.h"

using namespace lf;

namespace {

constexpr int kWidth = 96;

// The pixel's byte k under `interp` on slab r, from the blends in their order.
int reference(const rtest::RandomSlab &r, LFSpanCoord c, int interp, int k) {
  const LFShared &sh = r.sh;
  auto sample = [&](int iu, int iv, int is, int it, int kk) {
    return r.sample(iu, iv, is, it, kk);
  };
  const int n[4] = {sh.nu, sh.nv, sh.ns, sh.nt};
  int v[4] = {c.u, c.v, c.s, c.t}, i[4], w[4];
  for (int a = 0; a < 4; a++) {
    v[a] = std::clamp(v[a], 0, (n[a] << 6) - 1);
    i[a] = v[a] >> 6;
    w[a] = v[a] & 63;
  }
  auto st = [&](int du, int dv) {
    const int u = i[0] + du, vv = i[1] + dv;
    const int s0 = lfLerp(sample(u, vv, i[2], i[3], k), sample(u, vv, i[2] + 1, i[3], k), w[2], 6);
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

TEST(KernelReference, EveryFilterMatchesThePlainBlends) {
  struct Case {
    bool vq, plane;
  };
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}})
    for (int interp = 0; interp < 4; interp++)
      for (unsigned seed = 1; seed <= 4; seed++) {
        SCOPED_TRACE(testing::Message() << "vq " << c.vq << ", plane view " << c.plane
                                        << ", interp " << interp << ", seed " << seed);
        const int counts[4] = {4, 3, 6, 4}, raw_tiles[4] = {0, 0, 0, 0}, vq_tiles[4] = {1, 0, 1, 1};
        rtest::RandomSlab r(counts, c.vq ? vq_tiles : raw_tiles, c.vq, 40, seed, kWidth);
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
            if (ops->draw.frame[4 * i + k] != reference(r, original[size_t(i)], interp, k)) {
              ADD_FAILURE() << "pixel " << i << " byte " << k << ": "
                            << int(ops->draw.frame[4 * i + k]) << " instead of "
                            << reference(r, original[size_t(i)], interp, k);
              wrong++;
            }
        }
      }
}

} // namespace
