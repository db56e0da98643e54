// Camera paths: the ends of an arc and of a track, the order of the camera-plane paths,
// and the sheared view that keeps the plane through the centre where the start view shows
// it (checked by projecting points with the views' own matrices).
#include "lf/camera_path.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lf/camera.h"
#include "tests/support/two_planes.h"

namespace {

// Pixel position (x to the right, y up, from the frame's bottom left corner) of world
// point X in `view`.
void project(const LFView &view, const double X[3], double *x, double *y) {
  double mv[16], p[16];
  ASSERT_EQ(lfCameraModelMatrix(view.eye, view.center, mv), 0);
  lfViewProjection(&view, p);
  double e[4], c[4];
  for (int r = 0; r < 4; r++)
    e[r] = mv[4 * r] * X[0] + mv[4 * r + 1] * X[1] + mv[4 * r + 2] * X[2] + mv[4 * r + 3];
  for (int r = 0; r < 4; r++)
    c[r] = p[4 * r] * e[0] + p[4 * r + 1] * e[1] + p[4 * r + 2] * e[2] + p[4 * r + 3] * e[3];
  *x = (c[0] / c[3] + 1) / 2 * view.width;
  *y = (c[1] / c[3] + 1) / 2 * view.height;
}

double heading(const double eye[3]) { return std::atan2(eye[0], eye[2]) * LF_DEG_PER_RAD; }

TEST(CameraPath, ArcRunsFromLeftToRightOfTheEye) {
  const double eye[3] = {0, 0.5, 2}, center[3] = {0, 0, 0};
  double out[3];
  struct Case {
    double arc;
    int i, n;
    double heading; // degrees from +z towards +x
  };
  const Case cases[] = {{60, 0, 5, -30}, {60, 2, 5, 0}, {60, 4, 5, 30},
                        {90, 1, 3, 0},   {10, 0, 1, 0}, {359, 0, 2, -179.5}};
  for (const Case &c : cases) {
    lfOrbitArcEye(eye, center, c.arc, c.i, c.n, out);
    EXPECT_NEAR(heading(out), c.heading, 1e-9) << c.arc << " " << c.i;
    EXPECT_DOUBLE_EQ(out[1], 0.5);
    EXPECT_NEAR(std::hypot(out[0], out[2]), 2, 1e-12);
  }
  // The whole circle is the orbit's.
  double orbit[3];
  for (int i = 0; i < 7; i++) {
    lfOrbitArcEye(eye, center, 360, i, 7, out);
    lfOrbitEye(eye, center, i, 7, orbit);
    for (int k = 0; k < 3; k++)
      EXPECT_DOUBLE_EQ(out[k], orbit[k]);
  }
}

TEST(CameraPath, TrackAndPathsVisitTheirPlaces) {
  EXPECT_NEAR(lfTrackOffset(2, 40, 0, 45), -2 * std::tan(20 * LF_RAD_PER_DEG), 1e-12);
  EXPECT_NEAR(lfTrackOffset(2, 40, 44, 45), 2 * std::tan(20 * LF_RAD_PER_DEG), 1e-12);
  EXPECT_NEAR(lfTrackOffset(2, 40, 22, 45), 0, 1e-12);
  EXPECT_EQ(lfTrackOffset(2, 40, 0, 1), 0);
  struct Case {
    int path, i, n;
    double right, raise; // in reaches
  };
  const Case cases[] = {
      {LF_CAMERA_PATH_CIRCLE, 0, 8, 1, 0},  {LF_CAMERA_PATH_CIRCLE, 2, 8, 0, 1},
      {LF_CAMERA_PATH_CIRCLE, 4, 8, -1, 0}, {LF_CAMERA_PATH_CIRCLE, 6, 8, 0, -1},
      {LF_CAMERA_PATH_RASTER, 0, 9, -1, 1}, {LF_CAMERA_PATH_RASTER, 2, 9, 1, 1},
      {LF_CAMERA_PATH_RASTER, 3, 9, 1, 0},  {LF_CAMERA_PATH_RASTER, 5, 9, -1, 0},
      {LF_CAMERA_PATH_RASTER, 8, 9, 1, -1}, {LF_CAMERA_PATH_RASTER, 4, 5, 0, -1},
      {LF_CAMERA_PATH_RASTER, 0, 1, 0, 0},  {LF_CAMERA_PATH_RASTER, 3, 5, 1, -1},
  };
  for (const Case &c : cases) {
    double right = 9, raise = 9;
    lfCameraPathOffset(c.path, 0.5, 0.25, c.i, c.n, &right, &raise);
    EXPECT_NEAR(right, 0.5 * c.right, 1e-12) << c.path << " " << c.i << " of " << c.n;
    EXPECT_NEAR(raise, 0.25 * c.raise, 1e-12) << c.path << " " << c.i << " of " << c.n;
  }
}

// Seen from the moved eye, the points of the plane through the centre are where the start
// view shows them; points off that plane move (parallax), the nearer ones the other way.
TEST(CameraPath, ShiftedViewKeepsThePlaneThroughTheCentre) {
  LFView view;
  view.eye[0] = 0.4, view.eye[1] = 0.3, view.eye[2] = 2;
  view.center[0] = 0.1, view.center[1] = -0.1, view.center[2] = 0.2;
  view.width = 90, view.height = 60;
  for (bool square : {false, true}) {
    view.square_pixels = square;
    LFView moved;
    ASSERT_EQ(lfShiftedView(&view, 0.3, -0.2, &moved), 0);
    double mv[16];
    lfCameraModelMatrix(view.eye, view.center, mv);
    // Its eye is moved along the view's right and up axes, and looks the same way.
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(moved.eye[k], view.eye[k] + 0.3 * mv[k] - 0.2 * mv[4 + k], 1e-12);
      EXPECT_NEAR(moved.center[k] - moved.eye[k], view.center[k] - view.eye[k], 1e-12);
    }
    for (double a : {-0.3, 0.0, 0.25})
      for (double b : {-0.2, 0.0, 0.1}) {
        double on_plane[3], x0, y0, x1, y1;
        for (int k = 0; k < 3; k++)
          on_plane[k] = view.center[k] + a * mv[k] + b * mv[4 + k];
        project(view, on_plane, &x0, &y0);
        project(moved, on_plane, &x1, &y1);
        EXPECT_NEAR(x1, x0, 1e-9);
        EXPECT_NEAR(y1, y0, 1e-9);
      }
    double nearer[3], x0, y0, x1, y1;
    for (int k = 0; k < 3; k++)
      nearer[k] = 0.5 * (view.center[k] + view.eye[k]);
    project(view, nearer, &x0, &y0);
    project(moved, nearer, &x1, &y1);
    EXPECT_LT(x1, x0 - 1); // the eye went right: a nearer point goes left
    EXPECT_GT(y1, y0 + 1); // and down: it goes up
  }
  // Square pixels: as many pixels a unit across as up.
  double p[16];
  view.square_pixels = true;
  lfViewProjection(&view, p);
  EXPECT_DOUBLE_EQ(p[0] * view.width, p[5] * view.height);
  LFView out;
  view.fov = 180;
  EXPECT_EQ(lfShiftedView(&view, 1, 0, &out), 1);
}

TEST(CameraPath, ReachIsMostOfTheCameraPlane) {
  double across = 1, up = 1;
  lfInit();
  EXPECT_FALSE(lfCameraPlaneReach(&across, &up));
  EXPECT_EQ(across, 0);
  ASSERT_EQ(lftest::makeTwoPlaneField(2, 2, 4, 4), 0);
  ASSERT_TRUE(lfCameraPlaneReach(&across, &up));
  EXPECT_NEAR(across, 0.8 * 0.65, 1e-12); // the UV plane is +-0.65 both ways
  EXPECT_NEAR(up, 0.8 * 0.65, 1e-12);
  lfInit();
}

} // namespace
