// The viewer's Qt window: events translated into the viewer's messages, and the platform services.
#include "app/qt/viewer_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QUrl>
#include <QWheelEvent>

#include <cstring>

#include "app/focus_controls.h"
#include "app/menu.h"
#include "app/messages.h"
#include "app/recent_files.h"
#include "app/viewer_state.h"
#include "app/wnd_proc.h"
#include "image/png_write.h"
#include "lf/draw.h"

namespace {

// While the viewer's repeat speed is 0, auto-repeated presses are let through at most
// this often: the slowest rate of a desktop's repeat setting, about 2.5 a second.
constexpr qint64 SLOWEST_REPEAT_MS = 400;

unsigned virtualKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z)
    return unsigned(key); // 'A'..'Z' are their own codes
  if (key >= Qt::Key_0 && key <= Qt::Key_9)
    return unsigned(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
    return VIEWER_VK_F1 + unsigned(key - Qt::Key_F1);
  switch (key) {
  case Qt::Key_Shift: return VIEWER_VK_SHIFT;
  case Qt::Key_Escape: return VIEWER_VK_ESCAPE;
  case Qt::Key_Space: return VIEWER_VK_SPACE;
  case Qt::Key_Up: return VIEWER_VK_UP;
  case Qt::Key_Down: return VIEWER_VK_DOWN;
  case Qt::Key_Left: return VIEWER_VK_LEFT;
  case Qt::Key_Right: return VIEWER_VK_RIGHT;
  case Qt::Key_Backspace: return VIEWER_VK_BACK;
  case Qt::Key_Tab: return VIEWER_VK_TAB;
  case Qt::Key_Return:
  case Qt::Key_Enter: return VIEWER_VK_RETURN;
  case Qt::Key_Control: return VIEWER_VK_CONTROL;
  case Qt::Key_Alt: return VIEWER_VK_MENU;
  case Qt::Key_BracketLeft: return VIEWER_VK_OEM_4;
  case Qt::Key_BracketRight: return VIEWER_VK_OEM_6;
  default: return VIEWER_VK_OTHER; // a key the viewer treats like any other
  }
}

// Returns 0 for a button the viewer has no message for, such as a side button. The press and
// release handlers test for that 0 and dispatch nothing.
unsigned buttonMessage(Qt::MouseButton button, bool down) {
  switch (button) {
  case Qt::LeftButton: return down ? VIEWER_WM_LBUTTONDOWN : VIEWER_WM_LBUTTONUP;
  case Qt::MiddleButton: return down ? VIEWER_WM_MBUTTONDOWN : VIEWER_WM_MBUTTONUP;
  case Qt::RightButton: return down ? VIEWER_WM_RBUTTONDOWN : VIEWER_WM_RBUTTONUP;
  default: return 0;
  }
}

// fileName and qtName are a pair: paths cross between Qt and the viewer in the file system's own
// encoding. Texts for display are converted as UTF-8 instead, so the two conversions must not be
// mixed.
std::string fileName(const QString &name) { return QFile::encodeName(name).toStdString(); }
QString qtName(const char *name) { return QFile::decodeName(name); }

// The key flags of a mouse message.
uintptr_t keyFlags(Qt::KeyboardModifiers modifiers) {
  return (modifiers & Qt::ShiftModifier ? VIEWER_MK_SHIFT : 0) |
         (modifiers & Qt::ControlModifier ? VIEWER_MK_CONTROL : 0);
}

} // namespace

ViewerArea::ViewerArea(ViewerWindow *window)
    : QWidget(window), window_(window), image_(1024, 1024, QImage::Format_RGB32) {
  image_.fill(Qt::black);
  // Tells Qt not to erase the background before a paint, which obliges paintEvent to cover the
  // whole widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Key events go to the widget with the focus, so the area must be able to take it by click or
  // Tab.
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(1, 1);
}

