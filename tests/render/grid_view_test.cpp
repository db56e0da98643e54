// Views from the cameras of a slab's grid (LF_CAMERA_GRID): at a camera, its photograph
// in the slab's own ST pixel grid, byte for byte; every pixel drawn at the grid's corners
// and edges; between cameras, the neighbours' blend; the focus of a disparity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "lf/depth.h"
#include "lf/field.h"
#include "lf/focus.h"
#include "lf/status.h"
#include "lf/view.h"
#include "tests/support/lf_test.h"
#include "tools/authoring/grid_import.h"

namespace {

constexpr int NU = 5, NV = 4, NS = 9, NT = 7;

// A pattern slab (every sample encodes its position) in the planes the camera-grid
// importer gives NU x NV views of NS x NT pixels.
void importedPatternField() {
  lftest::makeField(1, NU, NV, NS, NT, 3);
  GridOptions opts;
  opts.cols = NU, opts.rows = NV;
  const SlabGeometry g = gridGeometry(opts, NS, NT);
  LFSlab *slab = ops->cur_field->slab[0];
  for (int k = 0; k < 4; k++) {
    for (int plane = 0; plane < 2; plane++) {
      const double *c = (plane == 0 ? g.uv : g.st) + 6 * k;
      LFVertex &v = plane == 0 ? slab->uv_quad[k] : slab->st_quad[k];
      v.x = c[0], v.y = c[1], v.z = c[2], v.w = c[3], v.coord[0] = c[4], v.coord[1] = c[5];
    }
  }
}

LFView gridView(double u, double v, int filter) {
  LFView view;
  view.camera = LF_CAMERA_GRID;
  view.grid_u = u;
  view.grid_v = v;
  view.filter = filter;
  EXPECT_TRUE(lfGridViewSize(&view, &view.width, &view.height));
  return view;
}

// The frame as RGB rows from the top, or empty after a failed draw.
std::vector<uint8_t> draw(const LFView &view) {
  std::vector<uint8_t> frame(lfViewFrameBytes(&view));
  if (lfRenderView(&view, frame.data(), frame.size()) != 0)
    return {};
  std::vector<uint8_t> rgb;
  for (int y = 0; y < view.height; y++)
    for (int x = 0; x < view.width; x++)
      for (int k = 1; k < 4; k++)
        rgb.push_back(frame[(size_t(view.height - 1 - y) * view.width + x) * 4 + k]);
  return rgb;
}

// Camera (u, v)'s photograph: pixel (x, y) from the top left is sample (u, v, x, y).
std::vector<uint8_t> photograph(int u, int v) {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < NT; y++)
    for (int x = 0; x < NS; x++)
      for (int k = 0; k < 3; k++)
        rgb.push_back(lftest::patternByte(0, u, v, x, y, k));
  return rgb;
}

bool everyPixelDrawn(const std::vector<uint8_t> &rgb) {
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    if (rgb[i] == 0 && rgb[i + 1] == 0 && rgb[i + 2] == 0)
      return false;
  return !rgb.empty();
}

TEST(GridView, EveryCameraSeesItsPhotographByteForByte) {
  importedPatternField();
  for (int filter : {LF_INTERP_NONE, LF_INTERP_UV})
    for (int v = 0; v < NV; v++)
      for (int u = 0; u < NU; u++)
        EXPECT_EQ(draw(gridView(u, v, filter)), photograph(u, v))
            << "camera " << u << ", " << v << ", filter " << filter;
}

TEST(GridView, CornersAndEdgesOfTheGridDrawEveryPixelWithEveryMethod) {
  importedPatternField();
  // Depth 0 everywhere: every point on the ST plane, so depth correction keeps the frame.
  std::vector<float> flat(size_t(NU) * NV * NS * NT, 0.0f);
  ASSERT_EQ(lfSetDepth(ops->cur_field->slab[0], flat.data(), nullptr), 0);
  const double positions[][2] = {{0, 0},      {NU - 1, 0},       {NU - 1, NV - 1}, {0, NV - 1},
                                 {2, 0},      {NU - 1, 1.5},     {2.5, NV - 1},    {0, 2},
                                 {1.25, 2.5}, {NU - 1, NV - 1.5}};
  struct Method {
    const char *name;
    int filter;
    double aperture;
    bool depth_correct;
  };
  const Method methods[] = {{"uv", LF_INTERP_UV, 0, false},
                            {"uvst", LF_INTERP_UVST, 0, false},
                            {"st", LF_INTERP_ST, 0, false},
                            {"aperture 2", LF_INTERP_UVST, 2, false},
                            {"depth-corrected", LF_INTERP_UVST, 0, true}};
  for (const auto &p : positions)
    for (const Method &m : methods) {
      LFView view = gridView(p[0], p[1], m.filter);
      view.aperture = m.aperture;
      view.depth_correct = m.depth_correct;
      EXPECT_TRUE(everyPixelDrawn(draw(view)))
          << m.name << " at " << p[0] << ", " << p[1] << ": " << lfFailureReason();
      EXPECT_EQ(lfViewVisibleSlabs(&view), 1);
    }
}

