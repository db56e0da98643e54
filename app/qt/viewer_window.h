// The viewer's main window on Qt 6 Widgets: the menu bar, the drawing area, and the
// platform services of app/platform.h. Qt events become viewer messages here.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "app/platform.h"

class QAction;
class QLabel;
class QMenu;
class ViewerWindow;

// The rendering area: shows the last bitmap stretched without smoothing and turns mouse
// and key events into messages.
class ViewerArea : public QWidget {
public:
  explicit ViewerArea(ViewerWindow *window);

  // Converts a 24-bit bottom-up bitmap into the area's image and schedules a repaint.
  void setBitmap(const ViewerBitmapHeader &header, const uint8_t *pixels, int dst_width,
                 int dst_height);
  const QImage &image() const { return image_; }
  QSize frameSize() const { return {src_width_, src_height_}; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;

private:
  ViewerWindow *window_;
  QImage image_; // 1024 x 1024 RGB32, made once; the frame is its top-left corner
  int src_width_ = 0, src_height_ = 0;
  int dst_width_ = 0, dst_height_ = 0;
  QElapsedTimer last_repeat_; // when the last auto-repeated key press was let through
};

class ViewerWindow : public QMainWindow, public ViewerPlatform {
public:
  ViewerWindow();
  ~ViewerWindow() override;

  // Hands one message to viewerWndProc, the message position being `global_pos`, and
  // arranges for the paint message that follows when the event queue goes idle.
  void dispatch(unsigned message, uintptr_t wparam, QPoint global_pos);
  void dispatch(unsigned message, uintptr_t wparam = 0);

  ViewerArea *area() const { return area_; }
  QAction *action(int id) const; // the menu item of a command, or null
  unsigned currentKeyboardSpeed() const { return keyboard_speed_; }

  // ViewerPlatform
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
  void stretchBitmap(const ViewerBitmapHeader &header, const uint8_t *pixels, int dst_width,
                     int dst_height) override;
  void showError(const char *text) override;
  void setStatus(const char *text) override;
  void showText(const char *title, const char *text) override;
  void setClipboardText(const char *text) override;
  void setFullScreen(bool on) override;
  bool chooseFileToOpen(const char *folder, std::string *path) override;
  bool chooseFileToSave(const char *suggested, std::string *path) override;
  std::vector<std::string> droppedFiles() override;
  bool writeImage(const char *path, const uint8_t *rgb, int width, int height,
                  std::string *error) override;
  std::string configFolder() override;
  void setRecentFiles(const std::vector<ViewerRecentFile> &files) override;
  intptr_t defaultProc(unsigned message, uintptr_t wparam, intptr_t lparam) override;

  QMenu *recentMenu() const { return recent_; } // "Recentes"

protected:
  void closeEvent(QCloseEvent *event) override;
  // Local files dragged over the window are accepted; the viewer opens or refuses them
  // (VIEWER_WM_DROPFILES) once the drop is over.
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  void buildMenu();
  // Greys the "Foco" items the field on screen cannot use (viewerFocusEnabled).
  void updateEnabled();
  // Gives the keyboard back to the rendering area once no menu is open.
  void keyboardToView();
  void connectCommand(QAction *action, int id);

  ViewerArea *area_;
  QLabel *status_; // the status line under the rendering area
  QMenu *recent_ = nullptr;
  std::map<int, QAction *> actions_;
  std::vector<std::string> dropped_; // the files of the drop being handled
  bool dispatching_ = false;         // inside viewerWndProc (a modal dialog may be open)
  struct Pending {
    unsigned message;
    uintptr_t wparam;
    QPoint global_pos;
  };
  std::vector<Pending> pending_; // messages that arrived while dispatching_
  QTimer idle_;                  // zero-interval: fires once the event queue is empty
  QPoint message_pos_;           // screen position of the message being handled
  unsigned keyboard_speed_ = 31;
  bool closing_ = false;
};
