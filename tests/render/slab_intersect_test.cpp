#include "lf/render/slab_intersect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "lf/camera.h"
#include "tests/render/render_fixture.h"
#include "tests/support/lf_test.h"

using namespace lf;

namespace {

struct View {
  double mv[16], proj[16];
};

View startView() {
  View v;
  lfCameraModelMatrix(LF_START_OBSERVER, LF_START_CENTER, v.mv);
  lfCameraProjection(LF_START_FOV, v.proj);
  return v;
}

struct Result {
  int visible;
  int counts[2];
  LFPolyVertex out[2 * LF_POLY_VERTICES];
  std::string err;
};

Result intersect(LFSlab &slab, const View &view) {
  Result r{};
  auto c = lftest::capture([&] {
    r.visible = lfSlabIntersecting(slab.uv_quad, slab.st_quad, view.mv, view.proj, r.out, r.counts);
  });
  r.err = c.err;
  return r;
}

TEST(CombineMatrices, MultipliesProjectionByModelView) {
  View v = startView();
  double T[16];
  combineMatrices(v.proj, v.mv, T);
  const double f = 1.0 / std::tan(30 * 0.008726646111111111);
  EXPECT_NEAR(f, 3.7320508742, 1e-9);
  const double expected[16] = {f, 0, 0, 0, 0, f, 0, 0, 0, 0, -1, 2.1 - 0.002, 0, 0, -1, 2.1};
  for (int i = 0; i < 16; i++)
    EXPECT_DOUBLE_EQ(T[i], expected[i]) << i;
}

TEST(SlabIntersecting, ExampleSlabGivesOneSquare) {
  lfInit();
  LFSlab slab{};
  rtest::setExampleGeometry(&slab);
  Result r = intersect(slab, startView());
  ASSERT_EQ(r.visible, 1);
  ASSERT_EQ(r.counts[0], 4);
  EXPECT_EQ(r.counts[1], 0);
  EXPECT_EQ(r.err, "");
  // The ST corners project inside the guard band, to +-1.7772.
  EXPECT_NEAR(slab.st_quad[2].ox / slab.st_quad[2].ow, 1.7772, 1e-4);
  EXPECT_NEAR(slab.uv_quad[2].ox / slab.uv_quad[2].ow, 3.3928, 1e-4);
  for (int i = 0; i < 4; i++) {
    const LFPolyVertex &p = r.out[i];
    EXPECT_NEAR(std::fabs(p.x), 1.0001, 1e-12) << i;
    EXPECT_NEAR(std::fabs(p.y), 1.0001, 1e-12) << i;
    EXPECT_NEAR(p.z_uv, 0.99818, 1e-5);
    EXPECT_NEAR(p.z_st, 0.99905, 1e-5);
    EXPECT_LT(p.z_uv, p.z_st);
    // Perspective-correct plane coordinates where the vertex's ray meets each plane.
    const double f = 3.7320508742;
    EXPECT_NEAR(p.u_w / p.w_uv, (p.x * 1.1 / f + 1) / 2, 1e-9);
    EXPECT_NEAR(p.v_w / p.w_uv, (p.y * 1.1 / f + 1) / 2, 1e-9);
    EXPECT_NEAR(p.s_w / p.w_st, (p.x * 2.1 / f + 1) / 2, 1e-9);
    EXPECT_NEAR(p.t_w / p.w_st, (p.y * 2.1 / f + 1) / 2, 1e-9);
  }
}

TEST(SlabIntersecting, NothingVisibleCases) {
  lfInit();
  View v = startView();
  struct Case {
    const char *name;
    double uv_z, st_z, st_half;
  } cases[] = {
      {"seen_from_behind_st", -1, 0, 1}, // UV plane farther than ST: no back polygon
      {"st_behind_eye", 1, 3, 1},
      {"st_outside_view", 1, 0, 1},
  };
  for (const Case &c : cases) {
    LFSlab slab{};
    rtest::setPlane(slab.uv_quad, -1, -1, 1, 1, c.uv_z);
    rtest::setPlane(slab.st_quad, -c.st_half, -c.st_half, c.st_half, c.st_half, c.st_z);
    if (std::string(c.name) == "st_outside_view")
      rtest::setPlane(slab.st_quad, 5, 5, 6, 6, 0);
    Result r = intersect(slab, v);
    EXPECT_EQ(r.visible, 0) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
  }
}

TEST(SlabIntersecting, CrossingPlanesAreReported) {
  lfInit();
  LFSlab slab{};
  // A UV plane tilted through the ST plane inside the view.
  rtest::setPlane(slab.st_quad, -1, -1, 1, 1, 0);
  rtest::setPlane(slab.uv_quad, -1, -1, 1, 1, 0);
  slab.uv_quad[0].z = slab.uv_quad[3].z = -0.5;
  slab.uv_quad[1].z = slab.uv_quad[2].z = 0.5;
  Result r = intersect(slab, startView());
  EXPECT_EQ(r.visible, 0);
  EXPECT_EQ(r.err, "Error: lfSlabIntersecting: two slab quads intersecting\n\n");
}

// Eye at the origin looking down -z with a wide view (scale 0.2): the UV plane
// z = -1 + 0.5 y is partly in front of the eye and partly behind it, and both parts are
// in view; the ST plane z = -2 lies beyond the front part.
struct TwoPolygonScene {
  View view{};
  LFSlab slab{};
  static constexpr double f = 0.2;
  TwoPolygonScene() {
    for (int i = 0; i < 4; i++)
      view.mv[5 * i] = 1;
    view.proj[0] = view.proj[5] = f;
    view.proj[10] = -1;
    view.proj[11] = -0.002;
    view.proj[14] = -1;
    const double uv[4][3] = {{-3, -1, -1.5}, {3, -1, -1.5}, {3, 10, 4}, {-3, 10, 4}};
    const double uvc[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; k++) {
      slab.uv_quad[k].x = uv[k][0];
      slab.uv_quad[k].y = uv[k][1];
      slab.uv_quad[k].z = uv[k][2];
      slab.uv_quad[k].w = 1;
      slab.uv_quad[k].coord[0] = uvc[k][0];
      slab.uv_quad[k].coord[1] = uvc[k][1];
    }
    rtest::setPlane(slab.st_quad, -15, -15, 15, 15, -2);
  }
  // Plane coordinates where the ray through the normalised point (px, py) meets the planes.
  static void expected(double px, double py, double *u, double *v, double *s, double *t) {
    const double tau = 1 / (1 + 0.5 * py / f); // eye depth of the UV point
    *u = (px * tau / f + 3) / 6;
    *v = (py * tau / f + 1) / 11;
    *s = (px * 2 / f + 15) / 30;
    *t = (py * 2 / f + 15) / 30;
  }
};

TEST(SlabIntersecting, FrontAndBackPolygonsHaveTrueCoordinates) {
  lfInit();
  TwoPolygonScene scene;
  Result r = intersect(scene.slab, scene.view);
  ASSERT_EQ(r.visible, 1);
  ASSERT_GT(r.counts[0], 2);
  ASSERT_GT(r.counts[1], 2);
  const int n = r.counts[0] + r.counts[1];
  for (int i = 0; i < n; i++) {
    const LFPolyVertex &p = r.out[i];
    double u, v, s, t;
    TwoPolygonScene::expected(p.x, p.y, &u, &v, &s, &t);
    EXPECT_NEAR(p.u_w / p.w_uv, u, 1e-9) << "vertex " << i;
    EXPECT_NEAR(p.v_w / p.w_uv, v, 1e-9) << "vertex " << i;
    // The back polygon (second) gets the same ST polygon as the front one.
    EXPECT_NEAR(p.s_w / p.w_st, s, 1e-9) << "vertex " << i;
    EXPECT_NEAR(p.t_w / p.w_st, t, 1e-9) << "vertex " << i;
  }
  // The first polygon is the front part (upper image), the second the back (lower).
  EXPECT_GT(r.out[0].y + r.out[1].y, r.out[r.counts[0]].y + r.out[r.counts[0] + 1].y);
}

TEST(SlabIntersecting, UVPlaneBehindEyeUsesSlotZero) {
  lfInit();
  TwoPolygonScene scene;
  // Only the part of the UV plane behind the eye.
  const double uv[4][3] = {{-3, 3, 0.5}, {3, 3, 0.5}, {3, 10, 4}, {-3, 10, 4}};
  for (int k = 0; k < 4; k++) {
    scene.slab.uv_quad[k].x = uv[k][0];
    scene.slab.uv_quad[k].y = uv[k][1];
    scene.slab.uv_quad[k].z = uv[k][2];
  }
  Result r = intersect(scene.slab, scene.view);
  ASSERT_EQ(r.visible, 1);
  EXPECT_GT(r.counts[0], 2);
  EXPECT_EQ(r.counts[1], 0);
  for (int i = 0; i < r.counts[0]; i++)
    EXPECT_LT(r.out[i].y, 0);
}

TEST(EyePlaneCoords, GivesCoordinatesOfTheEye) {
  LFSlab slab{};
  rtest::setPlane(slab.st_quad, -1, -1, 3, 1, 0); // the eye (origin) is at s = 0.25, t = 0.5
  double mv[16] = {};
  for (int i = 0; i < 4; i++)
    mv[5 * i] = 1;
  LFVertex poly[4] = {};
  eyePlaneCoords(mv, slab.st_quad, poly, 4);
  for (const LFVertex &p : poly) {
    EXPECT_DOUBLE_EQ(p.coord[0], 0.25);
    EXPECT_DOUBLE_EQ(p.coord[1], 0.5);
  }
  EXPECT_DOUBLE_EQ(poly[1].ox, 3);
  EXPECT_DOUBLE_EQ(poly[1].ow, 1);
}

TEST(ClipQuad, CornerOnGuardBandKeepsFiniteCoordinates) {
  // A quad corner exactly on the ST guard plane x = 2w makes a crossing equal to the
  // corner; the plane coordinates stay finite.
  lfInit();
  View v{};
  for (int i = 0; i < 4; i++)
    v.mv[5 * i] = v.proj[5 * i] = 1;
  LFSlab slab{};
  rtest::setPlane(slab.st_quad, 0, -0.5, 2, 0.5, 0);
  slab.st_quad[2].x = 3; // corner 2 outside, corner 1 exactly on the plane
  rtest::setPlane(slab.uv_quad, -0.9, -0.9, 0.9, 0.9, 0);
  // Keep w = 1 at depth 0 with this projection: the planes are z = 0, so oz = 0 and the
  // front test z + w >= 0 passes.
  Result r = intersect(slab, v);
  ASSERT_EQ(r.visible, 1);
  for (int i = 0; i < r.counts[0]; i++) {
    EXPECT_TRUE(std::isfinite(r.out[i].s_w)) << i;
    EXPECT_TRUE(std::isfinite(r.out[i].t_w)) << i;
  }
}

} // namespace

