// Views without a window: the frame of lfRenderView is the viewer's draw batch for the
// same camera, its refusals, the state it leaves as it found it, and the orbit.
#include "lf/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "lf/draw.h"
#include "lf/status.h"
#include "tests/render/render_fixture.h"
#include "tests/support/lf_test.h"

namespace {

constexpr int NU = 4, NV = 3, NS = 8, NT = 6;

void patternField() {
  lftest::makeField(1, NU, NV, NS, NT, 3);
  rtest::setExampleGeometry(ops->cur_field->slab[0], 0.6);
}

std::vector<uint8_t> renderView(const LFView &view, int *status) {
  std::vector<uint8_t> frame(lfViewFrameBytes(&view), 0xAB);
  *status = lfRenderView(&view, frame.data(), frame.size());
  return frame;
}

TEST(RenderView, FrameIsTheDrawBatchOfTheSameCamera) {
  const int filters[] = {LF_INTERP_NONE, LF_INTERP_UV, LF_INTERP_ST, LF_INTERP_UVST};
  for (int filter : filters) {
    patternField();
    LFView view;
    view.eye[0] = 0.3;
    view.eye[1] = -0.2;
    view.width = 40;
    view.height = 24;
    view.filter = filter;
    int status = -1;
    const std::vector<uint8_t> frame = renderView(view, &status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(frame, std::vector<uint8_t>(frame.size(), 0)) << "the slab is in view";

    rtest::installCamera(
        rtest::viewerCamera(view.eye, view.center, view.fov, view.width, view.height));
    const double attrs[] = {double(LF_INTERP), double(filter), LF_ATTR_END};
    EXPECT_EQ(frame, rtest::drawFrame(1, attrs)) << filter;
  }
}

// Frames of a megabyte or more are copied into the caller's buffer in bands on the
// drawing threads: every byte arrives, whatever the thread count.
TEST(RenderView, LargeFramesArriveWholeOnEveryThreadCount) {
  const struct { int width, height; } sizes[] = {{40, 24}, {640, 480}, {701, 389}};
  for (const auto &size : sizes)
    for (int threads : {1, 3}) {
      SCOPED_TRACE(testing::Message()
                   << size.width << " x " << size.height << ", " << threads << " threads");
      patternField();
      lfSetRenderThreads(threads);
      LFView view;
      view.eye[0] = 0.3;
      view.eye[1] = -0.2;
      view.width = size.width;
      view.height = size.height;
      int status = -1;
      const std::vector<uint8_t> frame = renderView(view, &status);
      ASSERT_EQ(status, 0);
      rtest::installCamera(
          rtest::viewerCamera(view.eye, view.center, view.fov, view.width, view.height));
      const double attrs[] = {double(LF_INTERP), double(LF_INTERP_UVST), LF_ATTR_END};
      EXPECT_EQ(frame, rtest::drawFrame(1, attrs));
    }
  lfSetRenderThreads(0);
}

TEST(RenderView, NothingInMemoryGivesABlackFrame) {
  lfInit();
  LFView view;
  view.width = view.height = 8;
  int status = -1;
  const std::vector<uint8_t> frame = renderView(view, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), 0));
}

TEST(RenderView, RefusesDegenerateCamerasAndWrongBuffers) {
  patternField();
  LFView on_centre;
  on_centre.eye[2] = 0.0; // the observer on the centre
  LFView above;
  above.eye[1] = 3.0;
  above.eye[2] = 0.0; // straight above it
  int status = -1;
  std::vector<uint8_t> frame;
  lftest::capture([&] { frame = renderView(on_centre, &status); });
  EXPECT_EQ(status, 16);
  EXPECT_EQ(frame[0], 0xAB) << "a refused view leaves the buffer alone";
  lftest::capture([&] { renderView(above, &status); });
  EXPECT_EQ(status, 17);

  LFView view;
  std::vector<uint8_t> small(lfViewFrameBytes(&view) - 1);
  const auto out =
      lftest::capture([&] { status = lfRenderView(&view, small.data(), small.size()); });
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.err.find("lfRenderView"), std::string::npos) << out.err;
  LFView empty;
  empty.width = 0;
  EXPECT_EQ(lfViewFrameBytes(&empty), 0u);
}

TEST(RenderView, LeavesTheCallersSettingsAsTheyWere) {
  patternField();
  LFGraphicsCallbacks mine = {nullptr, nullptr};
  lfSetGraphics(&mine);
  plane_view = true;
  const int exit_on_failure = lfSetExitOnFailure(1);
  LFView view;
  view.width = view.height = 16;
  int status = -1;
  const auto out = lftest::capture([&] { renderView(view, &status); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.out, "") << "no draw banner on standard output";
  EXPECT_EQ(lf_graphics, &mine);
  EXPECT_TRUE(plane_view);
  EXPECT_EQ(lfSetExitOnFailure(exit_on_failure), 1);
  plane_view = false;
  lfSetGraphics(nullptr);
}

TEST(OrbitEye, TurnsLikeADragToTheRight) {
  const double eye[3] = {0.0, 0.5, 2.0}, center[3] = {0.0, 0.0, 0.0};
  struct Case {
    int i, n;
    double x, z;
  } cases[] = {{0, 4, 0.0, 2.0}, {1, 4, -2.0, 0.0}, {2, 4, 0.0, -2.0}, {3, 4, 2.0, 0.0}};
  for (const Case &c : cases) {
    double out[3];
    lfOrbitEye(eye, center, c.i, c.n, out);
    EXPECT_NEAR(out[0], c.x, 1e-6) << c.i;
    EXPECT_EQ(out[1], 0.5) << "the height stays";
    EXPECT_NEAR(out[2], c.z, 1e-6) << c.i;
  }
}

// The slabs a view sees are those whose region the draw fills: a view that sees none
// draws a frame of nothing but background, a view that sees one draws something.
TEST(ViewVisibleSlabs, CountsTheSlabsTheDrawFills) {
  patternField();
  struct Case {
    double eye[3];
    int visible;
  } cases[] = {
      {{0.3, -0.2, 2.1}, 1}, // in front, looking at the slab
      {{0, 0, -2.1}, 0},     // behind the ST plane: the slab is seen from its back
      {{40, 0, 0.5}, 0},     // far to the side: the planes' images do not meet
  };
  for (const Case &c : cases) {
    LFView view;
    std::copy(c.eye, c.eye + 3, view.eye);
    view.width = view.height = 32;
    EXPECT_EQ(lfViewVisibleSlabs(&view), c.visible) << c.eye[0] << ", " << c.eye[2];
    int status = -1;
    const std::vector<uint8_t> frame = renderView(view, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(frame == std::vector<uint8_t>(frame.size(), 0), c.visible == 0)
        << c.eye[0] << ", " << c.eye[2];
  }
  LFView on_centre;
  on_centre.eye[2] = 0;
  EXPECT_EQ(lfViewVisibleSlabs(&on_centre), -1);
  LFView empty;
  empty.width = 0;
  EXPECT_EQ(lfViewVisibleSlabs(&empty), -1);
  lfInit(); // no field in memory
  LFView front;
  EXPECT_EQ(lfViewVisibleSlabs(&front), 0);
}

} // namespace