// Copies the pixels during the call, so the caller's buffer need not outlive it. A bitmap larger
// than image_ is cropped, and an empty one leaves the previous frame on screen. The destination
// size is only stored here; paintEvent does the stretching.
void ViewerArea::setBitmap(const ViewerBitmapHeader &header, const uint8_t *pixels, int dst_width,
                           int dst_height) {
  const int w = std::min<int>(header.width, image_.width());
  const int h = std::min<int>(header.height, image_.height());
  if (w < 1 || h < 1)
    return;
  // Taken from the full header width, not the cropped w, so that each step still lands on the
  // start of a source row.
  const int stride = lfBitmapStride(header.width);
  for (int row = 0; row < h; row++) {
    const uint8_t *src = pixels + size_t(row) * stride;
    QRgb *dst = reinterpret_cast<QRgb *>(image_.scanLine(h - 1 - row));
    for (int col = 0; col < w; col++, src += 3)
      dst[col] = qRgb(src[2], src[1], src[0]);
  }
  src_width_ = w;
  src_height_ = h;
  dst_width_ = dst_width;
  dst_height_ = dst_height;
  update();
}

void ViewerArea::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // The frame may be smaller than the widget, and nothing else clears the part it leaves
  // uncovered.
  painter.fillRect(rect(), Qt::black);
  // Stays 0 until the first setBitmap, so an early paint shows plain black.
  if (src_width_ > 0)
    painter.drawImage(QRect(0, 0, dst_width_, dst_height_), image_,
                      QRect(0, 0, src_width_, src_height_));
}

// A resize that comes while a message is being handled is queued by dispatch like any other
// message.
void ViewerArea::resizeEvent(QResizeEvent *) { window_->dispatch(VIEWER_WM_SIZE); }

void ViewerArea::mousePressEvent(QMouseEvent *event) {
  if (unsigned m = buttonMessage(event->button(), true))
    window_->dispatch(m, keyFlags(event->modifiers()), event->globalPosition().toPoint());
}

void ViewerArea::mouseReleaseEvent(QMouseEvent *event) {
  if (unsigned m = buttonMessage(event->button(), false))
    window_->dispatch(m, keyFlags(event->modifiers()), event->globalPosition().toPoint());
}

void ViewerArea::wheelEvent(QWheelEvent *event) {
  // Some systems turn a wheel with Shift held into horizontal scrolling.
  const QPoint angle = event->angleDelta();
  // With Shift held, an angle of (0, 120) may arrive as (120, 0); both give a delta of 120. The
  // vertical part wins when both are set.
  const int delta = angle.y() != 0 ? angle.y() : angle.x();
  if (delta != 0)
    window_->dispatch(VIEWER_WM_MOUSEWHEEL,
                      viewerPackWheel(delta, unsigned(keyFlags(event->modifiers()))),
                      event->globalPosition().toPoint());
  // Accepted even when the delta is 0, so the event does not travel on to the parent widget.
  event->accept();
}

// The constructor leaves Qt's mouse tracking at its default, off, and in that state Qt sends moves
// only while a button is held.
void ViewerArea::mouseMoveEvent(QMouseEvent *event) {
  window_->dispatch(VIEWER_WM_MOUSEMOVE, 0, event->globalPosition().toPoint());
}

// At any speed other than 0 every repeat passes. At speed 0 a repeat passes only when 400 ms have
// gone by since the last press let through: with repeats every 30 ms after a first press, those at
// 30 to 390 ms are dropped and the one at 420 ms passes.
void ViewerArea::keyPressEvent(QKeyEvent *event) {
  if (event->isAutoRepeat() && window_->currentKeyboardSpeed() == 0) {
    if (last_repeat_.isValid() && last_repeat_.elapsed() < SLOWEST_REPEAT_MS)
      return;
    last_repeat_.start();
  }
  // A fresh press is never held back, and it restarts the clock so that its first repeat waits the
  // full interval too.
  if (!event->isAutoRepeat())
    last_repeat_.start();
  window_->dispatch(VIEWER_WM_KEYDOWN, virtualKey(event->key()));
}

void ViewerArea::keyReleaseEvent(QKeyEvent *event) {
  // Auto-repeat comes as release-press pairs; only the final release is a key-up.
  if (event->isAutoRepeat())
    return;
  window_->dispatch(VIEWER_WM_KEYUP, virtualKey(event->key()));
}