namespace {

// A projection whose near plane passes through the eye, so clip w vanishes on the plane
// z = 0 of the eye.
View eyePlaneView() {
  View v{};
  for (int i = 0; i < 4; i++)
    v.mv[5 * i] = 1;
  v.proj[0] = v.proj[5] = 1;
  v.proj[10] = -1;
  v.proj[14] = -1;
  return v;
}

TEST(SlabIntersecting, ViewerOnTheUVPlaneSeesConstantUV) {
  lfInit();
  LFSlab slab{};
  rtest::setPlane(slab.uv_quad, -1, -1, 3, 1, 0); // the eye is at u = 0.25, v = 0.5
  rtest::setPlane(slab.st_quad, -0.5, -0.5, 0.5, 0.5, -1);
  Result r = intersect(slab, eyePlaneView());
  ASSERT_EQ(r.visible, 1);
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.counts[0], 4); // the whole ST polygon
  EXPECT_EQ(r.counts[1], 0);
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(r.out[i].u_w / r.out[i].w_uv, 0.25, 1e-12);
    EXPECT_NEAR(r.out[i].v_w / r.out[i].w_uv, 0.5, 1e-12);
    EXPECT_NEAR(std::fabs(r.out[i].x), 0.5, 1e-12);
  }
}

TEST(SlabIntersecting, ViewerOnTheSTPlaneIsReported) {
  lfInit();
  LFSlab slab{};
  rtest::setPlane(slab.st_quad, -1, -3, 1, 1, 0); // the eye is at s = 0.5, t = 0.75
  rtest::setPlane(slab.uv_quad, -0.5, -0.5, 0.5, 0.5, -1);
  Result r = intersect(slab, eyePlaneView());
  ASSERT_EQ(r.visible, 1);
  EXPECT_EQ(r.err, "Error: lfSlabIntersecting: viewer on the ST plane\n\n");
  ASSERT_EQ(r.counts[0], 4); // the whole front UV polygon
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(r.out[i].s_w / r.out[i].w_st, 0.5, 1e-12);
    EXPECT_NEAR(r.out[i].t_w / r.out[i].w_st, 0.75, 1e-12);
  }
}

} // namespace
