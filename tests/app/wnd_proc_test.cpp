// The window procedure driven by message sequences on the fake platform: which messages
// redraw, with which filter, viewport and camera, and the paint, capture and size rules.
#include "app/wnd_proc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/messages.h"
#include "lf/camera.h"
#include "tests/app/fake_platform.h"

namespace {

using namespace viewertest;

// Feeds window messages to the window procedure through a fake platform and checks what it leaves
// behind: the log of redraws, the viewer's camera and mouse state, and the fake's counts of
// captures, releases and quits. The table-driven test plays a list of steps for each row on a
// fresh viewer, then compares the whole redraw log and the final camera. The later tests check
// intermediate state between messages, which a comparison at the end of a sequence would not show.
// Creation has to come first in a sequence, since redraws need a window, and it adds the first
// entry to the log.
struct Step {
  unsigned message;
  uintptr_t wparam;
  int x, y; // message position
};
Step msg(unsigned m) { return {m, 0, 500, 500}; }
Step at(unsigned m, int x, int y) { return {m, 0, x, y}; }
Step key(unsigned m, unsigned vk) { return {m, vk, 500, 500}; }

// One expected redraw. The filter numbers pair with the menu's choices as in the command line test
// below: 529 for point sampling, 530 for st, 531 for uv, 532 for both. Width and height are the
// size drawn: 500 is half of the 1000 x 1000 window, 1000 the full size.
struct Expect {
  int filter, width, height;
};

// One sequence with its starting modes. The redraws list must be complete, creation included,
// because its length is compared too; a message that should draw nothing is tested by its absence
// from the list.
struct Row {
  const char *name;
  int refine_mode, lerp_mode;
  std::vector<Step> steps;
  std::vector<Expect> redraws;
  std::array<double, 3> observer, center; // after the sequence
};

// Where a 100 pixel left drag takes the observer from (0, 0, 2.1): a tenth of the 1000 pixel width
// turns it by 18 degrees about the centre, and the distance of 2.1 is kept.
const double kOrbitX = 2.1 * std::sin(-18 * LF_RAD_PER_DEG);
const double kOrbitZ = 2.1 * std::cos(-18 * LF_RAD_PER_DEG);
constexpr unsigned CREATE = VIEWER_WM_CREATE, PAINT = VIEWER_WM_PAINT, MOVE = VIEWER_WM_MOUSEMOVE;
constexpr unsigned LDOWN = VIEWER_WM_LBUTTONDOWN, LUP = VIEWER_WM_LBUTTONUP;
constexpr unsigned MDOWN = VIEWER_WM_MBUTTONDOWN, MUP = VIEWER_WM_MBUTTONUP;
constexpr unsigned RDOWN = VIEWER_WM_RBUTTONDOWN, RUP = VIEWER_WM_RBUTTONUP;
constexpr unsigned KDOWN = VIEWER_WM_KEYDOWN, KUP = VIEWER_WM_KEYUP;

// The camera values follow from the drag as a fraction of the window. A pan of 100 pixels is 0.1 x
// 2.1 = 0.21, taken off observer and centre alike; a dolly of 250 pixels, a quarter of the height,
// halves the distance from 2.1 to 1.05. In the dolly row the first release still draws with the
// drag's filter, as the left button is held; only the second one refines.
const Row kRows[] = {
    {"creation redraws once, refined with the full filter",
     1,
     1,
     {msg(CREATE)},
     {{532, 500, 500}},
     {0, 0, 2.1},
     {0, 0, 0}},
    {"first paint redraws, the second does not",
     1,
     1,
     {msg(CREATE), msg(PAINT), msg(PAINT)},
     {{532, 500, 500}, {532, 500, 500}},
     {0, 0, 2.1},
     {0, 0, 0}},
    {"a paint right after a button press draws nothing",
     1,
     1,
     {msg(CREATE), msg(LDOWN), msg(PAINT)},
     {{532, 500, 500}},
     {0, 0, 2.1},
     {0, 0, 0}},
    {"key presses draw nothing; the idle paint and the release do",
     1,
     1,
     {msg(CREATE), key(KDOWN, 'A'), key(KDOWN, 'A'), msg(PAINT), key(KUP, 'A')},
     {{532, 500, 500}, {532, 500, 500}, {532, 500, 500}},
     {0, 0, 2.1},
     {0, 0, 0}},
    {"moves with no button held draw nothing",
     1,
     1,
     {msg(CREATE), at(MOVE, 10, 10), at(MOVE, 900, 20)},
     {{532, 500, 500}},
     {0, 0, 2.1},
     {0, 0, 0}},
    {"left drag orbits at half size with the uv filter; the release refines",
     1,
     1,
     {msg(CREATE), at(LDOWN, 500, 500), at(MOVE, 600, 500), at(LUP, 600, 500)},
     {{532, 500, 500}, {531, 500, 500}, {532, 500, 500}},
     {kOrbitX, 0, kOrbitZ},
     {0, 0, 0}},
    {"refine all: the release uses the full filter at full size",
     3,
     1,
     {msg(CREATE), at(LDOWN, 500, 500), at(MOVE, 600, 500), at(LUP, 600, 500)},
     {{532, 1000, 1000}, {531, 500, 500}, {532, 1000, 1000}},
     {kOrbitX, 0, kOrbitZ},
     {0, 0, 0}},
    {"refine zoom: the release uses the menu's filter at full size",
     2,
     1,
     {msg(CREATE), at(LDOWN, 500, 500), at(MOVE, 600, 500), at(LUP, 600, 500)},
     {{531, 1000, 1000}, {531, 500, 500}, {531, 1000, 1000}},
     {kOrbitX, 0, kOrbitZ},
     {0, 0, 0}},
    {"refine off: the release draws like the drag",
     0,
     1,
     {msg(CREATE), at(LDOWN, 500, 500), at(MOVE, 600, 500), at(LUP, 600, 500)},
     {{531, 500, 500}, {531, 500, 500}, {531, 500, 500}},
     {kOrbitX, 0, kOrbitZ},
     {0, 0, 0}},
    {"refine uv with point sampling: drag point, release uv",
     4,
     0,
     {msg(CREATE), at(LDOWN, 500, 500), at(MOVE, 600, 500), at(LUP, 600, 500)},
     {{531, 500, 500}, {529, 500, 500}, {531, 500, 500}},
     {kOrbitX, 0, kOrbitZ},
     {0, 0, 0}},
    {"middle drag pans observer and centre",
     1,
     3,
     {msg(CREATE), at(MDOWN, 500, 500), at(MOVE, 600, 500), at(MUP, 600, 500)},
     {{532, 500, 500}, {532, 500, 500}, {532, 500, 500}},
     {-0.21, 0, 2.1},
     {-0.21, 0, 0}},
    {"left and right held dolly towards the centre",
     1,
     1,
     {msg(CREATE), at(LDOWN, 500, 500), at(RDOWN, 500, 500), at(MOVE, 500, 750), at(RUP, 500, 750),
      at(LUP, 500, 750)},
     {{532, 500, 500}, {531, 500, 500}, {531, 500, 500}, {532, 500, 500}},
     {0, 0, 1.05},
     {0, 0, 0}},
    {"a second move in a drag steps from the first",
     1,
     1,
     {msg(CREATE), at(MDOWN, 500, 500), at(MOVE, 550, 500), at(MOVE, 600, 500), at(MUP, 600, 500)},
     {{532, 500, 500}, {531, 500, 500}, {531, 500, 500}, {532, 500, 500}},
     {-0.21, 0, 2.1},
     {-0.21, 0, 0}},
    {"space resets the camera; the release redraws",
     1,
     1,
     {msg(CREATE), at(MDOWN, 500, 500), at(MOVE, 600, 500), at(MUP, 600, 500),
      key(KDOWN, VIEWER_VK_SPACE), key(KUP, VIEWER_VK_SPACE)},
     {{532, 500, 500}, {531, 500, 500}, {532, 500, 500}, {532, 500, 500}},
     {0, 0, 2.1},
     {0, 0, 0}},
};

class MessageSequence : public ViewerTest {};

TEST_F(MessageSequence, RedrawsFiltersViewportsAndCamera) {
  for (const Row &row : kRows) {
    SCOPED_TRACE(row.name);
    // The framework has already run SetUp once for this test, so tearing down first keeps the two
    // paired and gives each row a viewer and a fake with nothing left from the row before.
    TearDown();
    SetUp();
    // The modes must be set before the steps run, because creation is one of the steps and its
    // redraw already depends on them.
    viewer.refine_mode = row.refine_mode;
    viewer.lerp_mode = row.lerp_mode;
    // The outer rectangle is 30 taller than the drawing area, so this gives a window of 1000 x
    // 1000 and one pixel is 0.001 of either side.
    fake.rect = {0, 0, 1000, 1030};
    for (const Step &s : row.steps) {
      // The position is stored in the fake before the message is sent, so each step is handled
      // with its own position.
      fake.pos = viewerPackPosition(s.x, s.y);
      send(s.message, s.wparam);
    }
    const auto &log = redrawLog();
    // Fatal, because the loop below indexes both lists with one counter; a mismatch ends the whole
    // test, later rows included.
    ASSERT_EQ(log.size(), row.redraws.size());
    for (size_t i = 0; i < log.size(); i++) {
      EXPECT_EQ(log[i].filter, row.redraws[i].filter) << "redraw " << i;
      EXPECT_EQ(log[i].width, row.redraws[i].width) << "redraw " << i;
      EXPECT_EQ(log[i].height, row.redraws[i].height) << "redraw " << i;
    }
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(viewer.observer[k], row.observer[k], 1e-12) << "observer " << k;
      EXPECT_NEAR(viewer.center[k], row.center[k], 1e-12) << "center " << k;
    }
    // The filter of the batch is put back: filter_attributes follows lerp_mode.
    EXPECT_EQ(viewer.filter_attributes[1], viewerFilterForLerp(row.lerp_mode));
  }
}

