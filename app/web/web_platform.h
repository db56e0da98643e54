// The viewer's platform services in a web page: the canvas, the HTML menu bar's check
// marks, pointer capture and error reports, through the page's script (site/lumarel.js).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/platform.h"

class WebPlatform : public ViewerPlatform {
public:
  // The rendering area in CSS pixels, as the page laid it out.
  void setArea(int width, int height);
  // Page coordinates of the event being handed to the viewer (the message position).
  void setMessagePos(int x, int y);
  // True once after postQuit, which in a page closes the light field.
  bool takeQuit();
  // Clears every check mark (a fresh viewer sets its own).
  void clearChecks();
  // The file the page's picker gave for "Abrir…", which chooseFileToOpen answers next;
  // the files of the drop being handed over, which droppedFiles answers.
  void setChosenFile(std::string path) { chosen_ = std::move(path); }
  void setDroppedFiles(std::vector<std::string> paths) { dropped_ = std::move(paths); }
  // Bytes of the module's memory that the viewer reads as the file `name` (the page put a
  // download there, decompressed): the viewer loads them with lfLoadMemory rather than
  // from the in-memory file system. The page owns them; release before freeing.
  void holdFile(std::string name, const void *data, size_t size) {
    held_[std::move(name)] = {data, size};
  }
  void releaseFile(const std::string &name) { held_.erase(name); }
  // Counts showError calls, so that a caller can tell whether a load was refused.
  int errorsShown() const { return errors_; }
  unsigned currentKeyboardSpeed() const { return keyboard_speed_; }

  void postQuit(int code) override;
  ViewerRect windowRect() override;
  bool isMinimized() override;
  uint32_t messagePos() override;
  void setCapture() override;
  void releaseCapture() override;
  bool keyboardSpeed(unsigned *speed) override;
  void setKeyboardSpeed(unsigned speed) override;
  void checkMenuItem(int id, bool checked) override;
  unsigned menuState(int id) override;
  // Stretches the bitmap over dst_width x dst_height pixels (the rendering area) without
  // smoothing, as RGBA rows, top row first, and has the page put them into the canvas,
  // whose backing store is that size. The canvas's CSS box is the page's layout.
  void stretchBitmap(const ViewerBitmapHeader &header, const uint8_t *pixels, int dst_width,
                     int dst_height) override;
  void showError(const char *text) override;
  void setStatus(const char *text) override;
  // The page's picker cannot wait: it runs first, and "Abrir…" then takes its file (once).
  bool chooseFileToOpen(const char *folder, std::string *path) override;
  // A page saves by downloading: the suggested name is the download's name.
  bool chooseFileToSave(const char *suggested, std::string *path) override;
  std::vector<std::string> droppedFiles() override;
  bool heldFile(const char *path, const void **data, size_t *size) override;
  // Has the page encode the pixels as PNG (the browser's encoder: the pixels of
  // lumarel-render's image, not its bytes) and download them under the file name of
  // `path`.
  bool writeImage(const char *path, const uint8_t *rgb, int width, int height,
                  std::string *error) override;
  intptr_t defaultProc(unsigned message, uintptr_t wparam, intptr_t lparam) override;

private:
  int width_ = 1, height_ = 1;
  uint32_t pos_ = 0;
  bool quit_ = false;
  unsigned keyboard_speed_ = 31;
  int errors_ = 0;
  std::map<int, bool> checks_;
  std::vector<uint8_t> rgba_; // the last frame as the canvas takes it
  std::vector<int> columns_;  // per canvas column, the byte offset of its frame pixel
  std::string chosen_;
  std::vector<std::string> dropped_;
  struct Bytes {
    const void *data;
    size_t size;
  };
  std::map<std::string, Bytes> held_;
};
