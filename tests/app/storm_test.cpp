// The viewer under a storm of seeded random messages: drags with every combination of
// buttons and extreme jumps of the mouse, wheels with and without Shift and Ctrl, Ctrl +
// clicks, keys with auto-repeat, every menu command (the camera readout, "Copiar Vista",
// the help and full screen among them), the data sets present and missing,
// resizes from nothing to past the largest frame, paints and messages the viewer does not
// handle. After every message the viewer must still run
// with a camera that the model matrix accepts, and every frame it draws must be within
// its buffers. Set LUMAREL_STORM_SEED to replay another storm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/data_set.h"
#include "app/menu.h"
#include "app/messages.h"
#include "app/present.h"
#include "app/startup.h"
#include "app/viewer_state.h"
#include "app/wnd_proc.h"
#include "lf/camera.h"
#include "lf/focus.h"
#include "lf/lf.h"
#include "tests/app/fake_platform.h"
#include "tests/app/lif_fixture.h"

namespace {

using namespace viewertest;

constexpr int STORM_MESSAGES = 100000;

// Where the storm is, for the report of a process that ends under it.
struct StormPosition {
  bool running = false;
  int report_fd = 2; // standard error as it was before the test captured it
  unsigned seed = 0;
  int message = -1;
};
StormPosition storm;

void reportExit() {
  if (storm.running) {
    dprintf(storm.report_fd,
            "the viewer ended the process at message %d of the storm with seed %u\n", storm.message,
            storm.seed);
  }
}

// What the draw asked for and handed over, checked frame by frame.
struct FrameCheck {
  int asked_width = 0, asked_height = 0;
  int frames = 0, bad_frames = 0;
  std::string first_problem;
  void problem(const std::string &text) {
    if (bad_frames++ == 0)
      first_problem = text;
  }
};
FrameCheck frame_check;

void stormGetView(double *model_view, double *projection, int *x, int *y, int *width, int *height) {
  viewerGetView(model_view, projection, x, y, width, height);
  frame_check.asked_width = *width;
  frame_check.asked_height = *height;
  if (*width < 1 || *height < 1 || *width > VIEWER_MAX_SIZE || *height > VIEWER_MAX_SIZE)
    frame_check.problem("viewport " + std::to_string(*width) + " x " + std::to_string(*height));
}

void stormPresentFrame(int x, int y, int width, int height, int r0, int r1, uint8_t *frame) {
  frame_check.frames++;
  if (!frame || width != frame_check.asked_width || height != frame_check.asked_height)
    frame_check.problem("frame " + std::to_string(width) + " x " + std::to_string(height) +
                        " for a viewport of " + std::to_string(frame_check.asked_width) + " x " +
                        std::to_string(frame_check.asked_height));
  else if (int64_t(viewerPresentStride(width)) * height > PRESENT_BUFFER_BYTES)
    frame_check.problem("frame larger than the bitmap buffer");
  if (frame && width > 0 && height > 0) {
    // Every byte of the frame is readable: the sanitizers see an overrun here.
    unsigned sum = 0;
    for (int64_t i = 0; i < int64_t(width) * height * 4; i++)
      sum += frame[i];
    (void)sum;
  }
  viewerPresentFrame(x, y, width, height, r0, r1, frame);
}

LFGraphicsCallbacks storm_graphics = {stormGetView, stormPresentFrame};

// The menu's commands, plus one identifier the menu does not have.
std::vector<int> menuCommands() {
  std::vector<int> ids;
  for (int i = 0; i < viewer_menu_items; i++)
    if (viewer_menu[i].id != 0)
      ids.push_back(viewer_menu[i].id);
  ids.push_back(31337);
  return ids;
}

class Storm {
public:
  Storm(FakePlatform &fake, unsigned seed) : fake_(fake), rng_(seed), commands_(menuCommands()) {}

