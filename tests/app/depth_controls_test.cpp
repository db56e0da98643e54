// Depth in the viewer, on the fake platform: "Profundidade" and "Mapa de profundidade" in
// the "Foco" menu, their marks, their refusal on a field without depth, the status line,
// the frames they draw (the library's own view of the same camera, byte for byte) and what
// opening another field does to them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/focus_controls.h"
#include "app/menu.h"
#include "app/open_file.h"
#include "app/present.h"
#include "app/screen_view.h"
#include "lf/attrs.h"
#include "lf/depth.h"
#include "lf/draw.h"
#include "lf/view.h"
#include "tests/app/fake_platform.h"
#include "tests/app/lif_fixture.h"
#include "tests/support/two_planes.h"

namespace {

using namespace viewertest;

const std::string kDot = " \xC2\xB7 ";
const std::string kNoDepth =
    "Este campo de luz n\xC3\xA3o tem profundidade (o lumarel-depth calcula-a)";

// The scene of two planes with its exact depth, as the field on screen.
void makeDepthField() {
  ASSERT_EQ(lftest::makeTwoPlaneField(8, 8, 48, 48), 0);
  ASSERT_EQ(lftest::setTwoPlaneDepth(ops->cur_field->slab[0]), 0);
}

class DepthControls : public ViewerTest {
protected:
  void SetUp() override {
    ViewerTest::SetUp();
    fake.rect = {0, 0, 120, 150}; // a 120 x 120 area, one frame pixel per window pixel
    viewer.pixel_zoom = 1;
    create();
    send(VIEWER_WM_SIZE);
  }
  bool checked(int id) {
    bool on = false;
    EXPECT_TRUE(viewerFocusChecked(id, &on)) << id;
    return on;
  }
  bool enabled(int id) {
    bool on = false;
    EXPECT_TRUE(viewerFocusEnabled(id, &on)) << id;
    return on;
  }
  // The bitmap on screen as bottom-up rows of blue, green, red.
  std::vector<uint8_t> shown() {
    const size_t bytes = size_t(viewerPresentStride(present_header.width)) * present_header.height;
    return std::vector<uint8_t>(present_buffer, present_buffer + bytes);
  }
};

TEST_F(DepthControls, ItemsToggleAndTheirMarksFollow) {
  makeDepthField();
  EXPECT_TRUE(enabled(CMD_DEPTH_CORRECT));
  EXPECT_TRUE(enabled(CMD_DEPTH_VIEW));
  bool unused;
  EXPECT_FALSE(viewerFocusEnabled(CMD_APERTURE_2, &unused)); // always enabled
  const struct {
    int id;
    bool correct, view;
  } steps[] = {{CMD_DEPTH_CORRECT, true, false},
               {CMD_DEPTH_VIEW, true, true}, // combinable: the map shows while both are on
               {CMD_DEPTH_CORRECT, false, true},
               {CMD_DEPTH_VIEW, false, false}};
  for (const auto &s : steps) {
    const size_t before = redrawLog().size();
    send(VIEWER_WM_COMMAND, uintptr_t(s.id));
    EXPECT_EQ(redrawLog().size(), before + 1) << s.id;
    EXPECT_EQ(viewer.depth_correct, s.correct) << s.id;
    EXPECT_EQ(viewer.depth_view, s.view) << s.id;
    EXPECT_EQ(checked(CMD_DEPTH_CORRECT), s.correct) << s.id;
    EXPECT_EQ(checked(CMD_DEPTH_VIEW), s.view) << s.id;
    // Either draws with the focus method, whose list carries the attributes that are on.
    EXPECT_EQ(viewerFocusDrawn(), s.correct || s.view) << s.id;
    std::vector<double> depth_attrs;
    for (const double *a = viewerFocusAttributes(); !lfIsAttrEnd(*a); a += 2)
      if (*a == LF_DEPTH_CORRECT || *a == LF_DEPTH_VIEW)
        depth_attrs.push_back(*a);
    std::vector<double> expected;
    if (s.correct)
      expected.push_back(LF_DEPTH_CORRECT);
    if (s.view)
      expected.push_back(LF_DEPTH_VIEW);
    EXPECT_EQ(depth_attrs, expected) << s.id;
  }
  // Focus, aperture and the other menus' marks are their own.
  EXPECT_EQ(viewer.focus_distance, 0.0);
  EXPECT_EQ(viewer.aperture, 0.0);
  EXPECT_EQ(fake.checked(), (std::vector<int>{2, 5, 10}));
}

// The status line names what is on, the map with its colour range.
TEST_F(DepthControls, StatusLineSaysWhatIsOn) {
  makeDepthField();
  double lo = 0, hi = 0;
  ASSERT_TRUE(lfDepthRange(&lo, &hi));
  char range[64];
  std::snprintf(range, sizeof range, ": %.3g a %.3g", lo, hi);
  send(VIEWER_WM_COMMAND, CMD_DEPTH_CORRECT);
  EXPECT_EQ(fake.statuses.back(), "start.lif" + kDot + "Profundidade");
  send(VIEWER_WM_COMMAND, CMD_APERTURE_2);
  EXPECT_EQ(fake.statuses.back(),
            "start.lif" + kDot + "Foco: plano ST" + kDot + "Abertura: 2" + kDot + "Profundidade");
  send(VIEWER_WM_COMMAND, CMD_DEPTH_VIEW);
  EXPECT_EQ(fake.statuses.back(), "start.lif" + kDot + "Foco: plano ST" + kDot + "Abertura: 2" +
                                      kDot + "Profundidade" + kDot + "Mapa de profundidade" +
                                      range);
  send(VIEWER_WM_COMMAND, CMD_DEPTH_CORRECT);
  send(VIEWER_WM_COMMAND, CMD_APERTURE_0);
  EXPECT_EQ(fake.statuses.back(), "start.lif" + kDot + "Mapa de profundidade" + range);
  send(VIEWER_WM_COMMAND, CMD_DEPTH_VIEW);
  EXPECT_EQ(fake.statuses.back(), "start.lif");
}

// Without depth the items are greyed, and a command that comes all the same (a shortcut)
// turns nothing on: the status line says why until the next command.
TEST_F(DepthControls, FieldWithoutDepthRefusesThem) {
  ASSERT_EQ(makeConstantField(40, 180, 90), 0);
  EXPECT_FALSE(enabled(CMD_DEPTH_CORRECT));
  EXPECT_FALSE(enabled(CMD_DEPTH_VIEW));
  for (int id : {CMD_DEPTH_CORRECT, CMD_DEPTH_VIEW}) {
    send(VIEWER_WM_COMMAND, uintptr_t(id));
    EXPECT_FALSE(viewer.depth_correct || viewer.depth_view) << id;
    EXPECT_FALSE(checked(id));
    EXPECT_FALSE(viewerFocusDrawn()) << id; // the frame stays the specified one
    EXPECT_EQ(fake.statuses.back(), "start.lif" + kDot + kNoDepth) << id;
  }
  // A drag keeps the note; the next command ends it.
  sendAt(VIEWER_WM_LBUTTONDOWN, 60, 60);
  sendAt(VIEWER_WM_MOUSEMOVE, 64, 60);
  sendAt(VIEWER_WM_LBUTTONUP, 64, 60);
  EXPECT_EQ(fake.statuses.back(), "start.lif" + kDot + kNoDepth);
  send(VIEWER_WM_COMMAND, CMD_APERTURE_1);
  EXPECT_EQ(fake.statuses.back(), "start.lif" + kDot + "Foco: plano ST" + kDot + "Abertura: 1");
}

// What the viewer shows is the library's view of the same camera with the same options,
// byte for byte; the depth-corrected frame differs from the plain one and the map from both.
TEST_F(DepthControls, FramesAreTheLibrarysDepthFrames) {
  makeDepthField();
  viewer.observer[0] = 0.15; // off the axis: the planes' parallax shows
  viewer.observer[1] = -0.1;
  struct Case {
    const char *name;
    std::vector<int> commands;
    bool correct, view;
    double aperture;
  } cases[] = {
      {"plain", {}, false, false, 0},
      {"depth-corrected", {CMD_DEPTH_CORRECT}, true, false, 0},
      {"depth-corrected, aperture 2", {CMD_DEPTH_CORRECT, CMD_APERTURE_2}, true, false, 2},
      {"depth map", {CMD_DEPTH_VIEW}, false, true, 0},
      {"both", {CMD_DEPTH_CORRECT, CMD_DEPTH_VIEW}, true, true, 0},
  };
  std::vector<std::vector<uint8_t>> frames;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    viewer.depth_correct = viewer.depth_view = false;
    viewer.aperture = 0;
    for (int id : c.commands)
      send(VIEWER_WM_COMMAND, uintptr_t(id));
    send(VIEWER_WM_KEYUP, 'A'); // a redraw with no button held
    ASSERT_EQ(present_header.width, 120);
    LFView view;
    for (int i = 0; i < 3; i++) {
      view.eye[i] = viewer.observer[i];
      view.center[i] = viewer.center[i];
    }
    view.fov = viewer.field_of_view;
    view.width = view.height = 120;
    view.filter = LF_INTERP_UVST; // the viewer's refinement at rest
    view.depth_correct = c.correct;
    view.depth_view = c.view;
    view.aperture = c.aperture;
    std::vector<uint8_t> frame(lfViewFrameBytes(&view));
    ASSERT_EQ(lfRenderView(&view, frame.data(), frame.size()), 0);
    std::vector<uint8_t> expected(shown().size(), 0);
    lfFrameToRGB(frame.data(), 120, 120, expected.data(), viewerPresentStride(120), LF_RGB_BGR);
    EXPECT_TRUE(shown() == expected);
    frames.push_back(shown());
  }
  EXPECT_NE(frames[1], frames[0]);
  EXPECT_NE(frames[2], frames[1]);
  EXPECT_NE(frames[3], frames[1]);
  EXPECT_EQ(frames[4], frames[3]); // the map replaces the picture
  // "Guardar Vista…" saves the same view.
  const LFView saved = viewerScreenView();
  EXPECT_TRUE(saved.depth_correct);
  EXPECT_TRUE(saved.depth_view);
}

