// The viewer's platform services in a web page. The page's script keeps a `page` object
// on the module (site/lumarel.js) whose methods these calls reach.
#include "app/web/web_platform.h"

#include <emscripten/emscripten.h>

#include <cstring>

#include "app/messages.h"
#include "app/present.h"
#include "app/viewer_state.h"

namespace {

// wasmMemory.buffer is read at each call: the memory may have grown (or, shared, have
// been grown by another thread) since the heap views were made.
EM_JS(void, jsPresent, (const uint8_t *rgba, int width, int height), {
  const bytes = new Uint8Array(wasmMemory.buffer, rgba, width * height * 4);
  Module.page.present(bytes, width, height);
});
EM_JS(void, jsCheck, (int id, int checked), { Module.page.check(id, checked != 0); });
EM_JS(void, jsCapture, (int on), { Module.page.capture(on != 0); });
EM_JS(void, jsShowError, (const char *text), { Module.page.showError(UTF8ToString(text)); });
EM_JS(int, jsHidden, (), { return document.hidden ? 1 : 0; });
EM_JS(void, jsStatus, (const char *text), { Module.page.status(UTF8ToString(text)); });
// Reads three bytes a pixel, where jsPresent reads four. The array is a view onto the module's
// memory, not a copy, so the page has to take the pixels from it before the caller reuses them.
EM_JS(int, jsDownloadImage, (const char *name, const uint8_t *rgb, int width, int height), {
  const bytes = new Uint8Array(wasmMemory.buffer, rgb, width * height * 3);
  return Module.page.downloadImage(UTF8ToString(name), bytes, width, height) ? 1 : 0;
});

} // namespace

void WebPlatform::setArea(int width, int height) {
  width_ = width;
  height_ = height;
}

void WebPlatform::setMessagePos(int x, int y) { pos_ = viewerPackPosition(x, y); }

// Reading the flag also clears it, so several postQuit calls during one message still count as
// one. webMessage asks after the window procedure has returned, and only then starts the fresh
// viewer.
bool WebPlatform::takeQuit() {
  const bool quit = quit_;
  quit_ = false;
  return quit;
}

// The page is told only about marks that are on. Emptying the map then makes menuState answer
// unchecked for every id.
void WebPlatform::clearChecks() {
  for (auto &[id, on] : checks_)
    if (on)
      jsCheck(id, 0);
  checks_.clear();
}

void WebPlatform::postQuit(int) { quit_ = true; }

// The rendering area is stored without a menu, so its height is added here: a 768 x 768 area gives
// a rectangle 768 wide and 768 + VIEWER_MENU_HEIGHT high.
ViewerRect WebPlatform::windowRect() { return {0, 0, width_, height_ + VIEWER_MENU_HEIGHT}; }

// A page in a hidden tab counts as a minimized window.
bool WebPlatform::isMinimized() { return jsHidden() != 0; }

uint32_t WebPlatform::messagePos() { return pos_; }

void WebPlatform::setCapture() { jsCapture(1); }
void WebPlatform::releaseCapture() { jsCapture(0); }

// Always succeeds, answering from the stored value, which starts at 31. Setting the speed changes
// only that value; the page reads it back through webKeyboardSpeed.
bool WebPlatform::keyboardSpeed(unsigned *speed) {
  *speed = keyboard_speed_;
  return true;
}

void WebPlatform::setKeyboardSpeed(unsigned speed) { keyboard_speed_ = speed; }

void WebPlatform::checkMenuItem(int id, bool checked) {
  checks_[id] = checked;
  jsCheck(id, checked);
}

// Uses find rather than [], so asking about an id that was never set adds no entry and answers
// unchecked.
unsigned WebPlatform::menuState(int id) {
  auto it = checks_.find(id);
  return it != checks_.end() && it->second ? VIEWER_MF_CHECKED : VIEWER_MF_UNCHECKED;
}

