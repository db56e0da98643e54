/*
 * Runs the polygon clipper on small hand-made polygons and compares the results with vertices
 * worked out by hand. The table-driven cases go through the whole of intersectPolygons and compare
 * vertex by vertex, so the order and the starting vertex count as well as the shape. The later
 * tests call the orientation, single-edge and crossing steps directly. Two of them provoke a
 * failure, which they read back from the captured output and lfStatus().
 */
#include "lf/render/polygon_intersect.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/lf_test.h"

using namespace lf;

namespace {

using Poly = std::vector<LFPoint2>;

// The points land in a fixed buffer of LF_CLIP_POINTS, and the first n are copied out. A count of
// 0 gives an empty Poly, which is what the disjoint case expects.
Poly intersect(const Poly &subject, const Poly &clip) {
  LFPoint2 out[LF_CLIP_POINTS];
  int n =
      intersectPolygons(subject.data(), int(subject.size()), clip.data(), int(clip.size()), out);
  return Poly(out, out + n);
}

const Poly kSquare = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
const Poly kSquareCW = {{0, 2}, {2, 2}, {2, 0}, {0, 0}};

struct IntersectCase {
  const char *name;
  Poly subject, clip, expected;
};

class IntersectTest : public testing::TestWithParam<IntersectCase> {};

TEST_P(IntersectTest, GivesExactPolygon) {
  const IntersectCase &c = GetParam();
  Poly got = intersect(c.subject, c.clip);
  ASSERT_EQ(got.size(), c.expected.size());
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_DOUBLE_EQ(got[i].x, c.expected[i].x) << "vertex " << i;
    EXPECT_DOUBLE_EQ(got[i].y, c.expected[i].y) << "vertex " << i;
  }
}

// In one_vertex_inside, x = 2 is halfway along both slanted edges between x = 1 and x = 3, so the
// crossings are at y = (1 + 1.5) / 2 = 1.25 and (1 + 0.5) / 2 = 0.75. The case names become test
// names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntersectTest,
    testing::Values(
        // Being on an edge counts as inside: the square comes back as it was.
        IntersectCase{"identical", kSquare, kSquare, kSquare},
        // A clockwise subject is reversed first; the result is counter-clockwise.
        IntersectCase{"clockwise_subject", kSquareCW, kSquare, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
        // One vertex of the triangle inside the edge x <= 2: the two crossings and it.
        IntersectCase{"one_vertex_inside",
                      {{1, 1}, {3, 0.5}, {3, 1.5}},
                      {{-1, -1}, {2, -1}, {2, 4}, {-1, 4}},
                      {{2, 1.25}, {1, 1}, {2, 0.75}}},
        IntersectCase{"disjoint", kSquare, {{5, 5}, {6, 5}, {6, 6}}, {}},
        // Wholly inside: unchanged, vertex 0 first.
        IntersectCase{"inside",
                      {{0.5, 0.5}, {1.5, 0.5}, {1, 1.5}},
                      kSquare,
                      {{0.5, 0.5}, {1.5, 0.5}, {1, 1.5}}},
        // Overlapping squares meet in the unit square from (1, 1).
        IntersectCase{"overlap",
                      kSquare,
                      {{1, 1}, {3, 1}, {3, 3}, {1, 3}},
                      {{2, 1}, {2, 2}, {1, 2}, {1, 1}}}),
    [](const testing::TestParamInfo<IntersectCase> &info) { return info.param.name; });

TEST(PolygonOrientation, DecidesAtFirstTripleAboveThreshold) {
  EXPECT_EQ(polygonOrientation(kSquare.data(), 4, 0, 0.0), 1);
  EXPECT_EQ(polygonOrientation(kSquareCW.data(), 4, 0, 0.0), 0);
  // (last, 0, 1) collinear: with threshold 0 that triple decides, as clockwise.
  const Poly collinear_first = {{1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}};
  EXPECT_EQ(polygonOrientation(collinear_first.data(), 5, 0, 0.0), 0);
  // With the threshold at 1e-9 the zero triple is passed over, and a turn such as (1,0), (2,0),
  // (2,2), with cross product 2, decides.
  EXPECT_EQ(polygonOrientation(collinear_first.data(), 5, 0, 1e-9), 1);
  const Poly line = {{0, 0}, {1, 0}, {2, 0}};
  // No triple of a straight line exceeds the threshold, which gives the third answer, 2.
  EXPECT_EQ(polygonOrientation(line.data(), 3, 0, 1e-9), 2);
}

TEST(PolygonOrientation, CollinearFirstTripleIsReversed) {
  const Poly collinear_first = {{1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}};
  const Poly big = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
  // The square contains the whole subject, so all five vertices survive and only the reversal
  // shows: (0,0) moves from last to first and (1,0) from first to last.
  Poly got = intersect(collinear_first, big);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_DOUBLE_EQ(got[0].x, 0); // the last vertex comes first
  EXPECT_DOUBLE_EQ(got[0].y, 0);
  EXPECT_DOUBLE_EQ(got[4].x, 1);
}

TEST(ClipPolygonAgainstEdge, StopsAtFirstEdgeLeavingNothing) {
  LFPoint2 out[LF_CLIP_POINTS];
  // Everything right of the directed edge (0,0) -> (0,1) is outside.
  const Poly right = {{1, 0}, {2, 0}, {2, 1}};
  EXPECT_EQ(clipPolygonAgainstEdge(right.data(), 3, {0, 0}, {0, 1}, out), 0);
  // Turning the edge round swaps its sides, so the same triangle is now wholly inside and keeps
  // its three vertices.
  EXPECT_EQ(clipPolygonAgainstEdge(right.data(), 3, {0, 1}, {0, 0}, out), 3);
}

TEST(ClipPolygonAgainstEdge, FewerThanThreeVerticesFails) {
  lfInit();
  lfSetExitOnFailure(0);
  LFPoint2 out[LF_CLIP_POINTS];
  const Poly two = {{0, 0}, {1, 0}};
  // Starting from -1 shows that the 0 checked below was returned by the call.
  int n = -1;
  auto c = lftest::capture([&] { n = clipPolygonAgainstEdge(two.data(), 2, {0, 0}, {0, 1}, out); });
  EXPECT_EQ(n, 0);
  EXPECT_EQ(c.out, "clipPolygonAgainstEdge: not a polygon\n");
  EXPECT_EQ(lfStatus(), 1);
  lfSetExitOnFailure(1);
}

TEST(FindIntersection, EqualDistancesFail) {
  lfInit();
  lfSetExitOnFailure(0);
  LFPoint2 out{};
  // Both points are at distance 1 from the line y = 0, so there is no single crossing to compute.
  auto c = lftest::capture([&] { findIntersection({0, 1}, {1, 1}, 0, 1, 0, &out); });
  EXPECT_EQ(c.out, "findIntersection(): d1==d2\n");
  EXPECT_EQ(lfStatus(), 1);
  // The setting outlives the test, so it is put back before the next call, which must succeed.
  lfSetExitOnFailure(1);
  // The distances are -1 and 3, so the crossing is a quarter of the way along: y = -1 + 0.25 * 4 =
  // 0.
  findIntersection({0, -1}, {0, 3}, 0, 1, 0, &out);
  EXPECT_DOUBLE_EQ(out.x, 0);
  EXPECT_DOUBLE_EQ(out.y, 0);
}

} // namespace
