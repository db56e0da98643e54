// The ray-casting generator: its samples are the rays they claim to be.
#include "tools/authoring/ray_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/support/lf_test.h"
#include "tools/authoring/scenes.h"

namespace {

constexpr int N = 16; // ST samples per axis in these tests

// A slab record over the test scene's geometry with the given counts.
struct TestSlab {
  LFSlab slab{};
  LFShared shared{};
  TestSlab(const SlabGeometry &g, int nu, int nv, int ns, int nt) {
    shared.nu = nu, shared.nv = nv, shared.ns = ns, shared.nt = nt;
    shared.bytes_per_sample = 3;
    slab.shared = &shared;
    for (int k = 0; k < 4; k++) {
      const double *a = g.uv + 6 * k, *b = g.st + 6 * k;
      slab.uv_quad[k] = {a[0], a[1], a[2], a[3], 0, 0, 0, 0, {a[4], a[5]}};
      slab.st_quad[k] = {b[0], b[1], b[2], b[3], 0, 0, 0, 0, {b[4], b[5]}};
    }
  }
};

// A tiled plane lying on the ST plane of `g`: N / 2 x N / 2 thin tiles, each two
// samples wide with its edges halfway between samples, each of its own colour. Lit
// only by view-independent light, so its colour depends on the point alone.
Scene tiledPlane(double st_half) {
  Scene scene;
  const float step = float(2 * st_half / (N - 1)); // between neighbouring samples
  for (int i = 0; i < N / 2; i++)
    for (int j = 0; j < N / 2; j++) {
      Solid s;
      s.kind = SolidKind::Box;
      s.a = {float(-st_half) + step * (2 * i + 0.5f), float(st_half) - step * (2 * j + 0.5f),
             -0.0005f};
      s.size = {step, step, 0.0005f};
      s.color = {0.1f + 0.1f * i, 0.1f + 0.1f * j, float((i + j) % 2) * 0.5f + 0.2f};
      scene.solids.push_back(s);
    }
  scene.lights = {{normalize({0.3f, 0.4f, 1.0f}), {0.8f, 0.8f, 0.8f}}};
  scene.shadows = false;
  scene.rim = 0;
  sceneFinish(scene);
  return scene;
}

TEST(RayGenerator, APlaneOnTheSTPlaneLooksTheSameFromEveryUV) {
  const SlabGeometry g = slabAround(0.0, 0.0, 0.56, 0.65, 1.2);
  const Scene scene = tiledPlane(0.56);
  TestSlab ts(g, 4, 4, N, N);
  std::vector<uint8_t> first(N * N * 3), slice(N * N * 3);
  ASSERT_TRUE(rayCastSlice(scene, &ts.slab, 0, 0, 3, first.data(), 2));
  for (int u = 0; u < 4; u++)
    for (int v = 0; v < 4; v++) {
      ASSERT_TRUE(rayCastSlice(scene, &ts.slab, u, v, 3, slice.data(), 2));
      EXPECT_EQ(slice, first) << "slice (" << u << ", " << v << ")";
    }
  // The image is the tiling itself: samples of one tile agree, neighbouring tiles differ.
  auto at = [&](int s, int t) {
    return std::vector<uint8_t>(&first[(s * N + t) * 3], &first[(s * N + t) * 3] + 3);
  };
  EXPECT_EQ(at(0, 0), at(1, 1));
  EXPECT_NE(at(1, 0), at(2, 0));
  EXPECT_NE(at(0, 1), at(0, 2));
  EXPECT_EQ(at(N - 1, N - 1), at(N - 2, N - 2));
}

TEST(RayGenerator, ASmallBallIsSeenByTheRaysThroughIt) {
  const SlabGeometry g = slabAround(0.0, 0.0, 0.56, 0.65, 1.2);
  TestSlab ts(g, 4, 4, N, N);
  const int u0 = 1, v0 = 2, s0 = 11, t0 = 4;
  Vec3 o, d;
  ASSERT_TRUE(slabRay(&ts.slab, u0, v0, s0, t0, &o, &d));
  Scene scene;
  Solid ball;
  ball.kind = SolidKind::Sphere;
  ball.a = o + d * 0.5f; // halfway between the planes
  ball.r1 = 0.01f;
  ball.color = {1, 1, 1};
  scene.solids = {ball};
  scene.lights = {{normalize({0, 0, 1}), {1, 1, 1}}};
  scene.antialias = false; // one ray per sample
  sceneFinish(scene);
  std::vector<uint8_t> slice(N * N * 3);
  int hits = 0;
  for (int u = 0; u < 4; u++)
    for (int v = 0; v < 4; v++) {
      ASSERT_TRUE(rayCastSlice(scene, &ts.slab, u, v, 3, slice.data(), 2));
      for (int s = 0; s < N; s++)
        for (int t = 0; t < N; t++) {
          const uint8_t *px = &slice[(s * N + t) * 3];
          const bool lit = px[0] | px[1] | px[2];
          // Lit exactly when the sample's ray passes through the ball (rays that
          // graze it are left out).
          Vec3 ro, rd;
          ASSERT_TRUE(slabRay(&ts.slab, u, v, s, t, &ro, &rd));
          const Vec3 n = normalize(rd), to = ball.a - ro;
          const float miss = length(to - n * dot(to, n));
          if (miss > 0.7f * ball.r1 && miss < 1.5f * ball.r1)
            continue;
          hits += lit;
          ASSERT_EQ(lit, miss <= 0.7f * ball.r1)
              << "sample (" << u << ", " << v << ", " << s << ", " << t << ")";
        }
    }
  EXPECT_GE(hits, 1); // at least the ray it was put on
}

TEST(RayGenerator, EdgesAreSmoothedWithExtraRays) {
  const SlabGeometry g = slabAround(0.0, 0.0, 0.56, 0.65, 1.2);
  TestSlab ts(g, 2, 2, N, N);
  const float step = float(2 * 0.56 / (N - 1));
  // A flat white board on the ST plane whose right edge lies a tenth of a sample left of
  // column s = 8: that sample's own ray misses, two of its four extra rays hit.
  Scene scene;
  Solid board;
  board.kind = SolidKind::Box;
  board.size = {0.5f, 0.5f, 0.0005f};
  board.a = {-0.56f + step * 7.9f - 0.5f, 0.0f, -0.0005f};
  board.color = {1, 1, 1};
  scene.solids = {board};
  scene.lights = {{normalize({0, 0, 1}), {1, 1, 1}}};
  scene.rim = 0;
  sceneFinish(scene);
  struct Case {
    bool antialias;
    int min, max; // red of sample (8, N / 2)
  } cases[] = {{false, 0, 0}, {true, 40, 215}};
  for (const Case &c : cases) {
    scene.antialias = c.antialias;
    std::vector<uint8_t> slice(N * N * 3);
    ASSERT_TRUE(rayCastSlice(scene, &ts.slab, 0, 0, 3, slice.data(), 2));
    const int red = slice[(8 * N + N / 2) * 3];
    EXPECT_GE(red, c.min) << c.antialias;
    EXPECT_LE(red, c.max) << c.antialias;
    EXPECT_GT(slice[(7 * N + N / 2) * 3], 215); // inside the board
    EXPECT_EQ(slice[(10 * N + N / 2) * 3], 0);  // clear of it
  }
}

TEST(RayGenerator, SampleRaysJoinTheirPlanePoints) {
  const SlabGeometry g = slabAround(90.0, 0.1, 0.5, 0.7, 1.0); // seen from +x
  TestSlab ts(g, 3, 5, 9, 17);
  struct Case {
    int u, v, s, t;
    Vec3 origin, target;
  } cases[] = {
      // u, s run along -z seen from +x (to the viewer's right); v, t downwards.
      {0, 0, 0, 0, {1.0f, 0.8f, 0.7f}, {0.0f, 0.6f, 0.5f}},
      {2, 4, 8, 16, {1.0f, -0.6f, -0.7f}, {0.0f, -0.4f, -0.5f}},
      {1, 2, 4, 8, {1.0f, 0.1f, 0.0f}, {0.0f, 0.1f, 0.0f}},
      {2, 0, 0, 16, {1.0f, 0.8f, -0.7f}, {0.0f, -0.4f, 0.5f}},
  };
  for (const Case &c : cases) {
    Vec3 o, d;
    ASSERT_TRUE(slabRay(&ts.slab, c.u, c.v, c.s, c.t, &o, &d));
    const Vec3 target = o + d;
    EXPECT_NEAR(o.x, c.origin.x, 1e-5);
    EXPECT_NEAR(o.y, c.origin.y, 1e-5);
    EXPECT_NEAR(o.z, c.origin.z, 1e-5);
    EXPECT_NEAR(target.x, c.target.x, 1e-5);
    EXPECT_NEAR(target.y, c.target.y, 1e-5);
    EXPECT_NEAR(target.z, c.target.z, 1e-5);
  }
}

TEST(RayGenerator, SlicesDoNotDependOnTheThreadCount) {
  BuiltinScene scene;
  ASSERT_TRUE(builtinScene("test", &scene));
  TestSlab ts(scene.slabs[0], 4, 4, 24, 20);
  std::vector<uint8_t> one(24 * 20 * 3), many(24 * 20 * 3);
  ASSERT_TRUE(rayCastSlice(scene.scene, &ts.slab, 1, 2, 3, one.data(), 1));
  ASSERT_TRUE(rayCastSlice(scene.scene, &ts.slab, 1, 2, 3, many.data(), 5));
  EXPECT_EQ(one, many);
  // Something is in view, and the corners see the black background.
  EXPECT_NE(one, std::vector<uint8_t>(one.size(), 0));
  EXPECT_EQ(one[0] | one[1] | one[2], 0);
}

TEST(RayGenerator, FillsTheSlabsOfACreateBatch) {
  BuiltinScene scene;
  ASSERT_TRUE(builtinScene("test", &scene));
  RayGenerator rg;
  rayGeneratorInit(rg, &scene.scene, 2);
  lfInit();
  lfSetExitOnFailure(0);
  lfBegin(1, nullptr);
  lfSlabGeometry(LF_UV_PLANE, scene.slabs[0].uv);
  lfSlabGeometry(LF_ST_PLANE, scene.slabs[0].st);
  auto attrs = lftest::createAttrs(2, 2, 12, 10, 4);
  lfGenerate(LF_METHOD_CREATE_SLICE, attrs.data(), &rg.gen);
  lfEnd();
  ASSERT_EQ(lfStatus(), 0);
  EXPECT_EQ(rg.slices, 4);
  const LFSlab *slab = ops->slabs[0];
  ASSERT_TRUE(slab->samples);
  // Slice (1, 0) as the batch made it equals the slice cast directly; alpha is opaque.
  std::vector<uint8_t> direct(12 * 10 * 4);
  ASSERT_TRUE(rayCastSlice(scene.scene, slab, 1, 0, 4, direct.data(), 1));
  EXPECT_EQ(0, std::memcmp(slab->samples + 2 * direct.size(), direct.data(), direct.size()));
  for (size_t i = 3; i < direct.size(); i += 4)
    ASSERT_EQ(direct[i], 255);
}

TEST(RayGenerator, RefusesABufferThatIsNotOneSlice) {
  BuiltinScene scene;
  ASSERT_TRUE(builtinScene("test", &scene));
  RayGenerator rg;
  rayGeneratorInit(rg, &scene.scene, 1);
  TestSlab ts(scene.slabs[0], 2, 2, 4, 4);
  std::vector<uint8_t> out(4 * 4 * 3 + 3);
  LFPosition pos{};
  EXPECT_EQ(rg.gen.block(&ts.slab, &pos, out.data(), 4 * 4 * 3 + 3, rg.gen.user), 0);
  EXPECT_EQ(rg.gen.block(&ts.slab, &pos, out.data(), 4 * 4 * 3, rg.gen.user), 1);
}

// The ray-cast truth of a view: a small ball lands on the pixel the camera puts it on
// (pixel c of w at normalised x = 2c / (w - 1) - 1), and cameras that cannot be oriented
// are refused.
TEST(RayCastView, FramesTheSceneAsTheRendererFramesAView) {
  Scene scene;
  Solid ball;
  ball.kind = SolidKind::Sphere;
  ball.r1 = 0.02f;
  ball.color = {1, 1, 1};
  scene.lights = {{normalize({0, 0, 1}), {1, 1, 1}}};
  scene.shadows = false;
  LFView view;
  view.width = 33, view.height = 21;
  // Projected x = f * X / (2.1 - Z), with f = 1 / tan(15 degrees); a ball at height y
  // lands on row (1 + f * y / 2.1) * (h - 1) / 2 from the bottom.
  const double f = 1.0 / std::tan(15.0 * 3.1415926 / 180.0);
  const double x = 8.0 / 16 * 2.1 / f, y = -5.0 / 10 * 2.1 / f; // column 24, row 5 from bottom
  ball.a = {float(x), float(y), 0};
  scene.solids = {ball};
  sceneFinish(scene);
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(rayCastView(scene, view, 1, 2, &rgb));
  ASSERT_EQ(rgb.size(), size_t(33) * 21 * 3);
  int brightest = -1, at = -1;
  for (int p = 0; p < 33 * 21; p++)
    if (rgb[3 * p] > brightest)
      brightest = rgb[3 * p], at = p;
  EXPECT_GT(brightest, 100);
  EXPECT_EQ(at % 33, 24);
  EXPECT_EQ(at / 33, 20 - 5); // image rows run top down
  EXPECT_EQ(rgb[0], 0);       // the corner sees the background

  view.eye[0] = view.eye[1] = view.eye[2] = 0;
  EXPECT_FALSE(rayCastView(scene, view, 1, 1, &rgb));
  EXPECT_TRUE(rgb.empty());
}

} // namespace