// A field opened in place of the one on screen keeps the depth items when it holds depth
// too, and turns them off when it does not; a field that fails to open changes nothing.
TEST_F(DepthControls, OpeningAFieldResetsThemWithoutDepth) {
  const std::string dir = scratchDir("depth-open");
  makeDepthField();
  ASSERT_EQ(lftest::writeCurrentField(dir + "/depth.lif"), 0);
  ASSERT_EQ(writeConstantLif(dir + "/plain.lif", 10, 20, 30), 0);
  std::ofstream(dir + "/broken.lif") << "LIF1.0\nno header here\n";
  lftest::capture([&] { ASSERT_TRUE(viewerOpenFile(dir + "/depth.lif")); });
  EXPECT_TRUE(viewerFieldHasDepth());
  send(VIEWER_WM_COMMAND, CMD_DEPTH_CORRECT);
  send(VIEWER_WM_COMMAND, CMD_DEPTH_VIEW);
  const struct {
    const char *file;
    bool opens, on;
  } opens[] = {{"depth.lif", true, true},
               {"broken.lif", false, true},
               {"plain.lif", true, false},
               {"depth.lif", true, false}}; // off stays off
  for (const auto &o : opens) {
    SCOPED_TRACE(o.file);
    lftest::capture([&] { EXPECT_EQ(viewerOpenFile(dir + "/" + o.file), o.opens); });
    EXPECT_EQ(viewer.depth_correct, o.on);
    EXPECT_EQ(viewer.depth_view, o.on);
  }
  fake.errors.clear();
  // The refusal's note goes with the field it was about.
  lftest::capture([&] { ASSERT_TRUE(viewerOpenFile(dir + "/plain.lif")); });
  send(VIEWER_WM_COMMAND, CMD_DEPTH_CORRECT);
  EXPECT_FALSE(viewer.status_note.empty());
  lftest::capture([&] { ASSERT_TRUE(viewerOpenFile(dir + "/depth.lif")); });
  EXPECT_TRUE(viewer.status_note.empty());
  std::filesystem::remove_all(dir);
}

} // namespace
