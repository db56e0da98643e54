// The web viewer's entry points, called by the page's script (site/lumarel.js): start,
// the messages of the page's events, opening files from the in-memory file system,
// closing the light field, the menu's layout, the viewer's state and a benchmark.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/camera_view.h"
#include "app/focus_controls.h"
#include "app/menu.h"
#include "app/open_file.h"
#include "app/present.h"
#include "app/refine.h"
#include "app/startup.h"
#include "app/status_line.h"
#include "app/viewer_state.h"
#include "app/web/web_platform.h"
#include "app/web/web_view.h"
#include "app/wnd_proc.h"
#include "lf/draw.h"
#include "lf/lf.h"
#include "lf/status.h"

namespace {

WebPlatform platform;
int area_width = 768, area_height = 768;
// True while the canvas holds what a redraw would draw now: from a call that redrew until
// the next message. The paint the page sends after each message is then left out, so an
// event costs one frame (the desktop's queue would redraw the same frame once more).
bool frame_current = false;

// Runs `call` and notes whether it redrew.
template <class Call> void drawing(Call call) {
  const int before = viewer.redraws;
  call();
  frame_current = viewer.redraws != before;
}

// A viewer as a fresh process has it: start settings, check marks and an empty
// library context, then the creation message with its first (black) frame.
void startViewer() {
  LFContext *old = lfDetachContext();
  lfInit();
  lfFreeContext(old);
  platform.clearChecks();
  viewerResetState();
  viewer.win_width = area_width;
  viewer.win_height = area_height;
  viewer.light_field_path.clear();
  viewerInstallGraphics();
  viewerSetPlatform(&platform);
  platform.setStatus(""); // nothing is open: the last field's line goes
  drawing([] { viewerWndProc(&platform, VIEWER_WM_CREATE, 0, 0); });
}

void appendJSONString(std::string &out, const char *text) {
  out += '"';
  for (const char *p = text; *p; p++) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += char(c);
    }
  }
  out += '"';
}

void appendNumbers(std::string &out, const char *name, const double *v, int n) {
  out += '"';
  out += name;
  out += "\":[";
  for (int i = 0; i < n; i++) {
    char text[40];
    std::snprintf(text, sizeof text, "%s%.17g", i ? "," : "", v[i]);
    out += text;
  }
  out += "],";
}

void appendInt(std::string &out, const char *name, long long value) {
  out += '"';
  out += name;
  out += "\":" + std::to_string(value) + ",";
}

void noPresent(int, int, int, int, int, int, uint8_t *) {}

} // namespace

