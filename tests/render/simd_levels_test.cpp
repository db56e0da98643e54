// The instruction-set levels of the resampling kernels: each level the CPU has draws the
// bytes of the scalar reference, span by span on random slabs and through whole frames;
// the blend identity the wide kernels rest on; choosing and forcing a level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lf/base/simd.h"
#include "lf/draw.h"
#include "lf/lf.h"
#include "lf/render/draw_op.h"
#include "lf/render/draw_state.h"
#include "lf/render/index_tables.h"
#include "lf/render/raster.h"
#include "lf/render/resample.h"
#include "tests/render/random_slab.h"
#include "tests/render/render_fixture.h"
#include "tests/support/lf_test.h"

using namespace lf;

namespace {

// Forces a level for its lifetime, then returns to the default.
struct ForcedLevel {
  // The level is global state, so the lifetimes of two of these must not overlap: the destructor
  // of the inner one would drop the outer one's level too. A refused level only records a failure,
  // and the test goes on.
  explicit ForcedLevel(int level) { EXPECT_EQ(lfSetSimdLevel(level), 0) << lfSimdName(level); }
  ~ForcedLevel() { lfSetSimdLevel(-1); }
};

// Holds because 64 a is a multiple of 64 and passes through the flooring shift unchanged. For a =
// 200, b = 100, w = 63 the left side is 200 + (-6300 >> 6) = 200 - 99 = 101 and the right side
// (200 + 6300) >> 6 = 101. The sum on the right is never negative and at most 255 * 64 = 16320, so
// it fits a 16-bit lane.
TEST(BlendIdentity, MultiplyAddFormIsTheBlendForEveryByteAndWeight) {
  // a + (((b - a) * w) >> 6) == (a * (64 - w) + b * w) >> 6 for bytes and 6-bit weights.
  int wrong = 0;
  for (int a = 0; a < 256; a++)
    for (int b = 0; b < 256; b++)
      for (int w = 0; w < 64; w++)
        wrong += lfLerp(a, b, w, 6) != (a * (64 - w) + b * w) >> 6;
  EXPECT_EQ(wrong, 0);
}

// Sets of levels a CPU may run: every level includes the ones below it.
constexpr unsigned kUpToScalar = 0x1, kUpToAVX2 = 0x7, kUpToAVX512 = 0xf;

TEST(SimdSetting, NamesLevelsAndRefusesWhatTheCPULacks) {
  struct Case {
    const char *text;
    unsigned supported;
    int level;
    const char *message;
  } cases[] = {
      {nullptr, kUpToAVX2, LF_SIMD_AVX2, ""},
      {"", kUpToAVX512, LF_SIMD_AVX512, ""},
      {"scalar", kUpToAVX2, LF_SIMD_SCALAR, ""},
      {"sse2", kUpToAVX512, LF_SIMD_SSE2, ""},
      {"avx2", kUpToAVX2, LF_SIMD_AVX2, ""},
      {"scalar", kUpToScalar, LF_SIMD_SCALAR, ""},
      {"avx512", kUpToAVX2, LF_SIMD_AVX2,
       "LUMAREL_SIMD=avx512 refused: this CPU runs scalar, sse2, avx2; using avx2\n"},
      {"avx2", kUpToScalar, LF_SIMD_SCALAR,
       "LUMAREL_SIMD=avx2 refused: this CPU runs scalar; using scalar\n"},
      {"AVX2", kUpToAVX2, LF_SIMD_AVX2,
       "LUMAREL_SIMD=AVX2 refused: not a level; this CPU runs scalar, sse2, avx2; using avx2\n"},
      {"foo", kUpToAVX512, LF_SIMD_AVX512,
       "LUMAREL_SIMD=foo refused: not a level; this CPU runs scalar, sse2, avx2, avx512; using "
       "avx512\n"},
  };
  for (const Case &c : cases) {
    std::string message = "stale";
    EXPECT_EQ(simdFromSetting(c.text, c.supported, &message), c.level)
        << (c.text ? c.text : "null");
    EXPECT_EQ(message, c.message) << (c.text ? c.text : "null");
  }
}

// What each level's code is compiled for is what the CPU check looks at: the AVX2 level
// needs FMA too, AVX-512 includes AVX2's, and a level runs only with every level below it.
TEST(SimdSetting, LevelsNeedEveryFeatureTheirCodeUses) {
  EXPECT_STREQ(simdFeatures(LF_SIMD_SCALAR), "");
  EXPECT_STREQ(simdFeatures(LF_SIMD_SSE2), "sse2");
  EXPECT_STREQ(simdFeatures(LF_SIMD_AVX2), "avx2,fma");
  EXPECT_STREQ(simdFeatures(LF_SIMD_AVX512), "avx512f,avx512bw,avx2,fma");
  const unsigned supported = simdSupported();
  EXPECT_TRUE(supported & 1u);
  EXPECT_EQ(supported & (supported + 1), 0u) << "levels with a gap below them: " << supported;
#if defined(__x86_64__)
  __builtin_cpu_init();
  EXPECT_EQ(lfSimdSupported(LF_SIMD_AVX2),
            __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"));
  EXPECT_EQ(lfSimdSupported(LF_SIMD_AVX512), lfSimdSupported(LF_SIMD_AVX2) &&
                                                 __builtin_cpu_supports("avx512f") &&
                                                 __builtin_cpu_supports("avx512bw"));
#endif
}

// Forcing a level and returning to the default, whatever LUMAREL_SIMD holds in the
// environment the tests run in.
TEST(SimdSetting, ForcingALevel) {
  const int best = simdBest();
  EXPECT_TRUE(lfSimdSupported(LF_SIMD_SCALAR));
  EXPECT_TRUE(lfSimdSupported(best));
  EXPECT_FALSE(lfSimdSupported(best + 1));
  EXPECT_FALSE(lfSimdSupported(-1));
  for (int level = LF_SIMD_SCALAR; level <= best; level++) {
    EXPECT_EQ(lfSetSimdLevel(level), 0);
    EXPECT_EQ(lfSimdLevel(), level);
  }
  struct Refused {
    int level;
    std::string message;
  } refused[] = {{-2, "Error: lfSetSimdLevel: -2 is not a level\n\n"},
                 {4, "Error: lfSetSimdLevel: 4 is not a level\n\n"}};
  for (const Refused &r : refused) {
    auto out = lftest::capture([&] { EXPECT_EQ(lfSetSimdLevel(r.level), -1); });
    EXPECT_EQ(out.err, r.message);
    EXPECT_EQ(lfSimdLevel(), best); // unchanged
  }
  if (best < LF_SIMD_AVX512) {
    auto out = lftest::capture([&] { EXPECT_EQ(lfSetSimdLevel(best + 1), -1); });
    EXPECT_EQ(out.err, std::string("Error: lfSetSimdLevel: this CPU cannot run the ") +
                           lfSimdName(best + 1) + " kernels\n\n");
    EXPECT_EQ(lfSimdLevel(), best);
  }
  // Back to the default: the level LUMAREL_SIMD gives on this CPU.
  EXPECT_EQ(lfSetSimdLevel(-1), 0);
  std::string message;
  EXPECT_EQ(lfSimdLevel(), simdFromSetting(std::getenv("LUMAREL_SIMD"), simdSupported(), &message));
  EXPECT_EQ(lfSimdLevel(), simdDefault());
  EXPECT_STREQ(lfSimdName(LF_SIMD_AVX512), "avx512");
  EXPECT_STREQ(lfSimdName(9), "unknown");
}

// The rasteriser's per-pixel coordinates as the plain loop computes them: two divisions,
// four truncations, then every quantity stepped.
std::vector<LFSpanCoord> plainCoordinates(int count, const double *start, const double *dqdx,
                                          double off_uv, double off_st) {
  // Two groups of three: q[0] divides q[1] and q[2] to give u and v, q[3] divides q[4] and q[5] to
  // give s and t.
  double q[6];
  std::memcpy(q, start, sizeof q);
  std::vector<LFSpanCoord> span(static_cast<size_t>(count));
  for (LFSpanCoord &c : span) {
    const double i_uv = 1 / q[0], i_st = 1 / q[3];
    c = {lfTruncate(q[1] * i_uv + off_uv), lfTruncate(q[2] * i_uv + off_uv),
         lfTruncate(q[4] * i_st + off_st), lfTruncate(q[5] * i_st + off_st)};
    // Stepping by repeated addition is part of the reference: start + x * dqdx can round
    // differently, and the test asks for equal integers.
    for (int i = 0; i < 6; i++)
      q[i] += dqdx[i];
  }
  return span;
}

bool operator==(const LFSpanCoord &a, const LFSpanCoord &b) {
  return a.u == b.u && a.v == b.v && a.s == b.s && a.t == b.t;
}

// Each supported level must give the very integers of plainCoordinates, also where a shortcut
// could go wrong: a constant w, where one reciprocal may serve the whole span, a negative zero,
// and quotients beyond the int range. The fixed seed makes a failure repeatable.
TEST(SpanCoordinates, EveryLevelGivesThePlainLoopsCoordinates) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> value(-3000, 3000), w(0.2, 3), step(-0.01, 0.01);
  struct Case {
    const char *name;
    bool constant_w;
    double w_start; // 0: random
  } cases[] = {{"w varying", false, 0},
               {"w constant: one reciprocal", true, 0},
               {"w of -0, constant: +0 after the first step", true, -0.0},
               {"w near 0: reciprocals beyond the int range", false, 1e-300}};
  // The odd counts leave a remainder after vectors of two, four or eight doubles; 8 fills them
  // exactly.
  for (const Case &c : cases)
    for (int count : {1, 2, 3, 8, 9, 37}) {
      double q[6], dqdx[6];
      for (int i = 0; i < 6; i++) {
        q[i] = value(rng);
        dqdx[i] = step(rng) * 300;
      }
      // -0.0 != 0 is false, so signbit is what tells the negative-zero case from the 0 that asks
      // for a random w. In that case 1 / q[0] is minus infinity at the first pixel; the step makes
      // -0.0 + 0.0 = +0.0 and the reciprocal plus infinity, so one kept from the first pixel would
      // have the wrong sign.
      q[0] = c.w_start != 0 || std::signbit(c.w_start) ? c.w_start : w(rng);
      q[3] = c.w_start != 0 || std::signbit(c.w_start) ? c.w_start : w(rng);
      dqdx[0] = c.constant_w ? 0.0 : step(rng);
      dqdx[3] = c.constant_w ? 0.0 : step(rng);
      // Some coordinates far outside the int range, which saturate.
      q[5] = count == 9 ? 1e12 : q[5];
      // The two planes get different offsets, 32 for u, v and 0 for s, t, so a kernel that mixed
      // them up would be noticed.
      const std::vector<LFSpanCoord> expected = plainCoordinates(count, q, dqdx, 32, 0);
      for (int level = LF_SIMD_SCALAR; level <= LF_SIMD_AVX512; level++) {
        if (!lfSimdSupported(level))
          continue; // reported by the Level tests
        ForcedLevel forced(level);
        double stepped[6];
        std::memcpy(stepped, q, sizeof q);
        std::vector<LFSpanCoord> span(static_cast<size_t>(count));
        fillSpan(span.data(), count, stepped, dqdx, 32, 0);
        for (int x = 0; x < count; x++)
          EXPECT_TRUE(span[size_t(x)] == expected[size_t(x)])
              << c.name << ", " << count << " pixels, " << lfSimdName(level) << ": pixel " << x
              << " (" << span[size_t(x)].u << ", " << span[size_t(x)].v << ", " << span[size_t(x)].s
              << ", " << span[size_t(x)].t << ") instead of (" << expected[size_t(x)].u << ", "
              << expected[size_t(x)].v << ", " << expected[size_t(x)].s << ", "
              << expected[size_t(x)].t << ")";
      }
    }
}

// The levels checked against the scalar reference; a level this CPU lacks is skipped
// with its name, so the report says what was not run.
class Level : public testing::TestWithParam<int> {
protected:
  void SetUp() override {
    if (!lfSimdSupported(GetParam()))
      GTEST_SKIP() << "this CPU cannot run the " << lfSimdName(GetParam())
                   << " kernels: they were not compared here";
  }
};

// Scalar is absent because it is the reference. The level names become part of the test names,
// where googletest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Levels, Level, testing::Values(LF_SIMD_SSE2, LF_SIMD_AVX2, LF_SIMD_AVX512),
                         [](const testing::TestParamInfo<int> &info) {
                           return std::string(lfSimdName(info.param));
                         });