  // Sends one random message.
  void step() {
    const int kind = pick(100);
    if (force_small_) {
      force_small_ = false;
      resize(smallSide(), smallSide() + VIEWER_MENU_HEIGHT);
    } else if (kind < 38) {
      mouseMove();
    } else if (kind < 52) {
      button();
    } else if (kind < 66) {
      keys();
    } else if (kind < 76) {
      command();
    } else if (kind < 84) {
      sizes();
    } else if (kind < 90) {
      send(VIEWER_WM_PAINT);
    } else if (kind < 94) {
      wheel();
    } else if (kind < 96) {
      fake_.minimized = !fake_.minimized;
      send(VIEWER_WM_SIZE);
    } else if (kind < 97) {
      send(VIEWER_WM_DESTROY);
    } else {
      send(unsigned(0x0400 + pick(0x1000))); // not the viewer's: default handling
    }
  }

  int sent() const { return sent_; }
  // What the mix reached: menu commands sent, the combinations of buttons held during a
  // mouse move (bit 0 left, bit 1 middle, bit 2 right), the longest auto-repeat.
  std::set<int> commands_sent;
  bool drag_combination[8] = {};
  int longest_repeat = 0;
  // Wheels by their key flags (bit 0 Shift, bit 1 Ctrl), Ctrl + left presses, bracket keys.
  bool wheel_flags[4] = {};
  int ctrl_clicks = 0, bracket_keys = 0;

private:
  FakePlatform &fake_;
  std::mt19937 rng_;
  std::vector<int> commands_;
  int x_ = 20, y_ = 20;
  bool force_small_ = false;
  int sent_ = 0;

  int pick(int n) { return int(rng_() % unsigned(n)); }
  int smallSide() { return pick(40); } // 0 .. 39 pixels: frames of a few pixels

  void send(unsigned message, uintptr_t wparam = 0) {
    fake_.pos = viewerPackPosition(x_, y_);
    viewerWndProc(&fake_, message, wparam, 0);
    sent_++;
  }

  void mouseMove() {
    switch (pick(6)) {
    case 0: // an extreme jump anywhere on a virtual screen, off it included
      x_ = pick(65536) - 32768;
      y_ = pick(65536) - 32768;
      break;
    case 1: // a flick across many windows
      x_ += pick(4001) - 2000;
      y_ += pick(4001) - 2000;
      break;
    default: // an ordinary step
      x_ += pick(21) - 10;
      y_ += pick(21) - 10;
    }
    x_ = std::clamp(x_, -32768, 32767);
    y_ = std::clamp(y_, -32768, 32767);
    drag_combination[viewer.left_down | viewer.middle_down << 1 | viewer.right_down << 2] = true;
    send(VIEWER_WM_MOUSEMOVE);
  }

  void button() {
    static const unsigned downs[] = {VIEWER_WM_LBUTTONDOWN, VIEWER_WM_MBUTTONDOWN,
                                     VIEWER_WM_RBUTTONDOWN};
    static const unsigned ups[] = {VIEWER_WM_LBUTTONUP, VIEWER_WM_MBUTTONUP, VIEWER_WM_RBUTTONUP};
    const int b = pick(3);
    // Mostly presses and releases in pairs; sometimes a release without its press, or a
    // second press of a button that is held (as after a capture is lost). A press in four
    // is made with Ctrl held (on the left button: autofocus).
    const bool down = pick(2);
    const uintptr_t flags = down && pick(4) == 0 ? VIEWER_MK_CONTROL : 0;
    ctrl_clicks += flags && b == 0;
    send(down ? downs[b] : ups[b], flags);
  }

  void wheel() {
    static const int deltas[] = {120, -120, 240, -360, 30, -45, 32767, -32768, 0};
    const unsigned flags = unsigned(pick(4));
    wheel_flags[flags] = true;
    const unsigned keys = (flags & 1 ? VIEWER_MK_SHIFT : 0) | (flags & 2 ? VIEWER_MK_CONTROL : 0);
    send(VIEWER_WM_MOUSEWHEEL, viewerPackWheel(deltas[pick(9)], keys));
  }