ViewerWindow::ViewerWindow() : area_(new ViewerArea(this)) {
  setWindowTitle("Orvalis");
  setCentralWidget(area_);
  status_ = new QLabel(this);
  statusBar()->addWidget(status_, 1);
  statusBar()->setSizeGripEnabled(false);
  buildMenu();
  setAcceptDrops(true);
  // Single shot with interval 0: each start gives one paint message once the events already
  // waiting are done. dispatch starts the timer again after every message other than a paint,
  // until the viewer quits.
  idle_.setSingleShot(true);
  idle_.setInterval(0);
  QObject::connect(&idle_, &QTimer::timeout, [this] { dispatch(VIEWER_WM_PAINT); });
}

ViewerWindow::~ViewerWindow() {
  // Cleared only when this window is the registered platform, so that another one registered since
  // keeps its place.
  if (viewerPlatform() == this)
    viewerSetPlatform(nullptr);
}

// Shared by the fixed menu items and the recent entries. A triggered action becomes a
// VIEWER_WM_COMMAND carrying its id, so it passes through the same queueing in dispatch as mouse
// and key input.
void ViewerWindow::connectCommand(QAction *action, int id) {
  // Check marks belong to the viewer: undo Qt's own toggle before the command runs.
  QObject::connect(action, &QAction::triggered, this, [this, action, id](bool) {
    if (action->isCheckable())
      action->setChecked(!action->isChecked());
    // A shortcut may come while a menu is open: the command's dialog replaces it.
    while (QWidget *popup = QApplication::activePopupWidget())
      popup->close();
    dispatch(VIEWER_WM_COMMAND, uintptr_t(id));
  });
}

void ViewerWindow::buildMenu() {
  std::map<std::string, QMenu *> popups;
  for (int i = 0; i < viewer_menu_items; i++) {
    const ViewerMenuItem &item = viewer_menu[i];
    QAction *action = nullptr;
    if (!item.popup) {
      action = menuBar()->addAction(QString::fromUtf8(item.label));
    } else {
      QMenu *&popup = popups[item.popup];
      if (!popup) {
        popup = menuBar()->addMenu(QString::fromUtf8(item.popup));
        // Marks the viewer derives from its state are read as the menu opens.
        QObject::connect(popup, &QMenu::aboutToShow, [this, popup] {
          for (QAction *a : popup->actions()) {
            bool checked;
            if (a->data().isValid() && viewerMenuChecked(a->data().toInt(), &checked))
              a->setChecked(checked);
          }
          updateEnabled();
        });
        // Once it has closed (Escape, a click outside, a command), the keyboard goes back
        // to the view: the menu bar would keep it and take Down for its menu.
        QObject::connect(popup, &QMenu::aboutToHide, this,
                         [this] { QTimer::singleShot(0, this, [this] { keyboardToView(); }); });
      }
      if (!item.label) {
        popup->addSeparator();
        continue;
      }
      if (item.submenu) {
        recent_ = popup->addMenu(QString::fromUtf8(item.label));
        recent_->setEnabled(false); // until the viewer hands it entries
        recent_->menuAction()->setData(item.id);
        actions_[item.id] = recent_->menuAction();
        // Entries are looked for afresh each time the popup holding them opens.
        QObject::connect(popup, &QMenu::aboutToShow, this, [] { viewerShowRecentFiles(); });
        continue;
      }
      action = popup->addAction(QString::fromUtf8(item.label));
    }
    const int id = item.id;
    action->setData(id);
    action->setCheckable(item.checkable);
    if (item.shortcut) {
      action->setShortcut(QKeySequence(QString::fromUtf8(item.shortcut)));
      // Application-wide, so that the key works while a menu of the window is open.
      action->setShortcutContext(Qt::ApplicationShortcut);
      // A held letter ("D") toggles once.
      if (!std::strchr(item.shortcut, '+'))
        action->setAutoRepeat(false);
    }
    actions_[id] = action;
    connectCommand(action, id);
  }
}

void ViewerWindow::keyboardToView() {
  if (QApplication::activePopupWidget() || closing_)
    return; // another menu of the bar is open now
  menuBar()->setActiveAction(nullptr);
  area_->setFocus(Qt::PopupFocusReason);
}