constexpr int kRow = 80; // frame width of the span tests

// The frame row after drawing the span at x0 on slab r at `level`, starting from a row of
// marker bytes.
std::vector<uint8_t> drawRow(const rtest::RandomSlab &r, int level, std::vector<LFSpanCoord> span,
                             int x0) {
  ForcedLevel forced(level);
  for (int i = 0; i < 4 * kRow; i++)
    ops->draw.frame[i] = uint8_t(0xa5 ^ i);
  if (r.sh.vq)
    spanVQ(&r.slab, span.data(), x0, 0, int(span.size()));
  else
    spanRaw(&r.slab, span.data(), x0, 0, int(span.size()));
  return std::vector<uint8_t>(ops->draw.frame, ops->draw.frame + 4 * kRow);
}

TEST_P(Level, SpansMatchTheScalarKernels) {
  struct Case {
    const char *name;
    int n[4], bits[4];
    bool vq;
    int codewords;
  } cases[] = {
      {"raw", {4, 3, 6, 5}, {0, 0, 0, 0}, false, 0},
      {"raw tiled", {4, 2, 6, 4}, {1, 1, 1, 2}, false, 0},
      {"raw of one sample along s and t", {3, 2, 1, 1}, {0, 0, 0, 0}, false, 0},
      {"vq 2x1x2x2", {4, 3, 6, 4}, {1, 0, 1, 1}, true, 40},
      {"vq 1x1x2x2, t tiles at the edge", {2, 2, 4, 6}, {0, 0, 1, 1}, true, 7},
      {"vq of two codeword numbers", {2, 2, 2, 4}, {1, 1, 1, 1}, true, 3},
      {"vq of single-sample tiles", {3, 2, 3, 5}, {0, 0, 0, 0}, true, 50},
  };
  const int spans[][2] = {{0, 1}, {3, 7}, {0, 8}, {5, 9}, {1, 16}, {2, 17}, {7, 40}, {0, kRow}};
  for (const Case &c : cases)
    for (bool tint : {false, true})
      for (int interp = 0; interp < 4; interp++) {
        SCOPED_TRACE(testing::Message()
                     << c.name << ", plane view " << tint << ", interp " << interp);
        rtest::RandomSlab r(c.n, c.bits, c.vq, c.codewords, unsigned(interp * 7 + tint + 1), kRow);
        plane_view = tint;
        ops->draw.interp = interp;
        for (const auto &s : spans) {
          const std::vector<LFSpanCoord> span = r.randomSpan(s[1]);
          const std::vector<uint8_t> expected = drawRow(r, LF_SIMD_SCALAR, span, s[0]);
          EXPECT_EQ(drawRow(r, GetParam(), span, s[0]), expected)
              << "span of " << s[1] << " pixels from " << s[0];
        }
      }
}