  void keys() {
    static const unsigned codes[] = {VIEWER_VK_SHIFT,
                                     VIEWER_VK_SPACE,
                                     VIEWER_VK_UP,
                                     VIEWER_VK_DOWN,
                                     'A',
                                     VIEWER_VK_ESCAPE,
                                     0x00,
                                     0xFF,
                                     VIEWER_VK_OEM_4,
                                     VIEWER_VK_OEM_6,
                                     'C',
                                     VIEWER_VK_F1,
                                     VIEWER_VK_F1 + 10}; // F11
    const int named = int(sizeof codes / sizeof codes[0]);
    const unsigned key = pick(10) < 8 ? codes[pick(named)] : unsigned(pick(256));
    bracket_keys += key == VIEWER_VK_OEM_4 || key == VIEWER_VK_OEM_6;
    const int repeats = pick(4) == 0 ? 1 + pick(40) : 1; // auto-repeat sends key downs
    for (int i = 0; i < repeats; i++)
      send(VIEWER_WM_KEYDOWN, key);
    longest_repeat = std::max(longest_repeat, repeats);
    if (pick(4) != 0)
      send(VIEWER_WM_KEYUP, key);
  }

  void command() {
    const int id = commands_[size_t(pick(int(commands_.size())))];
    // Loads are the slowest commands: keep them to about one in five.
    if ((id == CMD_OPEN_DRAGON || id == CMD_OPEN_BODY || id == CMD_OPEN_LION) && pick(5) != 0)
      return;
    commands_sent.insert(id);
    send(VIEWER_WM_COMMAND, uintptr_t(id));
  }

  void resize(int width, int outer_height) {
    const int left = pick(200) - 100, top = pick(200) - 100;
    fake_.rect = {left, top, left + width, top + outer_height};
    send(VIEWER_WM_SIZE);
  }

