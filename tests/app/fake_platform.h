// A fake window system for driving the viewer in tests: it records what the viewer asks
// of it and lets a test send messages and follow every redraw.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/camera_view.h"
#include "app/messages.h"
#include "app/platform.h"
#include "app/startup.h"
#include "app/viewer_state.h"
#include "app/wnd_proc.h"
#include "image/png_write.h"

namespace viewertest {

struct FakePlatform : ViewerPlatform {
  ViewerRect rect{0, 0, 1000, 1030};
  bool minimized = false;
  uint32_t pos = 0;
  int quits = 0, quit_code = -1;
  int captures = 0, releases = 0;
  unsigned speed = 31;
  bool answers_speed = true;
  std::vector<unsigned> speeds_set;
  std::map<int, bool> checks;
  int bitmaps = 0;
  ViewerBitmapHeader header{};
  int dst_width = 0, dst_height = 0;
  std::vector<std::string> errors;

  void postQuit(int code) override {
    quits++;
    quit_code = code;
  }
  ViewerRect windowRect() override { return rect; }
  bool isMinimized() override { return minimized; }
  uint32_t messagePos() override { return pos; }
  void setCapture() override { captures++; }
  void releaseCapture() override { releases++; }
  bool keyboardSpeed(unsigned *s) override {
    *s = speed;
    return answers_speed;
  }
  void setKeyboardSpeed(unsigned s) override { speeds_set.push_back(s); }
  void checkMenuItem(int id, bool on) override { checks[id] = on; }
  unsigned menuState(int id) override {
    auto it = checks.find(id);
    return it != checks.end() && it->second ? VIEWER_MF_CHECKED : VIEWER_MF_UNCHECKED;
  }
  void stretchBitmap(const ViewerBitmapHeader &h, const uint8_t *, int w, int hh) override {
    bitmaps++;
    header = h;
    dst_width = w;
    dst_height = hh;
  }
  void showError(const char *text) override { errors.push_back(text); }
  std::vector<std::string> statuses; // every text setStatus was given, in order
  void setStatus(const char *text) override { statuses.push_back(text); }
  // The texts shown (title, text), the clipboard, every full-screen switch, in order.
  std::vector<std::pair<std::string, std::string>> texts;
  std::string clipboard;
  std::vector<bool> full_screens;
  void showText(const char *title, const char *text) override { texts.emplace_back(title, text); }
  void setClipboardText(const char *text) override { clipboard = text; }
  void setFullScreen(bool on) override { full_screens.push_back(on); }
  intptr_t defaultProc(unsigned, uintptr_t, intptr_t) override { return 77; }

  // Files: what the choosers answer ("" cancels) and what the viewer asked them, the
  // files of the next drop, the configuration folder ("" keeps nothing), the "Recentes"
  // entries as last shown. Images are written with the project's PNG writer.
  std::string open_answer, save_answer;
  std::vector<std::string> open_folders, save_offers;
  std::vector<std::string> drops;
  std::string config;
  std::vector<ViewerRecentFile> recent;
  int recent_shows = 0;
  bool chooseFileToOpen(const char *folder, std::string *path) override {
    open_folders.push_back(folder);
    *path = open_answer;
    return !open_answer.empty();
  }
  bool chooseFileToSave(const char *suggested, std::string *path) override {
    save_offers.push_back(suggested);
    *path = save_answer;
    return !save_answer.empty();
  }
  std::vector<std::string> droppedFiles() override { return drops; }
  bool writeImage(const char *path, const uint8_t *rgb, int width, int height,
                  std::string *error) override {
    return pngWriteRGB(path, rgb, width, height, error);
  }
  std::string configFolder() override { return config; }
  // Files the platform holds in memory, by name (as a page holds its downloads).
  std::map<std::string, std::string> held;
  bool heldFile(const char *path, const void **data, size_t *size) override {
    const auto it = held.find(path);
    if (it == held.end())
      return false;
    *data = it->second.data();
    *size = it->second.size();
    return true;
  }
  void setRecentFiles(const std::vector<ViewerRecentFile> &files) override {
    recent = files;
    recent_shows++;
  }

  // The ids checked, ascending.
  std::vector<int> checked() const {
    std::vector<int> ids;
    for (auto [id, on] : checks)
      if (on)
        ids.push_back(id);
    return ids;
  }
};

// What one redraw used.
struct Redraw {
  int filter;
  int width, height; // viewport of the frame
  double observer[3], center[3];
  double field_of_view;
};

inline std::vector<Redraw> &redrawLog() {
  static std::vector<Redraw> log;
  return log;
}

inline void recordRedraw(int filter) {
  Redraw r{};
  r.filter = filter;
  double mv[16], pr[16];
  int x, y;
  viewerGetView(mv, pr, &x, &y, &r.width, &r.height);
  for (int i = 0; i < 3; i++) {
    r.observer[i] = viewer.observer[i];
    r.center[i] = viewer.center[i];
  }
  r.field_of_view = viewer.field_of_view;
  redrawLog().push_back(r);
}

// A viewer on a fresh, empty library context and the fake platform, with a 1000 x 1000
// rendering area (so a mouse move of 100 pixels is a drag step of 0.2).
class ViewerTest : public testing::Test {
protected:
  FakePlatform fake;

  void SetUp() override {
    fake = FakePlatform();
    viewerResetState();
    viewer.win_width = viewer.win_height = 1000;
    viewer.light_field_path = "start.lif";
    lfInit();
    viewerInstallGraphics();
    viewerSetPlatform(&fake);
    redrawLog().clear();
    viewerSetRedrawObserver(recordRedraw);
  }
  void TearDown() override {
    viewerSetRedrawObserver(nullptr);
    viewerSetPlatform(nullptr);
    viewerResetState();
  }

  intptr_t send(unsigned message, uintptr_t wparam = 0) {
    return viewerWndProc(&fake, message, wparam, 0);
  }
  intptr_t sendAt(unsigned message, int x, int y) {
    fake.pos = viewerPackPosition(x, y);
    return viewerWndProc(&fake, message, 0, 0);
  }
  void create() { send(VIEWER_WM_CREATE); }
};

} // namespace viewertest