// viewerFocusEnabled returns false for an id it does not decide, and such an item keeps its
// present state. Runs both when a popup opens and after each message, because a disabled action's
// shortcut does not fire even with the menus closed.
void ViewerWindow::updateEnabled() {
  for (auto [id, a] : actions_) {
    bool enabled;
    if (viewerFocusEnabled(id, &enabled))
      a->setEnabled(enabled);
  }
}

QAction *ViewerWindow::action(int id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

// Runs one message at a time. A message arriving during another is stored with its own position
// and handled after it, so viewerWndProc is not re-entered through here.
void ViewerWindow::dispatch(unsigned message, uintptr_t wparam, QPoint global_pos) {
  // A modal dialog of a command runs an event loop inside viewerWndProc: what arrives
  // meanwhile waits for the command to end (a paint is due after it anyway).
  if (dispatching_) {
    if (message != VIEWER_WM_PAINT)
      pending_.push_back({message, wparam, global_pos});
    return;
  }
  // Set only past the check above, so a message that is merely queued cannot change the position
  // seen by the one in progress.
  message_pos_ = global_pos;
  dispatching_ = true;
  viewerWndProc(this, message, wparam, 0);
  dispatching_ = false;
  // A field with or without depth may be on screen now: the depth items' shortcuts follow.
  if (message != VIEWER_WM_PAINT)
    updateEnabled();
  // A paint does not schedule another paint, otherwise the window would redraw without end while
  // idle.
  if (message != VIEWER_WM_PAINT && !closing_ && !idle_.isActive())
    idle_.start();
  std::vector<Pending> waiting;
  // Swapped out before the loop because each dispatch below may itself fill and drain pending_,
  // which would invalidate an iteration over it.
  waiting.swap(pending_);
  for (const Pending &p : waiting)
    dispatch(p.message, p.wparam, p.global_pos);
}

// For messages without a position of their own, such as keys and commands: the pointer's position
// at the moment of the call is used.
void ViewerWindow::dispatch(unsigned message, uintptr_t wparam) {
  dispatch(message, wparam, QCursor::pos());
}

void ViewerWindow::postQuit(int code) {
  // exit() only asks the event loop to end, so control still returns to dispatch; closing_ keeps
  // it from starting idle_ again.
  closing_ = true;
  idle_.stop();
  QCoreApplication::exit(code);
}

// In screen coordinates, like messagePos. The origin is the drawing area's corner, not the window
// frame's, and the bottom lies VIEWER_MENU_HEIGHT below the area: an area 512 high at y = 200
// gives 712 + VIEWER_MENU_HEIGHT.
ViewerRect ViewerWindow::windowRect() {
  const QPoint origin = area_->mapToGlobal(QPoint(0, 0));
  return {origin.x(), origin.y(), origin.x() + area_->width(),
          origin.y() + area_->height() + VIEWER_MENU_HEIGHT};
}

bool ViewerWindow::isMinimized() { return QWidget::isMinimized(); }

// The position stored with the message, not the pointer's present one, which may have moved on
// while the message waited.
uint32_t ViewerWindow::messagePos() {
  return viewerPackPosition(message_pos_.x(), message_pos_.y());
}

// While the grab lasts, moves and the final release reach the area even when the pointer is
// outside it.
void ViewerWindow::setCapture() { area_->grabMouse(); }
void ViewerWindow::releaseCapture() { area_->releaseMouse(); }

bool ViewerWindow::keyboardSpeed(unsigned *speed) {
  *speed = keyboard_speed_;
  return true;
}

void ViewerWindow::setKeyboardSpeed(unsigned speed) { keyboard_speed_ = speed; }

void ViewerWindow::checkMenuItem(int id, bool checked) {
  if (QAction *a = action(id)) {
    // Qt ignores setChecked on an action that is not checkable, so this must come first.
    a->setCheckable(true);
    a->setChecked(checked);
  }
}

// An id without a menu item reads as unchecked.
unsigned ViewerWindow::menuState(int id) {
  QAction *a = action(id);
  return a && a->isChecked() ? VIEWER_MF_CHECKED : VIEWER_MF_UNCHECKED;
}

void ViewerWindow::stretchBitmap(const ViewerBitmapHeader &header, const uint8_t *pixels,
                                 int dst_width, int dst_height) {
  area_->setBitmap(header, pixels, dst_width, dst_height);
}

void ViewerWindow::showError(const char *text) {
  QMessageBox::warning(this, "Orvalis", QString::fromUtf8(text));
}

void ViewerWindow::setStatus(const char *text) { status_->setText(QString::fromUtf8(text)); }

void ViewerWindow::showText(const char *title, const char *text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(title), QString::fromUtf8(text),
                  QMessageBox::Close, this);
  box.exec();
}

