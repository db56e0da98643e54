/*
 * Checks which pixels a triangle paints, that drawing it in row ranges changes nothing, and how
 * polygon vertices are scaled before drawing. The coverage tests paint with a slab of one constant
 * colour and turn the frame into a mask of touched pixels, so sampling plays no part. The
 * row-range test uses a varied slab and full blending instead, where a small difference in a
 * stepped coordinate can show. Drawing goes to the frame in the shared context, so lfInit and
 * setupFrame come before any triangle.
 */
#include "lf/render/raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lf/context.h"
#include "lf/render/draw_op.h"
#include "lf/render/index_tables.h"

using namespace lf;

namespace {

constexpr int W = 24, H = 20;

// A context with a W x H frame and one prepared raw slab of a single sample.
struct OneColour {
  // The slab points at the shared member beside it and the destructor frees their buffers, so a
  // OneColour must not be copied.
  LFSlab slab{};
  LFShared shared{};
  OneColour() {
    lfInit();
    setupFrame(0, 0, W, H);
    clearFrame();
    // Takes the nearest sample without blending, so a painted pixel gets the colour unchanged.
    ops->draw.interp = 0;
    shared.nu = shared.nv = shared.ns = shared.nt = 1;
    shared.bytes_per_sample = 4;
    for (int &f : shared.frac)
      f = LF_FRAC_BITS;
    // Reads the counts set above, so it has to come after them.
    lfMakeIndices(&shared);
    shared.prep_flags = 1;
    slab.shared = &shared;
    slab.samples = static_cast<uint8_t *>(std::malloc(4));
    // The mask in paint looks at byte 1, so that byte must not be 0, the cleared value. Byte 0
    // can't serve, as the kernels leave it alone in the frame.
    const uint8_t colour[4] = {255, 9, 8, 7};
    std::memcpy(slab.samples, colour, 4);
    slab.sample_size = 4;
  }
  ~OneColour() {
    std::free(slab.samples);
    std::free(shared.hi[0]);
  }
  // 1 for each pixel the triangle painted.
  std::vector<int> paint(const LFPolyVertex &a, const LFPolyVertex &b, const LFPolyVertex &c) {
    // Clearing first makes each mask stand for one triangle, which is what lets the masks of two
    // triangles be added to count overlaps.
    clearFrame();
    rasterTriangle(&slab, &a, &b, &c);
    std::vector<int> mask(W * H);
    for (int i = 0; i < W * H; i++)
      mask[i] = ops->draw.frame[4 * i + 1] != 0;
    return mask;
  }
};

LFPolyVertex at(double x, double y) {
  LFPolyVertex p{};
  p.x = x;
  p.y = y;
  // Equal weights at all vertices take perspective out of play; the sample coordinates stay 0.
  p.w_uv = p.w_st = 1;
  return p;
}

// True when (px, py) is strictly inside the convex counter-clockwise polygon.
bool strictlyInside(const std::vector<LFPolyVertex> &q, double px, double py) {
  for (size_t i = 0; i < q.size(); i++) {
    const LFPolyVertex &a = q[i], &b = q[(i + 1) % q.size()];
    // The cross product is positive when the point is left of edge a-b. A point on the edge gives
    // 0 and counts as outside, which is why the quads keep pixel centres off their outlines.
    if ((b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x) <= 0)
      return false;
  }
  return true;
}

struct QuadCase {
  const char *name;
  std::vector<LFPolyVertex> quad; // counter-clockwise, no pixel centre on its outline
};

class FanOwnership : public testing::TestWithParam<QuadCase> {};

// The fan (0, 1, 2), (0, 2, 3) covers every pixel centre inside the quad exactly once,
// including the centres on the shared diagonal.
TEST_P(FanOwnership, EveryCentreInsideOnce) {
  OneColour ctx;
  const auto &q = GetParam().quad;
  std::vector<int> a = ctx.paint(q[0], q[1], q[2]);
  std::vector<int> b = ctx.paint(q[0], q[2], q[3]);
  int inside = 0;
  for (int r = 0; r < H; r++)
    for (int c = 0; c < W; c++) {
      // Pixel centres lie at whole coordinates, so column and row are passed without adding a
      // half.
      const int expect = strictlyInside(q, c, r) ? 1 : 0;
      inside += expect;
      // A sum of 2 means both triangles painted the pixel, and 0 inside the quad means a gap. In
      // the first quad the centre (5, 5) lies exactly on the diagonal and must belong to one
      // triangle.
      EXPECT_EQ(a[r * W + c] + b[r * W + c], expect) << "pixel " << c << ", " << r;
    }
  // Guards against a quad that holds no pixel centre, for which the loop would prove nothing.
  EXPECT_GT(inside, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Quads, FanOwnership,
    testing::Values(
        // The diagonal 0-2 runs along y = x through pixel centres.
        QuadCase{"diagonal_on_centres", {at(1.5, 1.5), at(12.3, 2.8), at(9.5, 9.5), at(2.2, 11.6)}},
        QuadCase{"horizontal_edges", {at(3.5, 2.5), at(15.5, 2.5), at(15.5, 12.5), at(3.5, 12.5)}},
        // Reaching past every side of the frame.
        QuadCase{"past_frame", {at(-7.3, -5.1), at(30.2, -3.3), at(28.6, 26.4), at(-4.4, 25.2)}},
        QuadCase{"thin", {at(2.1, 9.7), at(20.9, 10.1), at(20.8, 10.4), at(2.2, 10.3)}}),
    [](const testing::TestParamInfo<QuadCase> &info) { return info.param.name; });

// Three ways to cover nothing: rows 3.1 to 3.9 contain no whole row, the collinear points all lie
// on y = x - 1 and enclose no area, and the last triangle is below row 0.
TEST(RasterTriangle, DegenerateTrianglesDrawNothing) {
  OneColour ctx;
  struct Case {
    const char *name;
    LFPolyVertex a, b, c;
  } cases[] = {
      {"between_row_centres", at(1, 3.1), at(20, 3.5), at(5, 3.9)},
      {"collinear", at(2.5, 1.5), at(6.5, 5.5), at(12.5, 11.5)},
      {"below_frame", at(1, -9), at(20, -4), at(5, -2)},
  };
  for (const Case &c : cases) {
    std::vector<int> m = ctx.paint(c.a, c.b, c.c);
    int painted = 0;
    for (int v : m)
      painted += v;
    EXPECT_EQ(painted, 0) << c.name;
  }
}

// Drawing the rows in two ranges gives the same pixels as drawing them all: values are
// stepped from the triangle's top either way.
TEST(RasterTriangle, RowRangesMatchWholeTriangle) {
  lfInit();
  constexpr int n = 8;
  LFShared shared{};
  shared.nu = shared.nv = shared.ns = shared.nt = n;
  shared.bytes_per_sample = 4;
  for (int &f : shared.frac)
    f = LF_FRAC_BITS;
  lfMakeIndices(&shared);
  shared.prep_flags = 1;
  LFSlab slab{};
  slab.shared = &shared;
  slab.sample_size = 4;
  slab.samples = static_cast<uint8_t *>(std::malloc(size_t(n) * n * n * n * 4));
  // Uneven byte values make neighbouring samples differ, so a shifted coordinate is likely to
  // change the blended pixels.
  for (int i = 0; i < n * n * n * n * 4; i++)
    slab.samples[i] = uint8_t(i * 37 + i / 7);
  setupFrame(0, 0, W, H);
  // Blends along all four axes, so errors in u, v, s or t can reach the frame.
  ops->draw.interp = 3;
  // The corners reach past all four sides of the frame. The lowest is at y = -6.7, so stepping
  // starts below the first visible row.
  LFPolyVertex a = at(-3.2, -6.7), b = at(27.4, 4.1), c = at(6.3, 23.8);
  const double scale = (n - 1) * 64.0;
  // Coordinates are stored multiplied by the vertex weight: b has u = 0.9 * 448 = 403.2 and weight
  // 0.7, so u_w is 282.24. The s and t values need no factor because w_st stays 1.
  a.u_w = 0.1 * scale, b.u_w = 0.9 * scale * 0.7, c.u_w = 0.4 * scale * 1.3;
  b.w_uv = 0.7, c.w_uv = 1.3;
  a.t_w = 0.8 * scale, b.t_w = 0.05 * scale, c.t_w = 0.5 * scale;
  a.s_w = 0.3 * scale, c.s_w = 0.95 * scale;

  clearFrame();
  rasterTriangle(&slab, &a, &b, &c);
  std::vector<uint8_t> whole(ops->draw.frame, ops->draw.frame + ops->draw.frame_size);
  clearFrame();
  auto *span = reinterpret_cast<LFSpanCoord *>(ops->draw.span_buffer);
  // The upper rows go first, so they can't lean on values left behind by the lower ones. The two
  // calls together cover rows 0 to 19 and share the context's span buffer.
  rasterTriangleRows(&slab, &a, &b, &c, 7, H, span);
  rasterTriangleRows(&slab, &a, &b, &c, 0, 7, span);
  std::vector<uint8_t> parts(ops->draw.frame, ops->draw.frame + ops->draw.frame_size);
  EXPECT_EQ(whole, parts);
  int painted = 0;
  for (int i = 0; i < W * H; i++)
    painted += whole[4 * i + 1] || whole[4 * i + 2] || whole[4 * i + 3];
  // Two empty frames would also be equal, so more than 160 of the 480 pixels must have been
  // painted.
  EXPECT_GT(painted, W * H / 3);
  std::free(slab.samples);
  std::free(shared.hi[0]);
}

TEST(PreparePolygon, MapsToPixelsAndSampleUnits) {
  lfInit();
  setupFrame(0, 0, 384, 200);
  LFShared sh{};
  sh.nu = 1, sh.nv = 5, sh.ns = 512, sh.nt = 2;
  for (int &f : sh.frac)
    f = LF_FRAC_BITS;
  LFSlab slab{};
  slab.shared = &sh;
  LFPolyVertex v[2] = {at(-1, -1), at(1, 1)};
  for (LFPolyVertex &p : v)
    p.u_w = p.v_w = p.s_w = p.t_w = 0.5;
  // Works in place: x goes from [-1, 1] to [0, width - 1], so 1 becomes (1 + 1) / 2 * 383 = 383,
  // and the sample coordinates are scaled by (n - 1) * 64.
  preparePolygon(&slab, v, 2, &ops->draw);
  EXPECT_DOUBLE_EQ(v[0].x, 0);
  EXPECT_DOUBLE_EQ(v[0].y, 0);
  EXPECT_DOUBLE_EQ(v[1].x, 383);
  EXPECT_DOUBLE_EQ(v[1].y, 199);
  EXPECT_DOUBLE_EQ(v[0].u_w, 0);           // nu = 1: scale 0
  EXPECT_DOUBLE_EQ(v[0].v_w, 0.5 * 256);   // (5 - 1) * 64
  EXPECT_DOUBLE_EQ(v[0].s_w, 0.5 * 32704); // 511 * 64
  EXPECT_DOUBLE_EQ(v[0].t_w, 0.5 * 64);
}

TEST(Truncate, SaturatesOutsideIntRange) {
  EXPECT_EQ(lfTruncate(-2.7), -2);
  EXPECT_EQ(lfTruncate(2.7), 2);
  EXPECT_EQ(lfTruncate(1e300), 2147483647);
  // The smallest int is written as a difference because 2147483648 doesn't fit in an int before
  // the minus sign applies. NaN gives this value too.
  EXPECT_EQ(lfTruncate(-1e300), -2147483647 - 1);
  EXPECT_EQ(lfTruncate(std::nan("")), -2147483647 - 1);
}

} // namespace
