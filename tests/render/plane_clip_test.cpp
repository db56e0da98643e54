// The clip-space clipper: crossings on the planes and the order of a clipped polygon.
#include "lf/render/plane_clip.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace lf;

namespace {

TEST(PlaneIntersect, PutsFrontPlaneVertexExactlyOnPlane) {
  LFVertex out{}, in{}, r{};
  out.ox = 0.3, out.oy = 0.1, out.oz = -2.7, out.ow = 0.9;
  in.ox = -0.2, in.oy = 0.4, in.oz = 1.3, in.ow = 1.7;
  out.coord[0] = 1, in.coord[0] = 3;
  const double front[4] = {0, 0, 1, 1};
  planeIntersect(&out, &in, front, &r);
  EXPECT_EQ(r.oz, -r.ow);
  // g = db / (db - da) = 3 / (3 - (-1.8)) = 0.625; coord = 0.625 * 1 + 0.375 * 3.
  EXPECT_DOUBLE_EQ(r.coord[0], 0.625 + 0.375 * 3);
  const double side[4] = {1, 0, 0, 1.0001};
  planeIntersect(&out, &in, side, &r);
  EXPECT_NE(r.oz, -r.ow);
}

// The unit square (w = 1) clipped by one plane: the vertex order the clipper gives when
// vertex 0 is inside (two crossings first, then the inside run) and when it is outside
// (crossing, inside run, crossing), and the all-inside and all-outside cases.
TEST(ClipConvex, KeepsTheCyclicOrderOfTheInsideRun) {
  struct Case {
    const char *name;
    double plane[4];
    std::vector<std::pair<double, double>> expected;
  };
  const Case cases[] = {
      {"vertex 0 inside", {-1, 0, 0, 0.5}, {{0.5, 0}, {0.5, 1}, {0, 1}, {0, 0}}},
      {"vertex 0 outside", {1, 0, 0, -0.5}, {{0.5, 0}, {1, 0}, {1, 1}, {0.5, 1}}},
      {"one corner left", {-1, -1, 0, 0.5}, {{0.5, 0}, {0, 0.5}, {0, 0}}},
      {"all inside", {1, 0, 0, 0}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
      {"all outside", {1, 0, 0, -2}, {}},
  };
  const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  LFVertex square[4] = {};
  const LFVertex *in[4];
  for (int k = 0; k < 4; k++) {
    square[k].ox = square[k].coord[0] = corners[k][0];
    square[k].oy = square[k].coord[1] = corners[k][1];
    square[k].ow = 1;
    in[k] = &square[k];
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LFVertex out[5];
    const int n = clipConvex(in, 4, c.plane, planeInside, copyClipVertex, planeIntersect, out);
    ASSERT_EQ(n, int(c.expected.size()));
    for (int i = 0; i < n; i++) {
      EXPECT_DOUBLE_EQ(out[i].ox, c.expected[size_t(i)].first) << "vertex " << i;
      EXPECT_DOUBLE_EQ(out[i].oy, c.expected[size_t(i)].second) << "vertex " << i;
      // The plane coordinates are interpolated with the position.
      EXPECT_DOUBLE_EQ(out[i].coord[0], out[i].ox) << "vertex " << i;
      EXPECT_DOUBLE_EQ(out[i].coord[1], out[i].oy) << "vertex " << i;
    }
  }
}

} // namespace
