// The get_view callback: viewport and matrices from the viewer's camera.
#include "app/camera_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/app/fake_platform.h"

namespace {

using namespace viewertest;

// Pins the numbers that viewerGetView and vekFindModelMatrix compute from the global viewer state.
// The tests write window, zoom or camera fields into viewer, call one of the two and compare what
// comes back. Matrices are read row by row, with the translation in the fourth column. The base
// fixture resets the state before each test, so a test sets only what it changes.
class GetView : public ViewerTest {};

TEST_F(GetView, StartingCamera) {
  double mv[16], pr[16];
  int x = -1, y = -1, w = 0, h = 0;
  viewer.win_width = viewer.win_height = 768;
  viewerGetView(mv, pr, &x, &y, &w, &h);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(w, 384);
  EXPECT_EQ(h, 384);
  const double identity_z[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -2.1, 0, 0, 0, 1};
  for (int i = 0; i < 16; i++)
    EXPECT_NEAR(mv[i], identity_z[i], 1e-15) << i;
  // The expected value is close to 1/tan(15 degrees) = 3.7320508076 but not equal to it, and the
  // tolerance tells the two apart.
  EXPECT_NEAR(pr[0], 3.7320508742, 1e-9);
  EXPECT_EQ(pr[0], pr[5]);
  EXPECT_EQ(pr[10], -1.0);
  EXPECT_EQ(pr[11], -0.002);
  EXPECT_EQ(pr[14], -1.0);
  EXPECT_EQ(pr[15], 0.0);
}

TEST_F(GetView, ObserverOnTheXAxis) {
  viewer.observer[0] = 1;
  viewer.observer[2] = 0;
  double m[16];
  vekFindModelMatrix(m);
  // The third row takes the eye at x = 1 to 1 * 1 - 1 = 0, the origin of eye space.
  const double rows[12] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, -1};
  for (int i = 0; i < 12; i++)
    EXPECT_NEAR(m[i], rows[i], 1e-15) << i;
}

TEST_F(GetView, ViewportFollowsZoomRefinementAndButtons) {
  // The window is divided by the zoom, rounding down (770 / 3 = 256) but never below 1 (2 / 5
  // gives 1). Refine modes 2 and 3 use the full window at rest; in mode 2 a held button brings the
  // division back.
  struct Case {
    int win_w, win_h, zoom, refine;
    bool button;
    int w, h;
  } cases[] = {
      {768, 768, 3, 1, false, 256, 256}, {770, 770, 3, 1, false, 256, 256},
      {768, 400, 2, 2, false, 768, 400}, {768, 400, 2, 2, true, 384, 200},
      {768, 400, 2, 3, false, 768, 400}, {2, 3, 5, 1, false, 1, 1},
  };
  for (const Case &c : cases) {
    viewer.win_width = c.win_w;
    viewer.win_height = c.win_h;
    viewer.pixel_zoom = c.zoom;
    viewer.refine_mode = c.refine;
    viewer.middle_down = c.button;
    double mv[16], pr[16];
    int x, y, w, h;
    viewerGetView(mv, pr, &x, &y, &w, &h);
    EXPECT_EQ(w, c.w) << c.win_w << " zoom " << c.zoom;
    EXPECT_EQ(h, c.h) << c.win_h << " zoom " << c.zoom;
  }
}

TEST_F(GetView, DegenerateCameraFailsTheBatchWithItsStatus) {
  // An eye on the centre leaves no viewing direction; one straight above it leaves a direction
  // parallel to the up axis, so no sideways axis.
  struct Case {
    double observer[3];
    int status;
    const char *message;
  } cases[] = {{{0, 0, 0}, 16, "A is zero"},
               {{0, 5, 0}, 17, "vekFiondModelMatrix\\(\\): B is zero"}};
  for (const Case &c : cases) {
    for (int i = 0; i < 3; i++)
      viewer.observer[i] = c.observer[i];
    // The call ends the process, so each case runs in a child.
    EXPECT_EXIT(
        {
          double m[16];
          vekFindModelMatrix(m);
        },
        testing::ExitedWithCode(c.status), c.message);
  }
}

} // namespace