// The modes set before creation must show up as check marks, filter and saved keyboard speed
// afterwards. Modes that combine two settings check two items: lerp 3 checks uv and st, refine 3
// checks uvst and zoom. A zoom of 5 checks no zoom item.
TEST_F(MessageSequence, FirstMessageFollowsTheCommandLine) {
  struct Case {
    int lerp, zoom, refine;
    unsigned speed;
    bool answers;
    std::vector<int> checked;
    int filter;
    unsigned saved_speed;
  } cases[] = {
      {1, 2, 1, 31, true, {CMD_FILTER_UV, CMD_PIXEL_ZOOM_2, CMD_REFINE_UVST}, 531, 31},
      {3,
       1,
       3,
       12,
       true,
       {CMD_FILTER_UV, CMD_FILTER_ST, CMD_PIXEL_ZOOM_1, CMD_REFINE_UVST, CMD_REFINE_ZOOM},
       532,
       12},
      {0, 5, 0, 7, false, {CMD_FILTER_POINT, CMD_REFINE_NEVER}, 529, 31},
      {2, 3, 2, 0, true, {CMD_FILTER_ST, CMD_PIXEL_ZOOM_3, CMD_REFINE_ZOOM}, 530, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "lerp " << c.lerp << " zoom " << c.zoom);
    TearDown();
    SetUp();
    viewer.lerp_mode = c.lerp;
    viewer.pixel_zoom = c.zoom;
    viewer.refine_mode = c.refine;
    fake.speed = c.speed;
    // When the platform gives no answer, its 7 must not be taken and the saved speed is 31; an
    // answered 0 is a valid speed and is kept as 0.
    fake.answers_speed = c.answers;
    create();
    std::vector<int> expected = c.checked;
    // The table lists the items by menu group; sorting makes the comparison independent of that
    // order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fake.checked(), expected);
    EXPECT_EQ(viewer.filter_attributes[1], c.filter);
    EXPECT_EQ(viewer.saved_keyboard_speed, c.saved_speed);
  }
}

