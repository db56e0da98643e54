// The drag arithmetic on worked cases, its bounds, and the keys.
#include "app/navigation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lf/camera.h"
#include "tests/app/fake_platform.h"

namespace {

using namespace viewertest;

// Checks how a mouse drag or a key moves the camera, given as an observer and the centre it looks
// at. The first tests call the orbit, dolly and pan functions directly on plain arrays. The later
// ones go through the viewer's state, where the buttons held choose the motion and a step to an
// unusable camera is refused, and through key messages, which need a created window. Expected
// positions are worked out by hand and compared to within 1e-12.
struct Camera {
  double o[3], c[3];
};

void expectCamera(const Camera &got, const Camera &want) {
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(got.o[i], want.o[i], 1e-12) << "observer " << i;
    EXPECT_NEAR(got.c[i], want.c[i], 1e-12) << "center " << i;
  }
}

TEST(DragArithmetic, WorkedCases) {
  // A drag of 2 spans the full width and turns the observer by 180 degrees, so 0.2 is a tenth of
  // it and turns by 18. The sign is negative because a drag to the right turns the observer
  // towards negative x.
  const double a = -18 * LF_RAD_PER_DEG;
  enum Kind { ORBIT, DOLLY, PAN };
  struct Case {
    const char *name;
    Kind kind;
    Camera start;
    // An orbit turns by -90 degrees times dx: from behind the centre, at 180 degrees, 0.2 gives
    // 162. A dolly of -0.25 scales the distance by 0.75, and its factor stays between 0.1 and 10.
    // A pan along z moves by half the distance times the drag: 2.1 / 2 * 0.2 = 0.21.
    double dx, dy;
    bool shift;
    Camera want;
  } cases[] = {
      {"orbit right by a tenth",
       ORBIT,
       {{0, 0, 2.1}, {0, 0, 0}},
       0.2,
       0,
       false,
       {{2.1 * std::sin(a), 0, 2.1 * std::cos(a)}, {0, 0, 0}}},
      {"orbit with shift keeps the height",
       ORBIT,
       {{0, 0, 2.1}, {0, 0, 0}},
       0,
       0.3,
       true,
       {{0, 0, 2.1}, {0, 0, 0}}},
      {"orbit full width turns half around",
       ORBIT,
       {{0, 0, 2.1}, {0, 0, 0}},
       2,
       0,
       false,
       {{2.1 * std::sin(-180 * LF_RAD_PER_DEG), 0, 2.1 * std::cos(-180 * LF_RAD_PER_DEG)},
        {0, 0, 0}}},
      {"orbit from behind the centre",
       ORBIT,
       {{0, 0, -2}, {0, 0, 0}},
       0.2,
       0,
       false,
       {{2 * std::sin(162 * LF_RAD_PER_DEG), 0, 2 * std::cos(162 * LF_RAD_PER_DEG)}, {0, 0, 0}}},
      {"orbit on the x axis", ORBIT, {{1, 0, 0}, {0, 0, 0}}, 1, 0, false, {{0, 0, 1}, {0, 0, 0}}},
      {"dolly in by half",
       DOLLY,
       {{0, 0, 2.1}, {0, 0, 0}},
       0.7,
       -0.5,
       false,
       {{0, 0, 1.05}, {0, 0, 0}}},
      {"dolly out by half",
       DOLLY,
       {{0, 0, 2.1}, {0, 0, 0}},
       0,
       0.5,
       false,
       {{0, 0, 4.2}, {0, 0, 0}}},
      {"dolly about an off-origin centre",
       DOLLY,
       {{1, 2, 3}, {1, 2, 1}},
       0,
       -0.25,
       false,
       {{1, 2, 2.5}, {1, 2, 1}}},
      {"dolly flick onto the centre is bounded",
       DOLLY,
       {{0, 0, 2.1}, {0, 0, 0}},
       0,
       -1,
       false,
       {{0, 0, 0.21}, {0, 0, 0}}},
      {"dolly flick through the centre is bounded",
       DOLLY,
       {{0, 0, 2.1}, {0, 0, 0}},
       0,
       -3,
       false,
       {{0, 0, 0.21}, {0, 0, 0}}},
      {"dolly flick away is bounded",
       DOLLY,
       {{0, 0, 2.1}, {0, 0, 0}},
       0,
       1,
       false,
       {{0, 0, 21}, {0, 0, 0}}},
      {"pan right along z",
       PAN,
       {{0, 0, 2.1}, {0, 0, 0}},
       0.2,
       0,
       false,
       {{-0.21, 0, 2.1}, {-0.21, 0, 0}}},
      {"pan up along z",
       PAN,
       {{0, 0, 2.1}, {0, 0, 0}},
       0,
       0.2,
       false,
       {{0, -0.21, 2.1}, {0, -0.21, 0}}},
      {"pan with shift moves the centre only",
       PAN,
       {{0, 0, 2.1}, {0, 0, 0}},
       0.2,
       0,
       true,
       {{0, 0, 2.1}, {-0.21, 0, 0}}},
      {"pan along x (tie goes to x)",
       PAN,
       {{2, 1, 0}, {0, 0, 0}},
       0.2,
       0.4,
       false,
       // p = 0, q = -0.2, s = 0.4, u = -0.2: move (0.2, -0.4, 0.2)
       {{2.2, 0.6, 0.2}, {0.2, -0.4, 0.2}}},
      {"pan along z with height",
       PAN,
       {{0, 1, -2}, {0, 0, 0}},
       0.2,
       0.4,
       false,
       // p = 0.2, q = 0, s = 0.4, u = -0.2: move (0.2, -0.4, 0.2)
       {{0.2, 0.6, -1.8}, {0.2, -0.4, 0.2}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, because the motions change the arrays in place.
    Camera cam = c.start;
    switch (c.kind) {
    case ORBIT: viewerOrbit(cam.o, cam.c, c.dx, c.dy, c.shift); break;
    // Takes neither dx nor shift, so the dx of 0.7 in "dolly in by half" must have no effect.
    case DOLLY: viewerDolly(cam.o, cam.c, c.dy); break;
    case PAN: viewerPan(cam.o, cam.c, c.dx, c.dy, c.shift); break;
    }
    expectCamera(cam, c.want);
  }
}

TEST(DragArithmetic, OrbitStaysOnTheSphere) {
  double o[3] = {0.3, 0.4, 1.2}, c[3] = {0.1, -0.2, 0.0};
  // The squares of the observer's offset from the centre: 0.2, 0.6 and 1.2.
  const double r = std::sqrt(0.04 + 0.36 + 1.44);
  viewerOrbit(o, c, 0.37, -0.61, false);
  const double d = std::sqrt((o[0] - c[0]) * (o[0] - c[0]) + (o[1] - c[1]) * (o[1] - c[1]) +
                             (o[2] - c[2]) * (o[2] - c[2]));
  EXPECT_NEAR(d, r, 1e-12);
  EXPECT_GT(o[1], 0.4); // dragging down raises the observer
}

class CameraStep : public ViewerTest {};

TEST_F(CameraStep, ButtonsChooseTheMotion) {
  struct Case {
    // Left alone orbits, left with another button dollies, and middle or right without left pans.
    // Shift makes the pan move only the centre.
    bool left, middle, right, shift;
    Camera want;
  } cases[] = {
      {true, false, false, false, {{0, 0, 2.1}, {0, 0, 0}}}, // orbit, filled below
      {true, false, true, false, {{0, 0, 1.05}, {0, 0, 0}}},
      {true, true, false, false, {{0, 0, 1.05}, {0, 0, 0}}},
      {false, true, false, false, {{-0.21, 0.525, 2.1}, {-0.21, 0.525, 0}}},
      {false, false, true, true, {{0, 0, 2.1}, {-0.21, 0.525, 0}}},
      {false, false, false, false, {{0, 0, 2.1}, {0, 0, 0}}},
  };
  const double theta = -18 * LF_RAD_PER_DEG;
  const double ox = 2.1 * std::sin(theta), oz = 2.1 * std::cos(theta);
  // The vertical drag first raises the observer by 2.1 * 0.5 = 1.05, which takes it off the
  // sphere. Then k, about 0.894, scales it back to a distance of 2.1, at a height of about 0.939.
  const double oy = 2.1 * 0.5, k = 2.1 / std::sqrt(2.1 * 2.1 + oy * oy);
  cases[0].want = {{k * ox, k * oy, k * oz}, {0, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << c.middle << c.right << c.shift);
    // The step changes the camera it starts from, so each case needs the starting state again.
    viewerResetState();
    viewer.left_down = c.left;
    viewer.middle_down = c.middle;
    viewer.right_down = c.right;
    viewer.shift_down = c.shift;
    viewer.drag_dx = 0.2;
    // The same drag serves every case: the dolly halves 2.1 to 1.05, and the pan moves by -0.21
    // across and 2.1 / 2 * 0.5 = 0.525 up.
    viewer.drag_dy = -0.5;
    viewerCameraStep();
    Camera got;
    for (int i = 0; i < 3; i++) {
      got.o[i] = viewer.observer[i];
      got.c[i] = viewer.center[i];
    }
    expectCamera(got, c.want);
  }
}

TEST_F(CameraStep, StepsIntoARefusedCameraAreNotTaken) {
  // A dolly that would underflow the observer's distance to zero.
  viewer.observer[2] = 1e-161;
  viewer.left_down = viewer.right_down = true;
  // Would scale the distance to 1e-162, whose square, 1e-324, is below the smallest double and
  // rounds to zero.
  viewer.drag_dy = -0.9;
  viewerCameraStep();
  EXPECT_EQ(viewer.observer[2], 1e-161);
  // A pan with shift that would put the centre straight below the observer.
  viewerResetState();
  viewer.observer[0] = 0.5;
  viewer.observer[1] = 1.0;
  viewer.observer[2] = 0.0;
  viewer.right_down = viewer.shift_down = true;
  // The centre would land at (0.5, -0.25, 0), right under the observer at (0.5, 1, 0), which
  // leaves a vertical line of sight.
  viewer.drag_dy = 1.0; // mostly along x: the centre would move by (0.5, -0.25, 0)
  viewerCameraStep();
  EXPECT_EQ(viewer.center[0], 0.0);
  EXPECT_EQ(viewer.center[1], 0.0);
  // The buttons are still held, so only the drag changes. Half of it puts the centre at x = 0.25,
  // clear of the observer's 0.5.
  viewer.drag_dy = 0.5; // the same direction, not straight below: taken
  viewerCameraStep();
  EXPECT_EQ(viewer.center[0], 0.25);
  // Not finite: a huge orbit step gives an infinite height.
  viewerResetState();
  viewer.left_down = true;
  // 2.1 * 1e308 is beyond the largest double, about 1.8e308. The whole step is dropped, not just
  // the height.
  viewer.drag_dy = -1e308;
  viewerCameraStep();
  EXPECT_EQ(viewer.observer[2], 2.1);
  EXPECT_EQ(viewer.observer[1], 0.0);
}

TEST_F(CameraStep, KeysChangeCameraFieldOfViewAndRepeatSpeed) {
  create();
  // An arbitrary value, easy to recognise when a key release puts the saved speed back.
  viewer.saved_keyboard_speed = 17;
  struct Case {
    unsigned key;
    // Up multiplies by 1.1 and Down divides by it, as long as the result stays below 180: 163.6
    // becomes 179.96 and is taken, while 170 would become 187 and is refused.
    double fov_before, fov_after;
  } fov_cases[] = {{VIEWER_VK_UP, 170, 170},
                   {VIEWER_VK_UP, 163.6, 163.6 * 1.1},
                   {VIEWER_VK_UP, 30, 33},
                   {VIEWER_VK_DOWN, 33, 30},
                   {VIEWER_VK_DOWN, 1e-300, 1e-300 * 0.9090909090909091},
                   {VIEWER_VK_DOWN, 1e-307, 1e-307}}; // no finite projection: refused
  for (const auto &c : fov_cases) {
    viewer.field_of_view = c.fov_before;
    send(VIEWER_WM_KEYDOWN, c.key);
    EXPECT_NEAR(viewer.field_of_view, c.fov_after, 1e-9) << c.fov_before;
  }
  EXPECT_TRUE(fake.speeds_set.empty()); // arrows leave the repeat speed alone

  viewer.observer[0] = 1;
  viewer.center[1] = 2;
  viewer.pixel_zoom = 3;
  viewer.field_of_view = 40;
  // Space puts back the observer and the centre, but leaves the field of view and the pixel zoom
  // as they were.
  send(VIEWER_WM_KEYDOWN, VIEWER_VK_SPACE);
  EXPECT_EQ(viewer.observer[0], 0.0);
  EXPECT_EQ(viewer.observer[2], 2.1);
  EXPECT_EQ(viewer.center[1], 0.0);
  EXPECT_EQ(viewer.field_of_view, 40);
  EXPECT_EQ(viewer.pixel_zoom, 3);
  send(VIEWER_WM_KEYDOWN, VIEWER_VK_SHIFT);
  EXPECT_TRUE(viewer.shift_down);
  // Pressing and releasing another key must not end the shift; only the release of Shift itself
  // does.
  send(VIEWER_WM_KEYDOWN, 'Q');
  send(VIEWER_WM_KEYUP, 'Q');
  EXPECT_TRUE(viewer.shift_down);
  send(VIEWER_WM_KEYUP, VIEWER_VK_SHIFT);
  EXPECT_FALSE(viewer.shift_down);
  // Three presses (Space, Shift, Q) each set 0, then two releases (Q, Shift) each restore the
  // saved 17. Space was never released here.
  EXPECT_EQ(fake.speeds_set, (std::vector<unsigned>{0, 0, 0, 17, 17}));
  EXPECT_EQ(fake.quits, 0);
}

} // namespace
