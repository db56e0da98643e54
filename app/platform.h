// What the viewer needs from the window system. The viewer logic calls only these; the
// Qt layer (app/qt/) implements them for the real window and tests supply a fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The standard 40-byte header of a device-independent bitmap.
struct ViewerBitmapHeader {
  uint32_t size;        // 40 once set
  int32_t width;        // pixels
  int32_t height;       // pixels, positive: rows stored bottom-up
  uint16_t planes;      // 1
  uint16_t bit_count;   // 24
  uint32_t compression; // 0, plain RGB
  uint32_t size_image;  // stride x height bytes
  int32_t x_pels_per_meter, y_pels_per_meter;
  uint32_t clr_used, clr_important;
};

// Outer rectangle of the window in screen pixels.
struct ViewerRect {
  int left, top, right, bottom;
};

// One entry of the "Recentes" submenu.
struct ViewerRecentFile {
  std::string path;  // absolute
  std::string label; // what the entry reads (UTF-8)
  bool exists;       // false: shown disabled, the file is gone
};

struct ViewerPlatform {
  virtual ~ViewerPlatform() = default;

  // Posts the quit message: the message loop ends with `code` once the current
  // message has been handled.
  virtual void postQuit(int code) = 0;
  // Outer rectangle of the main window: the rendering area plus 30 pixels of height.
  virtual ViewerRect windowRect() = 0;
  // True while the window is minimised (nothing is drawn then).
  virtual bool isMinimized() = 0;
  // Screen position of the last message taken from the queue (viewerPackPosition).
  virtual uint32_t messagePos() = 0;
  // Mouse capture: mouse messages keep reaching the window during a drag.
  virtual void setCapture() = 0;
  virtual void releaseCapture() = 0;
  // Keyboard repeat speed, 0 (slowest, about 2.5 repeats a second) to 31 (fastest), as
  // seen by this viewer alone. keyboardSpeed returns false when it cannot tell.
  virtual bool keyboardSpeed(unsigned *speed) = 0;
  virtual void setKeyboardSpeed(unsigned speed) = 0;
  // Check marks by command identifier; menuState returns VIEWER_MF_CHECKED or
  // VIEWER_MF_UNCHECKED.
  virtual void checkMenuItem(int id, bool checked) = 0;
  virtual unsigned menuState(int id) = 0;
  // Shows a 24-bit bottom-up bitmap (bytes blue, green, red; rows padded to 4 bytes)
  // stretched without smoothing over (0, 0, dst_width, dst_height) of the rendering
  // area. `pixels` holds header.size_image bytes and is read during the call only.
  virtual void stretchBitmap(const ViewerBitmapHeader &header, const uint8_t *pixels, int dst_width,
                             int dst_height) = 0;
  // Tells the user about a problem (a message box); the text is also on stderr.
  virtual void showError(const char *text) = 0;
  // Shows one line of text under the rendering area (what is on screen); the rendering
  // area keeps its size. A platform without a status line ignores it.
  virtual void setStatus(const char *) {}
  // Shows a text of several lines (UTF-8) under a title until the user closes it (the
  // help); puts a text on the clipboard; turns full-screen display on or off. A platform
  // without them ignores them.
  virtual void showText(const char * /*title*/, const char * /*text*/) {}
  virtual void setClipboardText(const char * /*text*/) {}
  virtual void setFullScreen(bool /*on*/) {}

  // Files, the recent list and images. A platform without them keeps the defaults: the
  // choosers cancel, nothing is dropped or kept, and images cannot be written.
  // Modal file choosers; false when the user cancels. chooseFileToOpen starts in `folder`
  // and offers light fields (*.lif, *.lif.gz, *.lif.zst) and all files; chooseFileToSave offers the
  // name `suggested` (an absolute path) and PNG images, and asks before it replaces a file.
  virtual bool chooseFileToOpen(const char * /*folder*/, std::string * /*path*/) { return false; }
  virtual bool chooseFileToSave(const char * /*suggested*/, std::string * /*path*/) {
    return false;
  }
  // The files of the drop being handled (VIEWER_WM_DROPFILES), as paths, in the order given.
  virtual std::vector<std::string> droppedFiles() { return {}; }
  // Writes width x height RGB pixels (3 bytes each, top row first) as a PNG image at
  // `path`, replacing the file only once the whole image is written. Returns false with
  // the reason in *error, leaving nothing half-written behind.
  virtual bool writeImage(const char * /*path*/, const uint8_t * /*rgb*/, int /*width*/,
                          int /*height*/, std::string *error) {
    *error = "this platform cannot write images";
    return false;
  }
  // The user's configuration folder for the viewer (it may not exist yet); "" when
  // nothing may be kept.
  virtual std::string configFolder() { return {}; }
  // Shows `files` as the entries of "Recentes", entry i sending the command
  // CMD_RECENT_FIRST + i; missing files disabled, an empty list as a disabled submenu.
  virtual void setRecentFiles(const std::vector<ViewerRecentFile> & /*files*/) {}
  // Bytes the platform holds for the file the viewer opens by `path` (a page's download,
  // decompressed), which the viewer then loads from memory instead of the file system;
  // *data stays valid until the open returns. False: the file system has the file.
  virtual bool heldFile(const char * /*path*/, const void ** /*data*/, size_t * /*size*/) {
    return false;
  }

  // Default handling of a message the viewer does not handle.
  virtual intptr_t defaultProc(unsigned message, uintptr_t wparam, intptr_t lparam) = 0;
};

// The platform the viewer talks to; must be set before the first message.
void viewerSetPlatform(ViewerPlatform *platform);
ViewerPlatform *viewerPlatform();