// Paint and key release both redraw once a window exists, so an empty log here comes from the
// missing window and not from the choice of messages.
TEST_F(MessageSequence, NoRedrawBeforeTheWindowExists) {
  send(VIEWER_WM_PAINT);
  sendAt(VIEWER_WM_KEYUP, 1, 1);
  EXPECT_TRUE(redrawLog().empty());
  EXPECT_EQ(viewer.main_window, nullptr);
  create();
  EXPECT_EQ(viewer.main_window, &fake);
  EXPECT_EQ(redrawLog().size(), 1u);
}

TEST_F(MessageSequence, HoverChangesNothingButTheIdlePaintRedraws) {
  create();
  sendAt(VIEWER_WM_MOUSEMOVE, 250, 750);
  // A hover leaves the stored position alone but is remembered as the previous message.
  EXPECT_EQ(viewer.mouse_prev[0], 0.0);
  EXPECT_EQ(viewer.mouse_prev[1], 0.0);
  EXPECT_EQ(viewer.prev_message, VIEWER_WM_MOUSEMOVE);
  EXPECT_EQ(redrawLog().size(), 1u);
  sendAt(VIEWER_WM_PAINT, 250, 750); // the queue went idle after the move
  EXPECT_EQ(redrawLog().size(), 2u);
  // Positions are stored as fractions of the window: 250 / 1000 and 750 / 1000.
  EXPECT_EQ(viewer.mouse_prev[0], 0.25);
  EXPECT_EQ(viewer.mouse_prev[1], 0.75);
  EXPECT_EQ(viewer.drag_dx, 0.0); // not a move: no step
}