  void sizes() {
    switch (pick(8)) {
    case 0: resize(0, 0); break;
    case 1: resize(pick(3), pick(3) + VIEWER_MENU_HEIGHT); break; // 0 to 2 pixels
    case 2: resize(pick(60) - 30, pick(80) - 10); break;          // inverted rectangles
    case 3:
      // Past the largest frame. Full-size frames are slow under the sanitizers: a few
      // dozen of them, each followed by a return to small windows.
      if (pick(20) == 0) {
        resize(VIEWER_MAX_SIZE + pick(4000), VIEWER_MAX_SIZE + pick(4000));
        force_small_ = true;
      }
      break;
    default: resize(smallSide(), smallSide() + VIEWER_MENU_HEIGHT);
    }
  }
};

unsigned stormSeed() {
  const char *env = std::getenv("LUMAREL_STORM_SEED");
  return env && *env ? unsigned(std::strtoul(env, nullptr, 10)) : 20261220u;
}

TEST(ViewerStorm, HundredThousandRandomMessagesKeepTheViewerSound) {
  const std::string dir = scratchDir("storm");
  ASSERT_EQ(writePatternLif(dir + "/app.lif", 0x3, 2, 2, 4, 4), 0);
  // The second data set holds vector-quantised slabs; the third is missing.
  std::filesystem::copy_file(std::string(LUMAREL_TEST_DATA) + "/small_vq.lif", dir + "/app2.lif");

  FakePlatform fake;
  fake.rect = {0, 0, 24, 24 + VIEWER_MENU_HEIGHT};
  {
    WorkingDirectory in_dir(dir);
    viewerResetState();
    viewer.win_width = viewer.win_height = 24;
    viewer.light_field_path = "app.lif";
    viewerSetPlatform(&fake);
    lfSetGraphics(&storm_graphics);
    frame_check = FrameCheck();
    storm.report_fd = dup(2);
    const lftest::Captured out = lftest::capture([&] {
      ASSERT_EQ(loadLightField(), 0);

      storm.seed = stormSeed();
      storm.running = true;
      std::atexit(reportExit);
      Storm s(fake, storm.seed);
      viewerWndProc(&fake, VIEWER_WM_CREATE, 0, 0);
      int failures = 0;
      for (storm.message = 0; storm.message < STORM_MESSAGES && failures < 5; storm.message++) {
        s.step();
        const bool finite = std::isfinite(viewer.observer[0]) &&
                            std::isfinite(viewer.observer[1]) &&
                            std::isfinite(viewer.observer[2]) && std::isfinite(viewer.center[0]) &&
                            std::isfinite(viewer.center[1]) && std::isfinite(viewer.center[2]);
        const bool sound = finite && lfCameraValid(viewer.observer, viewer.center) &&
                           viewer.win_width >= 1 && viewer.win_width <= VIEWER_MAX_SIZE &&
                           viewer.win_height >= 1 && viewer.win_height <= VIEWER_MAX_SIZE &&
                           viewer.pixel_zoom >= 1 && viewer.field_of_view > 0.0 &&
                           viewer.field_of_view <= 180.0 && lfStatus() == 0 &&
                           frame_check.bad_frames == 0 && lfFocusInRange(viewer.focus_distance) &&
                           viewer.aperture >= 0 && viewer.aperture <= 8;
        if (!sound) {
          ADD_FAILURE() << "after message " << storm.message << " (seed " << storm.seed
                        << "): observer " << viewer.observer[0] << " " << viewer.observer[1] << " "
                        << viewer.observer[2] << ", centre " << viewer.center[0] << " "
                        << viewer.center[1] << " " << viewer.center[2] << ", window "
                        << viewer.win_width << " x " << viewer.win_height << ", zoom "
                        << viewer.pixel_zoom << ", field of view " << viewer.field_of_view
                        << ", status " << lfStatus() << ", focus " << viewer.focus_distance
                        << ", aperture " << viewer.aperture
                        << ", frames: " << frame_check.first_problem;
          failures++;
          frame_check.bad_frames = 0;
        }
        if (fake.bitmaps > 0) {
          const ViewerBitmapHeader &h = fake.header;
          ASSERT_TRUE(h.width >= 1 && h.height >= 1 && h.size_image <= PRESENT_BUFFER_BYTES &&
                      h.size_image == uint32_t(viewerPresentStride(h.width) * h.height))
              << "bitmap " << h.width << " x " << h.height << " at message " << storm.message;
          ASSERT_TRUE(fake.dst_width >= 1 && fake.dst_height >= 1);
        }
      }
      storm.running = false;
      EXPECT_GE(s.sent(), STORM_MESSAGES);
      EXPECT_EQ(s.commands_sent.size(), menuCommands().size()) << "not every command was sent";
      for (int combination = 0; combination < 8; combination++)
        EXPECT_TRUE(s.drag_combination[combination]) << "no move with buttons " << combination;
      EXPECT_GE(s.longest_repeat, 20);
      for (int flags = 0; flags < 4; flags++)
        EXPECT_TRUE(s.wheel_flags[flags]) << "no wheel with key flags " << flags;
      EXPECT_GT(s.ctrl_clicks, 100);
      EXPECT_GT(s.bracket_keys, 100);
      // The commands that reach the platform did: the help, the clipboard, full screen.
      EXPECT_FALSE(fake.texts.empty());
      EXPECT_EQ(fake.clipboard.rfind("lumarel-render ", 0), 0u);
      EXPECT_FALSE(fake.full_screens.empty());
    });
    if (testing::Test::HasFailure()) {
      // The failures inside the storm were reported into the captured output.
      std::istringstream lines(out.out);
      for (std::string line; std::getline(lines, line);)
        if (line.rfind("Reading light field file", 0) != 0)
          std::printf("%s\n", line.c_str());
    }
    EXPECT_GT(frame_check.frames, STORM_MESSAGES / 10) << "the storm drew too little";
    // The missing data set was refused with a message naming it, every time.
    EXPECT_NE(out.err.find("app3.lif"), std::string::npos);
    for (const std::string &e : fake.errors)
      EXPECT_NE(e.find("app3.lif"), std::string::npos) << e;
    EXPECT_FALSE(fake.errors.empty());
  }
  close(storm.report_fd);
  storm.report_fd = 2;
  viewerSetPlatform(nullptr);
  viewerInstallGraphics();
  viewerResetState();
  std::filesystem::remove_all(dir);
}

} // namespace