enum class Kind { Raw, RawTiled, VQ, ThreeSlabs };

// Pattern slabs of 6 x 4 x 24 x 20 samples; the three-slab field overlaps a tilted and a
// small slab over the first.
void makeField(Kind kind) {
  const int mask = kind == Kind::ThreeSlabs ? 7 : 1;
  lftest::makeField(mask, 6, 4, 24, 20, 3);
  if (kind == Kind::RawTiled) {
    // These are bits, not sizes: tiles of 2 x 4 x 4 x 2 samples, which divide the 6 x 4 x 24 x 20
    // field evenly.
    const int tile[4] = {1, 2, 2, 1};
    std::memcpy(ops->draw.tile, tile, sizeof tile);
  }
  LFSlab **slab = ops->cur_field->slab;
  rtest::setExampleGeometry(slab[0], 0.7);
  if (kind == Kind::VQ)
    lftest::makeExactVQ(slab[0], 3);
  // Slab 2 alone is quantised here, so one field needs both the raw and the vector-quantised
  // kernels.
  if (kind == Kind::ThreeSlabs) {
    rtest::setOverlappingSlabs(slab);
    lftest::makeExactVQ(slab[2]);
  }
}

std::vector<uint8_t> drawAt(int level, int threads, const double eye[3], int filter) {
  ForcedLevel forced(level);
  lfSetRenderThreads(threads);
  const double center[3] = {0, 0, 0};
  rtest::installCamera(rtest::viewerCamera(eye, center, 38, 71, 53));
  const double attrs[] = {double(LF_INTERP), double(filter), lftest::END};
  std::vector<uint8_t> frame = rtest::drawFrame(LF_ALL_SLABS, attrs);
  lfSetRenderThreads(0);
  return frame;
}