void WebPlatform::stretchBitmap(const ViewerBitmapHeader &header, const uint8_t *pixels,
                                int dst_width, int dst_height) {
  const int width = header.width, height = header.height;
  // A frame with a side outside 1 to VIEWER_MAX_SIZE is dropped before any size arithmetic, and
  // the canvas keeps what it shows.
  if (width < 1 || height < 1 || width > VIEWER_MAX_SIZE || height > VIEWER_MAX_SIZE)
    return;
  // One bad target side replaces both, so the frame is then shown pixel for pixel instead of being
  // stretched along one axis.
  if (dst_width < 1 || dst_height < 1 || dst_width > VIEWER_MAX_SIZE ||
      dst_height > VIEWER_MAX_SIZE) {
    dst_width = width;
    dst_height = height;
  }
  const int stride = viewerPresentStride(width);
  const size_t row_bytes = size_t(dst_width) * 4;
  rgba_.resize(row_bytes * size_t(dst_height));
  columns_.resize(size_t(dst_width));
  // Works out the column mapping once for all rows. With a frame 4 wide on a canvas 8 wide, x = 5
  // gives 5 * 4 / 8 = 2, byte offset 6.
  for (int x = 0; x < dst_width; x++)
    columns_[size_t(x)] = int(int64_t(x) * width / dst_width) * 3;
  // Nearest neighbour: canvas pixel (x, y) shows frame pixel (x * width / dst_width,
  // y * height / dst_height), rounded down, counted from the top left. Bitmap rows are
  // bottom-up with blue, green, red; canvas rows top-down with red, green, blue, alpha:
  // the colours the desktop shows.
  int last_row = -1;
  for (int y = 0; y < dst_height; y++) {
    uint8_t *dst = rgba_.data() + size_t(y) * row_bytes;
    const int row = int(int64_t(y) * height / dst_height);
    // Source rows never decrease as y grows, so repeats are adjacent and the canvas row above can
    // be copied. Starting last_row at -1 forces row 0 to be converted, which keeps dst - row_bytes
    // inside the buffer.
    if (row == last_row) {
      std::memcpy(dst, dst - row_bytes, row_bytes);
      continue;
    }
    last_row = row;
    const uint8_t *src = pixels + size_t(height - 1 - row) * size_t(stride);
    for (int x = 0; x < dst_width; x++, dst += 4) {
      const uint8_t *p = src + columns_[size_t(x)];
      dst[0] = p[2];
      dst[1] = p[1];
      dst[2] = p[0];
      dst[3] = 255;
    }
  }
  jsPresent(rgba_.data(), dst_width, dst_height);
}

// webOpen compares this count before and after a load, so a refusal reported by another route
// would look like a file that opened.
void WebPlatform::showError(const char *text) {
  errors_++;
  jsShowError(text);
}

void WebPlatform::setStatus(const char *text) { jsStatus(text); }

bool WebPlatform::chooseFileToOpen(const char *, std::string *path) {
  if (chosen_.empty())
    return false;
  *path = std::move(chosen_);
  // A moved-from string has no guaranteed content. Clearing it makes the next call answer false
  // until the page sets another file.
  chosen_.clear();
  return true;
}

bool WebPlatform::chooseFileToSave(const char *suggested, std::string *path) {
  *path = suggested;
  return true;
}

// Hands the list over and leaves it empty, so a drop is answered once.
std::vector<std::string> WebPlatform::droppedFiles() { return std::move(dropped_); }

// The name must match the held one exactly. On a miss the outputs are left untouched; on a hit the
// pointer is borrowed and stays the page's memory.
bool WebPlatform::heldFile(const char *path, const void **data, size_t *size) {
  const auto it = held_.find(path);
  if (it == held_.end())
    return false;
  *data = it->second.data;
  *size = it->second.size;
  return true;
}

bool WebPlatform::writeImage(const char *path, const uint8_t *rgb, int width, int height,
                             std::string *error) {
  // Only the part after the last slash names the download: "out/a.png" becomes "a.png", and a path
  // without a slash is used whole.
  const char *slash = std::strrchr(path, '/');
  if (jsDownloadImage(slash ? slash + 1 : path, rgb, width, height))
    return true;
  *error = "the browser could not make the image";
  return false;
}

intptr_t WebPlatform::defaultProc(unsigned, uintptr_t, intptr_t) { return 0; }