void ViewerWindow::setClipboardText(const char *text) {
  QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
}

void ViewerWindow::setFullScreen(bool on) {
  if (on)
    showFullScreen();
  else
    showNormal();
}

bool ViewerWindow::chooseFileToOpen(const char *folder, std::string *path) {
  const QString name = QFileDialog::getOpenFileName(
      this, QString::fromUtf8("Abrir campo de luz"), qtName(folder),
      QString::fromUtf8("Campos de luz (*.lif *.lif.gz *.lif.zst);;Todos os ficheiros (*)"));
  if (name.isEmpty())
    return false;
  *path = fileName(name);
  return true;
}

bool ViewerWindow::chooseFileToSave(const char *suggested, std::string *path) {
  QFileDialog dialog(this, QString::fromUtf8("Guardar vista"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(
      {QString::fromUtf8("Imagens PNG (*.png)"), QString::fromUtf8("Todos os ficheiros (*)")});
  // Added by the dialog when the typed name has no extension: "vista" becomes "vista.png".
  dialog.setDefaultSuffix("png");
  const QFileInfo offered(qtName(suggested));
  dialog.setDirectory(offered.absolutePath());
  dialog.selectFile(offered.fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return false;
  *path = fileName(dialog.selectedFiles().first());
  return true;
}

std::vector<std::string> ViewerWindow::droppedFiles() { return dropped_; }

bool ViewerWindow::writeImage(const char *path, const uint8_t *rgb, int width, int height,
                              std::string *error) {
  return pngWriteRGB(path, rgb, width, height, error);
}

// Can be empty when Qt finds no such location; the list of recent files then counts as having
// nowhere to be kept.
std::string ViewerWindow::configFolder() {
  return fileName(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

// Rebuilds the submenu from nothing. The entries are not entered in actions_, so action(),
// checkMenuItem and updateEnabled do not reach them.
void ViewerWindow::setRecentFiles(const std::vector<ViewerRecentFile> &files) {
  if (!recent_)
    return;
  // The entry being triggered may be among these: it goes once its signal is over.
  for (QAction *old : recent_->actions()) {
    recent_->removeAction(old);
    old->deleteLater();
  }
  for (size_t i = 0; i < files.size(); i++) {
    QAction *entry = recent_->addAction(QString::fromUtf8(files[i].label.c_str()));
    // The id carries the position in the list: the third file gets CMD_RECENT_FIRST + 2. The order
    // must therefore match the one viewerShownRecent looks up.
    const int id = CMD_RECENT_FIRST + int(i);
    entry->setData(id);
    entry->setEnabled(files[i].exists);
    entry->setToolTip(qtName(files[i].path.c_str()));
    connectCommand(entry, id);
  }
  recent_->setEnabled(!files.empty());
}

intptr_t ViewerWindow::defaultProc(unsigned, uintptr_t, intptr_t) { return 0; }

void ViewerWindow::closeEvent(QCloseEvent *event) {
  dispatch(VIEWER_WM_DESTROY);
  event->accept();
}

void ViewerWindow::dragEnterEvent(QDragEnterEvent *event) {
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
}

void ViewerWindow::dropEvent(QDropEvent *event) {
  std::vector<std::string> files;
  // A URL that is not a local file is passed on as its text instead of being dropped, which leaves
  // the viewer to refuse it.
  for (const QUrl &url : event->mimeData()->urls())
    files.push_back(url.isLocalFile() ? fileName(url.toLocalFile()) : url.toString().toStdString());
  if (files.empty())
    return;
  event->acceptProposedAction();
  // Opened after the drop has ended, so that a message box does not hold up the program
  // the files came from.
  QTimer::singleShot(0, this, [this, files] {
    dropped_ = files;
    dispatch(VIEWER_WM_DROPFILES);
    dropped_.clear();
  });
}