// The mouse is captured on the first press and released on the last release, whatever the order of
// the buttons, so a drag with two buttons keeps it throughout.
TEST_F(MessageSequence, CaptureStaysUntilTheLastButtonIsReleased) {
  create();
  sendAt(VIEWER_WM_RBUTTONDOWN, 500, 500);
  EXPECT_EQ(fake.captures, 1);
  sendAt(VIEWER_WM_LBUTTONDOWN, 500, 500); // right already held: no new capture
  EXPECT_EQ(fake.captures, 1);
  EXPECT_TRUE(viewer.left_down && viewer.right_down);
  sendAt(VIEWER_WM_RBUTTONUP, 500, 500);
  EXPECT_EQ(fake.releases, 0);
  EXPECT_FALSE(viewer.right_down);
  sendAt(VIEWER_WM_LBUTTONUP, 500, 500);
  EXPECT_EQ(fake.releases, 1);
  EXPECT_FALSE(viewer.left_down);
  // Button presses redraw nothing; each release redraws once.
  EXPECT_EQ(redrawLog().size(), 3u);
}

// The drawing area is the outer rectangle's extent less 30 in height, with each side cut to 1024.
// The second case gives 400 - 100 = 300 and 280 - 50 - 30 = 200; the fourth gives 20 - 30 = -10,
// which is no size, so the old one stays.
TEST_F(MessageSequence, SizeFollowsTheOuterRectangleWithinBounds) {
  struct Case {
    ViewerRect rect;
    int width, height;
  } cases[] = {
      {{0, 0, 1300, 500}, 1024, 470},
      {{100, 50, 400, 280}, 300, 200},
      {{0, 0, 1030, 2000}, 1024, 1024},
      {{0, 0, 500, 20}, 1000, 1000}, // minimised: the last good size stays
      {{0, 0, 0, 500}, 1000, 1000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.right << " x " << c.rect.bottom);
    TearDown();
    SetUp();
    create();
    fake.rect = c.rect;
    send(VIEWER_WM_SIZE);
    EXPECT_EQ(viewer.win_width, c.width);
    EXPECT_EQ(viewer.win_height, c.height);
    // The last redraw is at half the new width, such as 512 for 1024. In the minimised cases the
    // creation redraw has the expected 500 too, so this does not tell whether the size message
    // drew.
    EXPECT_EQ(redrawLog().back().width, std::max(1, c.width / 2));
  }
}

// The same key release is sent before and after the flag is cleared, so the flag alone accounts
// for the difference.
TEST_F(MessageSequence, MinimisedWindowDoesNotRedraw) {
  create();
  fake.minimized = true;
  send(VIEWER_WM_KEYUP, 'A');
  send(VIEWER_WM_PAINT);
  EXPECT_EQ(redrawLog().size(), 1u);
  fake.minimized = false;
  send(VIEWER_WM_KEYUP, 'A');
  EXPECT_EQ(redrawLog().size(), 2u);
}

TEST_F(MessageSequence, QuitMessagesAndUnhandledMessages) {
  create();
  // Escape and the destroy message each ask the platform to quit, hence the count of 2 after both.
  send(VIEWER_WM_KEYDOWN, VIEWER_VK_ESCAPE);
  EXPECT_EQ(fake.quits, 1);
  EXPECT_EQ(redrawLog().size(), 1u); // a key press never redraws
  send(VIEWER_WM_DESTROY);
  EXPECT_EQ(fake.quits, 2);
  EXPECT_EQ(fake.quit_code, 0);
  EXPECT_EQ(send(0x0020 /* set cursor */, 5), 77); // the platform's default answer
  EXPECT_EQ(send(VIEWER_WM_COMMAND, 12345), 0);    // unknown command: only the redraw
  EXPECT_EQ(redrawLog().size(), 3u);
}

} // namespace