TEST(GridView, BetweenCamerasTheViewBlendsTheNeighboursInTheSameFrame) {
  importedPatternField();
  struct Case {
    double u, v;
    int u0, v0, u1, v1; // the two cameras blended half and half
  };
  const Case cases[] = {{1.5, 2, 1, 2, 2, 2}, {3, 0.5, 3, 0, 3, 1}, {NU - 1.5, NV - 1, 3, 3, 4, 3}};
  for (const Case &c : cases) {
    const std::vector<uint8_t> got = draw(gridView(c.u, c.v, LF_INTERP_UV));
    const std::vector<uint8_t> a = photograph(c.u0, c.v0), b = photograph(c.u1, c.v1);
    ASSERT_EQ(got.size(), a.size());
    int worst = 0;
    for (size_t i = 0; i < got.size(); i++)
      worst = std::max(worst, std::abs(2 * int(got[i]) - int(a[i]) - int(b[i])));
    EXPECT_LE(worst, 2) << "at " << c.u << ", " << c.v << ": off the mean by more than 1";
  }
}

TEST(GridView, PinholeEyesWhereTheImporterPutsTheCamerasSeeTheSlab) {
  importedPatternField();
  GridOptions opts;
  opts.cols = NU, opts.rows = NV;
  const SlabGeometry g = gridGeometry(opts, NS, NT);
  // Camera (col, row) as the importer spaces them between the UV plane's corners.
  const double x0 = g.uv[0], x1 = g.uv[6], y0 = g.uv[1], y1 = g.uv[19];
  for (int row : {0, 1, NV - 1})
    for (int col : {0, 2, NU - 1}) {
      LFView view;
      view.eye[0] = x0 + (x1 - x0) * col / (NU - 1);
      view.eye[1] = y0 + (y1 - y0) * row / (NV - 1);
      view.eye[2] = g.uv[2];
      view.center[0] = view.eye[0] * 0.5;
      view.center[1] = view.eye[1] * 0.5;
      view.width = view.height = 24;
      view.fov = 20;
      EXPECT_EQ(lfViewVisibleSlabs(&view), 1) << col << ", " << row;
      const std::vector<uint8_t> rgb = draw(view);
      size_t lit = 0;
      for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        lit += rgb[i] || rgb[i + 1] || rgb[i + 2];
      EXPECT_EQ(lit, rgb.size() / 3) << "camera " << col << ", " << row << " on the UV plane";
    }
}

TEST(GridView, RefusesWhatGivesNoCamera) {
  importedPatternField();
  LFView missing = gridView(1, 1, LF_INTERP_UV);
  missing.grid_slab = 3;
  double mv[16], proj[16];
  {
    const LFQuietErrors quiet;
    EXPECT_EQ(lfViewCamera(&missing, mv, proj), LF_VIEW_NO_GRID);
    LFView nan = gridView(NAN, 1, LF_INTERP_UV);
    EXPECT_EQ(lfViewCamera(&nan, mv, proj), LF_VIEW_NO_GRID);
  }
  EXPECT_EQ(lfViewVisibleSlabs(&missing), -1);
  // Outside the grid the eye is off the UV quad: nothing to see, no failure.
  const LFView outside = gridView(NU + 1, 1, LF_INTERP_UV);
  EXPECT_EQ(lfViewVisibleSlabs(&outside), 0);
  EXPECT_EQ(draw(outside), std::vector<uint8_t>(size_t(NS) * NT * 3, 0));
}

TEST(FocusOfDisparity, IsTheDepthOfThePlaneAtThatDisparity) {
  importedPatternField();
  const LFSlab *slab = ops->cur_field->slab[0];
  // The importer's planes: UV at z = 1.2, ST at z = 0.
  for (double d : {0.0, 0.5, -1.0, 2.0}) {
    const double lambda = lfFractionOfDisparity(slab, -d); // the library's sign is the negative
    double distance = 0;
    LFView grid = gridView(2, 1, LF_INTERP_UV);
    ASSERT_EQ(lfFocusOfDisparity(&grid, d, &distance), 0) << d;
    EXPECT_NEAR(distance, 1.2 * lambda, 1e-9) << "grid camera, disparity " << d;
    LFView start; // the viewer's starting camera at z = 2.1, head on
    ASSERT_EQ(lfFocusOfDisparity(&start, d, &distance), 0) << d;
    EXPECT_NEAR(distance, 2.1 - 1.2 * (1 - lambda), 1e-9) << "pinhole, disparity " << d;
    if (d > 0) {
      EXPECT_LT(distance, 2.1) << "positive disparities lie nearer than the ST plane";
    }
  }
  double distance = 0;
  LFView start;
  const LFQuietErrors quiet;
  EXPECT_EQ(lfFocusOfDisparity(&start, -lfDisparityUnit(slab), &distance), 1)
      << "the disparity of infinity has no distance";
}

} // namespace
