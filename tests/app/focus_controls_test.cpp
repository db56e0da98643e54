// Focus and aperture in the viewer, on the fake platform: the wheel, the aperture keys,
// Ctrl + click, the "Foco" menu, resets, the status line, the pinhole during drags, and a
// dolly through the UV plane that never shows a black frame.
#include "app/focus_controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/menu.h"
#include "app/open_file.h"
#include "app/present.h"
#include "app/refine.h"
#include "app/screen_view.h"
#include "lf/attrs.h"
#include "lf/depth.h"
#include "lf/field.h"
#include "lf/focus.h"
#include "lf/focus_range.h"
#include "tests/app/fake_platform.h"
#include "tests/app/lif_fixture.h"
#include "tests/support/two_planes.h"

namespace {

using namespace viewertest;

const char *const kPinholeHint = "O foco s\xC3\xB3 se v\xC3\xAA com uma abertura (] ou Shift+roda)";

class FocusControls : public ViewerTest {
protected:
  void SetUp() override {
    ViewerTest::SetUp();
    create();
  }
  void wheel(int delta, unsigned flags = 0) {
    send(VIEWER_WM_MOUSEWHEEL, viewerPackWheel(delta, flags));
  }
  bool checked(int id) {
    bool on = false;
    EXPECT_TRUE(viewerFocusChecked(id, &on)) << id;
    return on;
  }
};

TEST_F(FocusControls, WheelStepsTheFocusEvenlyInOneOverDistance) {
  EXPECT_EQ(viewer.focus_distance, 0.0);
  EXPECT_FALSE(viewerFocusDrawn());
  const size_t before = redrawLog().size();
  wheel(3 * VIEWER_WHEEL_DELTA); // away: farther, from the centre's distance 2.1
  EXPECT_EQ(redrawLog().size(), before + 1);
  EXPECT_NEAR(viewer.focus_distance, 2.1 / (1 - 3 * VIEWER_FOCUS_STEP), 1e-12);
  EXPECT_TRUE(viewerFocusDrawn());
  // Equal notches, equal steps of 1 / distance; a half notch is half a step.
  const double a = 1 / viewer.focus_distance;
  wheel(-VIEWER_WHEEL_DELTA);
  const double b = 1 / viewer.focus_distance;
  wheel(-VIEWER_WHEEL_DELTA);
  const double c = 1 / viewer.focus_distance;
  wheel(-VIEWER_WHEEL_DELTA / 2);
  const double d = 1 / viewer.focus_distance;
  EXPECT_NEAR(b - a, c - b, 1e-12);
  EXPECT_NEAR(d - c, (c - b) / 2, 1e-12);
  EXPECT_NEAR(b - a, VIEWER_FOCUS_STEP / 2.1, 1e-12);
  // The focus stays within 1/20 and 50 times the centre's distance.
  wheel(-30000); // 250 notches nearer, twice
  wheel(-30000);
  EXPECT_NEAR(viewer.focus_distance, 2.1 * VIEWER_FOCUS_NEAREST, 1e-12);
  wheel(30000);
  wheel(30000);
  EXPECT_NEAR(viewer.focus_distance, 2.1 * VIEWER_FOCUS_FARTHEST, 1e-9);
  // The redraw's attributes carry it.
  const double *attrs = viewerFocusAttributes();
  EXPECT_EQ(attrs[0], LF_FOCUS);
  EXPECT_EQ(attrs[1], viewer.focus_distance);
  EXPECT_EQ(attrs[2], LF_APERTURE);
  EXPECT_EQ(attrs[3], 0);
  EXPECT_TRUE(lfIsAttrEnd(attrs[6]));
}

// On a field the wheel takes VIEWER_FOCUS_STEPS notches, evenly in 1 / distance, across
// the depths of the slab on the view's axis, starting from its ST plane: the depth it holds
// (the two planes, 1.8 and 2.5 in front of the eye), or without depth the disparities +-4
// about the ST plane.
TEST_F(FocusControls, WheelCrossesTheSlabsDepthsInTwentyFourNotches) {
  for (bool with_depth : {true, false}) {
    SCOPED_TRACE(with_depth ? "with depth" : "without depth");
    ASSERT_EQ(lftest::makeTwoPlaneField(16, 16, 32, 32), 0);
    const LFSlab *slab = lfSlab(0);
    if (with_depth) {
      ASSERT_EQ(lftest::setTwoPlaneDepth(ops->cur_field->slab[0]), 0);
    }
    // Along the axis the UV plane (z 1.2) is 0.9 in front of the eye, the ST plane 2.1;
    // without depth, a quarter of the disparity unit either way: 0.8 and 4/3 of the way.
    const double reach = std::min(LF_FOCUS_RANGE_DISPARITY, lfDisparityUnit(slab) / 4);
    EXPECT_NEAR(lfFractionOfDisparity(slab, -reach), 0.8, 1e-12);
    const double near = with_depth ? 1.8 : 0.9 + 1.2 * lfFractionOfDisparity(slab, -reach);
    const double far = with_depth ? 2.5 : 0.9 + 1.2 * lfFractionOfDisparity(slab, reach);
    const LFView view = viewerScreenView();
    double nearest = 0, farthest = 0, st_plane = 0;
    ASSERT_TRUE(lfFocusRange(&view, &nearest, &farthest, &st_plane));
    EXPECT_NEAR(nearest, near, 1e-3);
    EXPECT_NEAR(farthest, far, 1e-3);
    EXPECT_NEAR(st_plane, 2.1, 1e-12);
    const double step = (1 / nearest - 1 / farthest) / VIEWER_FOCUS_STEPS;
    viewerResetFocus();
    wheel(VIEWER_WHEEL_DELTA); // from the ST plane, one notch farther
    EXPECT_NEAR(1 / viewer.focus_distance, 1 / 2.1 - step, 1e-12);
    viewer.focus_distance = nearest;
    for (int notch = 0; notch < VIEWER_FOCUS_STEPS; notch++)
      wheel(VIEWER_WHEEL_DELTA);
    EXPECT_NEAR(viewer.focus_distance, farthest, 1e-9);
    // Finer than the old steps of 1/20 of the centre's distance.
    EXPECT_LT(step * 2.1, VIEWER_FOCUS_STEP / 2);
  }
}

// "Abertura" lists exactly the radii [ and ] step through, and the one checked follows.
TEST_F(FocusControls, AberturaListsTheRadiiTheKeysStepThrough) {
  std::vector<double> listed;
  for (int i = 0; i < viewer_menu_items; i++) {
    const ViewerMenuItem &item = viewer_menu[i];
    const std::string prefix = "Abertura: ";
    if (!item.label || std::string(item.label).rfind(prefix, 0) != 0)
      continue;
    const std::string value = item.label + prefix.size();
    listed.push_back(value == "pinhole" ? 0 : std::stod(value));
    EXPECT_EQ(item.id, viewerApertureCommand(listed.back())) << item.label;
    EXPECT_TRUE(item.checkable);
  }
  EXPECT_EQ(listed, std::vector<double>(viewer_apertures, viewer_apertures + VIEWER_APERTURES));
  for (int i = 0; i < VIEWER_APERTURES + 2; i++) {
    for (double r : listed)
      EXPECT_EQ(checked(viewerApertureCommand(r)), r == viewer.aperture) << r;
    send(VIEWER_WM_KEYDOWN, VIEWER_VK_OEM_6);
  }
  EXPECT_EQ(viewer.aperture, 8);
  for (double r : listed) { // and each item sets its radius
    send(VIEWER_WM_COMMAND, uintptr_t(viewerApertureCommand(r)));
    EXPECT_EQ(viewer.aperture, r);
  }
}

TEST_F(FocusControls, ShiftWheelAndBracketsStepTheAperture) {
  struct Step {
    const char *name;
    unsigned message;
    uintptr_t wparam;
    double aperture;
  } steps[] = {
      {"] from the pinhole", VIEWER_WM_KEYDOWN, VIEWER_VK_OEM_6, 1},
      {"]", VIEWER_WM_KEYDOWN, VIEWER_VK_OEM_6, 2},
      {"shift wheel away", VIEWER_WM_MOUSEWHEEL, viewerPackWheel(120, VIEWER_MK_SHIFT), 3},
      {"half a notch: no step yet", VIEWER_WM_MOUSEWHEEL, viewerPackWheel(60, VIEWER_MK_SHIFT), 3},
      {"the other half", VIEWER_WM_MOUSEWHEEL, viewerPackWheel(60, VIEWER_MK_SHIFT), 4},
      {"two notches", VIEWER_WM_MOUSEWHEEL, viewerPackWheel(240, VIEWER_MK_SHIFT), 8},
      {"] at the widest", VIEWER_WM_KEYDOWN, VIEWER_VK_OEM_6, 8},
      {"[", VIEWER_WM_KEYDOWN, VIEWER_VK_OEM_4, 6},
      {"shift wheel back", VIEWER_WM_MOUSEWHEEL, viewerPackWheel(-360, VIEWER_MK_SHIFT), 2},
      {"[ [ [ to the pinhole and past", VIEWER_WM_KEYDOWN, VIEWER_VK_OEM_4, 1},
  };
  for (const Step &s : steps) {
    send(s.message, s.wparam);
    EXPECT_EQ(viewer.aperture, s.aperture) << s.name;
    EXPECT_EQ(viewer.focus_distance, 0.0) << s.name; // Shift + wheel leaves the focus
  }
  send(VIEWER_WM_KEYDOWN, VIEWER_VK_OEM_4);
  send(VIEWER_WM_KEYDOWN, VIEWER_VK_OEM_4);
  EXPECT_EQ(viewer.aperture, 0.0);
  // A key press draws nothing by itself, and sets the repeat speed as every key does.
  const size_t before = redrawLog().size();
  send(VIEWER_WM_KEYDOWN, VIEWER_VK_OEM_6);
  EXPECT_EQ(redrawLog().size(), before);
  EXPECT_EQ(fake.speeds_set.back(), 0u);
}

TEST_F(FocusControls, FocoMenuCommandsAndTheirMarks) {
  EXPECT_TRUE(checked(CMD_FOCUS_ST_PLANE));
  EXPECT_TRUE(checked(CMD_APERTURE_0));
  bool unused;
  EXPECT_FALSE(viewerFocusChecked(CMD_FOCUS_POINT, &unused)); // a command without a mark
  EXPECT_FALSE(viewerFocusChecked(CMD_FILTER_UV, &unused));   // the viewer sets that one
  const struct {
    int id;
    double aperture;
  } apertures[] = {
      {CMD_APERTURE_4, 4}, {CMD_APERTURE_1, 1}, {CMD_APERTURE_2, 2}, {CMD_APERTURE_0, 0}};
  for (auto a : apertures) {
    const int before = fake.bitmaps;
    send(VIEWER_WM_COMMAND, uintptr_t(a.id));
    EXPECT_EQ(viewer.aperture, a.aperture);
    for (int id : {CMD_APERTURE_0, CMD_APERTURE_1, CMD_APERTURE_2, CMD_APERTURE_4})
      EXPECT_EQ(checked(id), id == a.id) << a.id << " " << id;
    EXPECT_GE(fake.bitmaps, before); // the last frame is shown again before the redraw
  }
  // Three aperture steps give a radius without an item: none is checked.
  for (int i = 0; i < 3; i++)
    send(VIEWER_WM_KEYDOWN, VIEWER_VK_OEM_6);
  for (int id : {CMD_APERTURE_0, CMD_APERTURE_1, CMD_APERTURE_2, CMD_APERTURE_4})
    EXPECT_FALSE(checked(id));
  wheel(VIEWER_WHEEL_DELTA);
  EXPECT_FALSE(checked(CMD_FOCUS_ST_PLANE));
  send(VIEWER_WM_COMMAND, CMD_FOCUS_ST_PLANE);
  EXPECT_EQ(viewer.focus_distance, 0.0);
  EXPECT_TRUE(checked(CMD_FOCUS_ST_PLANE));
  EXPECT_EQ(viewer.aperture, 3.0); // the aperture stays
  // The other menus' marks are untouched by the "Foco" menu.
  EXPECT_EQ(fake.checked(), (std::vector<int>{2, 6, 10}));
}

TEST_F(FocusControls, SpaceAndRestartResetFocusAndAperture) {
  for (bool space : {true, false}) {
    SCOPED_TRACE(space ? "Space" : "Reiniciar");
    wheel(2 * VIEWER_WHEEL_DELTA);
    send(VIEWER_WM_COMMAND, CMD_APERTURE_2);
    ASSERT_GT(viewer.focus_distance, 0);
    if (space)
      send(VIEWER_WM_KEYDOWN, VIEWER_VK_SPACE);
    else
      send(VIEWER_WM_COMMAND, CMD_RESTART);
    EXPECT_EQ(viewer.focus_distance, 0.0);
    EXPECT_EQ(viewer.aperture, 0.0);
    EXPECT_FALSE(viewerFocusDrawn());
  }
}

// "Guardar Vista…" saves the view on screen: with its focus and its (resting) aperture.
TEST_F(FocusControls, TheSavedViewHasTheFocusAndAperture) {
  wheel(2 * VIEWER_WHEEL_DELTA);
  send(VIEWER_WM_COMMAND, CMD_APERTURE_4);
  const LFView view = viewerScreenView();
  EXPECT_EQ(view.focus, viewer.focus_distance);
  EXPECT_EQ(view.aperture, 4);
  EXPECT_TRUE(lfViewUsesFocus(&view));
  send(VIEWER_WM_KEYDOWN, VIEWER_VK_SPACE);
  const LFView reset = viewerScreenView();
  EXPECT_FALSE(lfViewUsesFocus(&reset));
}

// A field opened from "Abrir…" starts from Space's view: the focus and aperture go too.
TEST_F(FocusControls, OpeningAFieldResetsFocusAndAperture) {
  const std::string dir = scratchDir("focus-open");
  ASSERT_EQ(writeConstantLif(dir + "/other.lif", 10, 20, 30), 0);
  wheel(VIEWER_WHEEL_DELTA);
  send(VIEWER_WM_COMMAND, CMD_APERTURE_2);
  lftest::capture([&] { EXPECT_TRUE(viewerOpenFile(dir + "/other.lif")); });
  EXPECT_EQ(viewer.focus_distance, 0.0);
  EXPECT_EQ(viewer.aperture, 0.0);
  std::filesystem::remove_all(dir);
}

TEST_F(FocusControls, StatusLineShowsFocusAndAperture) {
  send(VIEWER_WM_KEYUP, 'A');
  EXPECT_EQ(fake.statuses.back(), "start.lif");
  wheel(3 * VIEWER_WHEEL_DELTA);
  // The first focus at the pinhole says that only an aperture shows it; the next does not.
  EXPECT_EQ(fake.statuses.back(),
            "start.lif \xC2\xB7 Foco: 2.47 \xC2\xB7 Abertura: pinhole \xC2\xB7 " +
                std::string(kPinholeHint));
  send(VIEWER_WM_COMMAND, CMD_FOCUS_ST_PLANE);
  wheel(3 * VIEWER_WHEEL_DELTA);
  EXPECT_EQ(fake.statuses.back(), "start.lif \xC2\xB7 Foco: 2.47 \xC2\xB7 Abertura: pinhole");
  send(VIEWER_WM_COMMAND, CMD_APERTURE_4);
  EXPECT_EQ(fake.statuses.back(), "start.lif \xC2\xB7 Foco: 2.47 \xC2\xB7 Abertura: 4");
  send(VIEWER_WM_COMMAND, CMD_FOCUS_ST_PLANE);
  EXPECT_EQ(fake.statuses.back(), "start.lif \xC2\xB7 Foco: plano ST \xC2\xB7 Abertura: 4");
  send(VIEWER_WM_KEYDOWN, VIEWER_VK_SPACE);
  send(VIEWER_WM_KEYUP, VIEWER_VK_SPACE);
  EXPECT_EQ(fake.statuses.back(), "start.lif");
  // The drawing area keeps its size: the frame is the area divided by the zoom.
  EXPECT_EQ(redrawLog().back().width, 500);
}

// Redraws with the chosen aperture when no button is held; the pinhole while dragging,
// which with the focus on the ST plane is LF_METHOD_DRAW with the menu's filter.
TEST_F(FocusControls, DragsUseThePinholeAndTheReleaseTheAperture) {
  std::vector<bool> focus_drawn;
  std::vector<double> radius;
  static std::vector<bool> *drawn_log;
  static std::vector<double> *radius_log;
  drawn_log = &focus_drawn;
  radius_log = &radius;
  viewerSetRedrawObserver([](int filter) {
    recordRedraw(filter);
    drawn_log->push_back(viewerFocusDrawn());
    radius_log->push_back(viewerFocusDrawn() ? viewerFocusAttributes()[3] : -1);
  });
  send(VIEWER_WM_COMMAND, CMD_APERTURE_4);
  sendAt(VIEWER_WM_LBUTTONDOWN, 500, 500);
  sendAt(VIEWER_WM_MOUSEMOVE, 540, 500);
  sendAt(VIEWER_WM_LBUTTONUP, 540, 500);
  wheel(VIEWER_WHEEL_DELTA); // a focus distance: the focus method during drags too
  sendAt(VIEWER_WM_LBUTTONDOWN, 540, 500);
  sendAt(VIEWER_WM_MOUSEMOVE, 560, 500);
  sendAt(VIEWER_WM_LBUTTONUP, 560, 500);
  EXPECT_EQ(focus_drawn, (std::vector<bool>{true, false, true, true, true, true}));
  EXPECT_EQ(radius, (std::vector<double>{4, -1, 4, 4, 0, 4}));
  // The drag's redraw used the menu's uv filter, as without an aperture.
  EXPECT_EQ(redrawLog()[redrawLog().size() - 5].filter, LF_INTERP_UV);
  viewerSetRedrawObserver(recordRedraw);
}

// Ctrl + click focuses on the clicked plane of a scene with depth; the menu's "Focar no
// ponto" on the point at the centre of the view.
TEST_F(FocusControls, CtrlClickAndFocarNoPontoFocusWhereThePlaneIs) {
  ASSERT_EQ(lftest::makeTwoPlaneField(16, 16, 64, 64), 0);
  const double front = lftest::TWO_PLANES_EYE_Z - lftest::TWO_PLANES_FRONT_Z;
  const double back = lftest::TWO_PLANES_EYE_Z - lftest::TWO_PLANES_BACK_Z;
  fake.rect = {100, 50, 1100, 1080}; // the rendering area's top left on the screen
  // Without Ctrl a press only starts a drag.
  sendAt(VIEWER_WM_LBUTTONDOWN, 100 + 250, 50 + 500);
  sendAt(VIEWER_WM_LBUTTONUP, 100 + 250, 50 + 500);
  EXPECT_EQ(viewer.focus_distance, 0.0);
  const struct {
    int x, y;
    double depth;
  } clicks[] = {{250, 500, front}, {760, 300, back}, {200, 800, front}};
  for (auto c : clicks) {
    fake.pos = viewerPackPosition(100 + c.x, 50 + c.y);
    send(VIEWER_WM_LBUTTONDOWN, VIEWER_MK_CONTROL);
    EXPECT_TRUE(viewer.left_down); // the press is a press all the same
    send(VIEWER_WM_LBUTTONUP);
    EXPECT_NEAR(viewer.focus_distance, c.depth, 0.02 * c.depth) << c.x << "," << c.y;
  }
  // Outside the rendering area, or where no slab is seen: the focus stays.
  const double kept = viewer.focus_distance;
  fake.pos = viewerPackPosition(100 + 1200, 50 + 10);
  send(VIEWER_WM_LBUTTONDOWN, VIEWER_MK_CONTROL);
  send(VIEWER_WM_LBUTTONUP);
  EXPECT_EQ(viewer.focus_distance, kept);
  // The view's centre on the back plane.
  viewer.observer[0] = viewer.center[0] = 0.3;
  send(VIEWER_WM_COMMAND, CMD_FOCUS_POINT);
  EXPECT_NEAR(viewer.focus_distance, back, 0.02 * back);
}

// A dolly of one-pixel steps through the UV plane of a field that fills the view: every
// frame shows the field, the one from (or within the near distance of) the plane too.
TEST_F(FocusControls, DollyThroughTheUVPlaneShowsNoBlackFrame) {
  fake.rect = {0, 0, 200, 230}; // a 200 x 200 area: a pixel is a dolly step of 1 %
  send(VIEWER_WM_SIZE);
  const double uv_z = 1.2;
  for (double landing : {uv_z, uv_z + 0.0005, uv_z - 0.0004}) {
    for (bool focus : {false, true}) {
      SCOPED_TRACE(testing::Message() << "landing at " << landing << (focus ? ", focused" : ""));
      ASSERT_EQ(makeConstantField(40, 180, 90), 0);
      viewerResetCamera();
      viewerResetFocus();
      if (focus) {
        send(VIEWER_WM_COMMAND, CMD_APERTURE_2);
        wheel(VIEWER_WHEEL_DELTA);
      }
      // Six steps of 1 % towards the centre: the fifth lands at `landing`.
      viewer.observer[2] = landing / std::pow(0.99, 5);
      sendAt(VIEWER_WM_LBUTTONDOWN, 100, 100);
      sendAt(VIEWER_WM_RBUTTONDOWN, 100, 100);
      bool near_plane = false;
      for (int step = 1; step <= 6; step++) {
        sendAt(VIEWER_WM_MOUSEMOVE, 100, 100 + step);
        near_plane = near_plane || std::fabs(viewer.observer[2] - uv_z) < 0.001;
        // Every pixel of the presented bitmap has the field's colour (blue, green, red).
        const int w = present_header.width, h = present_header.height;
        ASSERT_EQ(w, 100);
        int black = 0;
        for (int r = 0; r < h; r++)
          for (int c = 0; c < w; c++) {
            const uint8_t *p = present_buffer + r * viewerPresentStride(w) + 3 * c;
            black += !(p[0] == 90 && p[1] == 180 && p[2] == 40);
          }
        ASSERT_EQ(black, 0) << "step " << step << ", eye at z = " << viewer.observer[2];
      }
      EXPECT_TRUE(near_plane);
      sendAt(VIEWER_WM_RBUTTONUP, 100, 106);
      sendAt(VIEWER_WM_LBUTTONUP, 100, 106);
    }
  }
}

} // namespace