extern "C" {

// Starts the viewer on an empty light field with a rendering area of width x height
// pixels (device pixels: each clamped to 1..1024) and `threads` drawing threads (1 without the
// threaded build). Library failures never end the page: each is reported and the batch
// is abandoned. The draw banner is off: the page's standard output is the console.
EMSCRIPTEN_KEEPALIVE void webStart(int width, int height, int threads) {
  const std::string count = std::to_string(std::clamp(threads, 1, 64));
  setenv("LUMAREL_THREADS", count.c_str(), 1);
  lfSetExitOnFailure(0);
  lfSetDrawBanner(0);
  area_width = std::clamp(width, 1, VIEWER_MAX_SIZE);
  area_height = std::clamp(height, 1, VIEWER_MAX_SIZE);
  platform.setArea(area_width, area_height);
  startViewer();
}

// Hands one message to the viewer, the message position being (x, y) in the rendering
// area's pixels from its top left. A paint while the canvas is current is left out.
// Returns 1 when the message closed the light field (the viewer posted its quit
// message): the viewer is then fresh, on an empty field; else 0.
EMSCRIPTEN_KEEPALIVE int webMessage(unsigned message, unsigned wparam, int x, int y) {
  if (message == VIEWER_WM_PAINT && frame_current)
    return 0;
  platform.setMessagePos(x, y);
  drawing([&] { viewerWndProc(&platform, message, wparam, 0); });
  if (!platform.takeQuit())
    return 0;
  startViewer();
  return 1;
}

// The rendering area became width x height pixels (each clamped to 1..1024): the size
// message follows.
EMSCRIPTEN_KEEPALIVE void webResize(int width, int height) {
  area_width = std::clamp(width, 1, VIEWER_MAX_SIZE);
  area_height = std::clamp(height, 1, VIEWER_MAX_SIZE);
  platform.setArea(area_width, area_height);
  webMessage(VIEWER_WM_SIZE, 0, 0, 0);
}

// Opens the file at `path` (held by the page, webHoldFile) as "Abrir…" opens a file (the
// camera back at the start), and redraws. Returns 0, or 1 when the file was refused:
// the refusal went to the page and standard error, and the light field on screen stays.
EMSCRIPTEN_KEEPALIVE int webOpen(const char *path) {
  const int errors = platform.errorsShown();
  viewerOpenFile(path);
  if (platform.errorsShown() != errors)
    return 1;
  viewer.filter_attributes[1] = viewerFilterForLerp(viewer.lerp_mode);
  drawing([] { redrawView(viewerRefineFilter()); });
  viewerShowStatus();
  return 0;
}

// Sets the view of a link or of the embedding page and redraws (NaN, or -1 for the whole
// numbers, keeps a setting; web_view.h). Returns the WEB_VIEW_* bits of the settings
// refused, which stay as they were.
EMSCRIPTEN_KEEPALIVE int webSetView(double ex, double ey, double ez, double cx, double cy,
                                    double cz, double fov, double focus, double aperture,
                                    int filter, int zoom, int refine, int plane, int depth,
                                    int depth_map) {
  const WebView view = {{ex, ey, ez}, {cx, cy, cz}, fov,   focus, aperture, filter,
                        zoom,         refine,       plane, depth, depth_map};
  const int refused = webApplyView(view);
  viewer.status_note.clear();
  drawing([] { redrawView(viewerRefineFilter()); });
  viewerShowStatus();
  return refused;
}

// The file that "Abrir…" (CMD_OPEN_FILE) opens next, by the name the page holds it under.
EMSCRIPTEN_KEEPALIVE void webSetChosenFile(const char *path) { platform.setChosenFile(path); }

// The viewer reads the `size` bytes at `data` (the page's, in the module's memory: a
// download or a chosen file, decompressed) as the file `name` until webReleaseFile: the
// data-set commands, "Abrir…", drops and webOpen load them through lfLoadMemory.
EMSCRIPTEN_KEEPALIVE void webHoldFile(const char *name, const void *data, size_t size) {
  platform.holdFile(name, data, size);
}
EMSCRIPTEN_KEEPALIVE void webReleaseFile(const char *name) { platform.releaseFile(name); }

// The files of the next drop (VIEWER_WM_DROPFILES), one a line.
EMSCRIPTEN_KEEPALIVE void webSetDroppedFiles(const char *paths) {
  std::vector<std::string> files;
  for (const char *p = paths; *p;) {
    const char *end = std::strchr(p, '\n');
    const size_t n = end ? size_t(end - p) : std::strlen(p);
    if (n)
      files.emplace_back(p, n);
    p += n + (end ? 1 : 0);
  }
  platform.setDroppedFiles(std::move(files));
}

// The menu as JSON: an array of {popup, label, id, checkable, shortcut, submenu} in the
// menu's order, popup null for the commands on the menu bar itself, label null for
// separators, shortcut null or a key such as "Ctrl+O".
EMSCRIPTEN_KEEPALIVE const char *webMenu() {
  static std::string json;
  json = "[";
  for (int i = 0; i < viewer_menu_items; i++) {
    const ViewerMenuItem &item = viewer_menu[i];
    json += i ? ",{\"popup\":" : "{\"popup\":";
    if (item.popup)
      appendJSONString(json, item.popup);
    else
      json += "null";
    json += ",\"label\":";
    if (item.label)
      appendJSONString(json, item.label);
    else
      json += "null";
    json += ",\"id\":" + std::to_string(item.id);
    json += item.checkable ? ",\"checkable\":true" : ",\"checkable\":false";
    json += ",\"shortcut\":";
    if (item.shortcut)
      appendJSONString(json, item.shortcut);
    else
      json += "null";
    json += item.submenu ? ",\"submenu\":true}" : ",\"submenu\":false}";
  }
  json += "]";
  return json.c_str();
}

// The check mark of a "Foco" item, which the viewer derives from its state: 1 or 0, or -1
// for an item whose mark the viewer sets itself.
EMSCRIPTEN_KEEPALIVE int webMenuChecked(int id) {
  bool checked = false;
  return viewerFocusChecked(id, &checked) ? int(checked) : -1;
}

// Whether a "Foco" item can act on the field on screen: 1 or 0, or -1 for an item that is
// always enabled. The depth items need a field with depth.
EMSCRIPTEN_KEEPALIVE int webMenuEnabled(int id) {
  bool enabled = true;
  return viewerFocusEnabled(id, &enabled) ? int(enabled) : -1;
}

// The viewer's state as JSON, for the page's status line and the tests.
EMSCRIPTEN_KEEPALIVE const char *webState() {
  static std::string json;
  json = "{";
  appendInt(json, "win_width", viewer.win_width);
  appendInt(json, "win_height", viewer.win_height);
  appendInt(json, "pixel_zoom", viewer.pixel_zoom);
  appendInt(json, "lerp_mode", viewer.lerp_mode);
  appendInt(json, "refine_mode", viewer.refine_mode);
  appendInt(json, "filter", int(viewer.filter_attributes[1]));
  appendNumbers(json, "field_of_view", &viewer.field_of_view, 1);
  appendNumbers(json, "observer", viewer.observer, 3);
  appendNumbers(json, "center", viewer.center, 3);
  appendInt(json, "plane_view", plane_view);
  appendInt(json, "shift_down", viewer.shift_down);
  appendInt(json, "buttons",
            int(viewer.left_down) | int(viewer.right_down) << 1 | int(viewer.middle_down) << 2);
  appendNumbers(json, "focus_distance", &viewer.focus_distance, 1);
  appendNumbers(json, "aperture", &viewer.aperture, 1);
  appendInt(json, "depth_correct", viewer.depth_correct);
  appendInt(json, "depth_view", viewer.depth_view);
  appendInt(json, "has_depth", viewerFieldHasDepth());
  appendInt(json, "redraws", viewer.redraws);
  appendInt(json, "frame_width", present_header.width);
  appendInt(json, "frame_height", present_header.height);
  json += "\"light_field\":";
  appendJSONString(json, viewer.light_field_path.c_str());
  json += "}";
  return json.c_str();
}

// The keyboard repeat speed the viewer last set (0 slows auto-repeat down).
EMSCRIPTEN_KEEPALIVE unsigned webKeyboardSpeed() { return platform.currentKeyboardSpeed(); }

// Draws `frames` width x height frames of the current view with the full filter after
// one warm-up and returns the median milliseconds per frame; with `present` 0 the frames
// are not shown (the draw batches alone, as lumarel-render --bench times them). The
// viewer's settings are as they were afterwards.
EMSCRIPTEN_KEEPALIVE double webBench(int frames, int width, int height, int present) {
  const ViewerState kept = viewer;
  viewer.win_width = std::clamp(width, 1, VIEWER_MAX_SIZE);
  viewer.win_height = std::clamp(height, 1, VIEWER_MAX_SIZE);
  viewer.pixel_zoom = 1;
  LFGraphicsCallbacks bench = {viewerGetView, noPresent};
  if (!present)
    lfSetGraphics(&bench);
  std::vector<double> ms(size_t(std::max(frames, 1)));
  redrawView(LF_INTERP_UVST);
  for (double &t : ms) {
    const double start = emscripten_get_now();
    redrawView(LF_INTERP_UVST);
    t = emscripten_get_now() - start;
  }
  viewerInstallGraphics();
  viewer = kept;
  std::sort(ms.begin(), ms.end());
  const size_t n = ms.size();
  return n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
}

} // extern "C"