// The reference is the scalar level on one thread. A difference with 1 thread points at the
// kernels; one that shows only with 3 points at the sharing of rows.
TEST_P(Level, FramesMatchTheScalarRendererForEveryThreadCount) {
  struct FieldCase {
    const char *name;
    Kind kind;
    bool plane_view;
  } fields[] = {{"raw", Kind::Raw, false},
                {"raw tiled", Kind::RawTiled, false},
                {"vq", Kind::VQ, false},
                {"vq plane view", Kind::VQ, true},
                {"three slabs", Kind::ThreeSlabs, true}};
  // Head-on (w constant along every span) and two oblique views.
  const double eyes[][3] = {{0.0, 0.0, 2.4}, {1.1, -0.5, 1.9}, {-0.3, 0.4, 1.5}};
  for (const FieldCase &f : fields) {
    makeField(f.kind);
    plane_view = f.plane_view;
    for (const auto &eye : eyes)
      for (int filter : {LF_INTERP_NONE, LF_INTERP_UV, LF_INTERP_ST, LF_INTERP_UVST}) {
        SCOPED_TRACE(testing::Message() << f.name << ", eye " << eye[0] << "," << eye[1] << ","
                                        << eye[2] << ", filter " << filter);
        const std::vector<uint8_t> reference = drawAt(LF_SIMD_SCALAR, 1, eye, filter);
        ASSERT_EQ(reference.size(), size_t(71 * 53 * 4));
        size_t lit = 0;
        for (size_t i = 0; i < reference.size(); i += 4)
          lit += (reference[i + 1] | reference[i + 2] | reference[i + 3]) != 0;
        // One eighth of the 71 * 53 = 3763 pixels is 470 after integer division. Nearly empty
        // frames would match at any level and prove nothing.
        EXPECT_GT(lit, reference.size() / 4 / 8) << "too little drawn to compare";
        for (int threads : {1, 3})
          EXPECT_EQ(drawAt(GetParam(), threads, eye, filter), reference) << threads << " threads";
      }
    plane_view = false;
  }
}

} // namespace
