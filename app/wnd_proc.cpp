// The window procedure: every message of the viewer's window, and the redraw after it.
#include "app/wnd_proc.h"

#include <algorithm>

#include "app/focus_controls.h"
#include "app/menu.h"
#include "app/navigation.h"
#include "app/open_file.h"
#include "app/platform.h"
#include "app/recent_files.h"
#include "app/refine.h"
#include "app/status_line.h"
#include "app/view_grid.h"
#include "app/viewer_state.h"
#include "lf/attrs.h"

namespace {

// Routes window messages to the viewer's handlers; those that reach the common tail also update
// the mouse drag, step the camera and redraw. Handlers and tail communicate through the global
// viewer, and the platform pointer may be null, so it is tested before each use. The previous
// message is remembered because it decides whether a paint draws. redrawView can also be called
// from outside, so it does its own checks for a minimised window, the observer and the view grid.
ViewerRedrawObserver redraw_observer = nullptr;

bool isButtonDown(unsigned m) {
  return m == VIEWER_WM_LBUTTONDOWN || m == VIEWER_WM_MBUTTONDOWN || m == VIEWER_WM_RBUTTONDOWN;
}
bool isButtonUp(unsigned m) {
  return m == VIEWER_WM_LBUTTONUP || m == VIEWER_WM_MBUTTONUP || m == VIEWER_WM_RBUTTONUP;
}

void checkIfPlatform(int id) {
  if (ViewerPlatform *platform = viewerPlatform())
    platform->checkMenuItem(id, true);
}

// The check marks and the filter follow the command-line settings.
void firstMessage() {
  // Bit 1 stands for uv and bit 2 for st, so mode 3 marks both; point has no bit and is marked
  // only for mode 0.
  if (viewer.lerp_mode == 0)
    checkIfPlatform(CMD_FILTER_POINT);
  if (viewer.lerp_mode & 1)
    checkIfPlatform(CMD_FILTER_UV);
  if (viewer.lerp_mode & 2)
    checkIfPlatform(CMD_FILTER_ST);
  viewer.filter_attributes[1] = viewerFilterForLerp(viewer.lerp_mode);
  // The three command ids must stay consecutive: zoom 2 marks CMD_PIXEL_ZOOM_1 + 1. Any other zoom
  // marks nothing.
  if (viewer.pixel_zoom >= 1 && viewer.pixel_zoom <= 3)
    checkIfPlatform(CMD_PIXEL_ZOOM_1 + viewer.pixel_zoom - 1);
  if (viewer.refine_mode == 0)
    checkIfPlatform(CMD_REFINE_NEVER);
  if (viewer.refine_mode & 1)
    checkIfPlatform(CMD_REFINE_UVST);
  if (viewer.refine_mode & 2)
    checkIfPlatform(CMD_REFINE_ZOOM);
  if (viewer.refine_mode & 4)
    checkIfPlatform(CMD_REFINE_UV);
  unsigned speed = 0;
  if (ViewerPlatform *platform = viewerPlatform(); platform && platform->keyboardSpeed(&speed))
    viewer.saved_keyboard_speed = speed;
}

// A rectangle of no area (a minimised window) keeps the last good size.
void resize() {
  ViewerPlatform *platform = viewerPlatform();
  if (!platform)
    return;
  const ViewerRect r = platform->windowRect();
  const int width = std::min(r.right - r.left, VIEWER_MAX_SIZE);
  const int height = std::min(r.bottom - r.top - VIEWER_MENU_HEIGHT, VIEWER_MAX_SIZE);
  // mouseStep divides by the stored sizes, so a zero must never get into them.
  if (width < 1 || height < 1)
    return;
  viewer.win_width = width;
  viewer.win_height = height;
}

void mouseStep(unsigned message) {
  ViewerPlatform *platform = viewerPlatform();
  const uint32_t pos = platform ? platform->messagePos() : 0;
  const double nx = double(viewerPositionX(pos)) / viewer.win_width;
  const double ny = double(viewerPositionY(pos)) / viewer.win_height;
  // Drags are in units of half a window: in a window 500 wide, a move from x = 100 to 150 gives 2
  // * (0.3 - 0.2) = 0.2. Only differences count, so the window's origin need not be subtracted.
  // The sign of y flips because screen y grows downwards.
  viewer.drag_dx = 2.0 * (nx - viewer.mouse_prev[0]);
  viewer.drag_dy = -2.0 * (ny - viewer.mouse_prev[1]);
  viewer.mouse_prev[0] = nx;
  viewer.mouse_prev[1] = ny;
  // Other messages still move mouse_prev, so the next drag is measured from here, but must not
  // move the camera themselves.
  if (message != VIEWER_WM_MOUSEMOVE)
    viewer.drag_dx = viewer.drag_dy = 0.0;
}

// A left click while "Grelha de vistas" shows: the eye to the tile's camera, then the
// field from there (other buttons and clicks beside the tiles do nothing).
void viewerGridClick(unsigned message) {
  ViewerPlatform *platform = viewerPlatform();
  if (message != VIEWER_WM_LBUTTONDOWN || !platform)
    return;
  const uint32_t pos = platform->messagePos();
  const ViewerRect r = platform->windowRect();
  if (!viewerViewGridClick(viewerPositionX(pos) - r.left, viewerPositionY(pos) - r.top))
    return;
  // commonTail returns early on a button press, so the new view has to be drawn here.
  redrawView(viewerRefineFilter());
  viewerShowStatus();
}

intptr_t commonTail(unsigned message) {
  mouseStep(message);
  // A press only records the drag's starting point, through mouseStep; the camera and the picture
  // wait for later messages.
  if (isButtonDown(message))
    return 0;
  viewerCameraStep();
  if (viewer.main_window) {
    redrawView(viewerRefineFilter());
    viewerShowStatus();
  }
  return 0;
}

} // namespace

void redrawView(int filter) {
  ViewerPlatform *platform = viewerPlatform();
  if (platform && platform->isMinimized())
    return;
  viewer.redraws++;
  // Minimised windows have returned by now, so the observer sees exactly the redraws that are
  // counted, view grid included.
  if (redraw_observer)
    redraw_observer(filter);
  // When the grid reports that it did not draw, the ordinary field is drawn instead.
  if (viewer.view_grid && viewerDrawViewGrid())
    return;
  const double kept = viewer.filter_attributes[1];
  // The batch's filter borrows the slot that holds the user's chosen filter, which is put back
  // after the draw.
  viewer.filter_attributes[1] = filter;
  lfBegin(LF_ALL_SLABS, nullptr);
  if (viewerFocusDrawn())
    lfDraw(LF_METHOD_DRAW_FOCUS, viewerFocusAttributes(), nullptr);
  else
    lfDraw(LF_METHOD_DRAW, viewer.filter_attributes, nullptr);
  viewer.filter_attributes[1] = kept;
  lfEnd();
}

void viewerSetRedrawObserver(ViewerRedrawObserver observer) { redraw_observer = observer; }

intptr_t viewerWndProc(void *window, unsigned message, uintptr_t wparam, intptr_t lparam) {
  if (viewer.first_message) {
    viewer.first_message = false;
    firstMessage();
  }

  // The window is never validated, so a paint arrives whenever the queue runs empty:
  // only the first after another message redraws.
  if (message == VIEWER_WM_PAINT &&
      (viewer.prev_message == VIEWER_WM_PAINT || isButtonDown(viewer.prev_message))) {
    // After key down, paint, paint, the first paint draws and the second stops here. A paint right
    // after a button press stops too, and since it is recorded as the previous message, so do the
    // paints following it.
    viewer.prev_message = message;
    return 0;
  }
  viewer.prev_message = message;

  switch (message) {
  case VIEWER_WM_CREATE:
    viewer.main_window = window;
    viewerShowRecentFiles();
    break;
  case VIEWER_WM_DESTROY:
    if (ViewerPlatform *platform = viewerPlatform())
      platform->postQuit(0);
    break;
  case VIEWER_WM_SIZE: resize(); break;
  case VIEWER_WM_PAINT: break;
  // Returns without the tail, so a key press causes no camera step or redraw from this function;
  // the next paint can draw.
  case VIEWER_WM_KEYDOWN: viewerKeyDown(unsigned(wparam)); return 0;
  case VIEWER_WM_KEYUP: viewerKeyUp(unsigned(wparam)); break;
  case VIEWER_WM_COMMAND:
    viewerMenuCommand(int(wparam));
    // The command may have changed lerp_mode, so the filter value is derived from it again.
    viewer.filter_attributes[1] = viewerFilterForLerp(viewer.lerp_mode);
    break;
  case VIEWER_WM_DROPFILES: viewerDropFiles(); break;
  case VIEWER_WM_MOUSEMOVE:
    // Plain hovering skips the tail and leaves mouse_prev old; that does no harm, as the next
    // press resets it before a drag begins.
    if (viewerNoButtonHeld())
      return 0;
    break;
  case VIEWER_WM_MOUSEWHEEL: viewerFocusWheel(wparam); break;
  default:
    if (isButtonDown(message)) {
      // While the grid shows, presses pick a tile and never reach the focus or camera handlers.
      if (viewer.view_grid) {
        viewerGridClick(message);
        break;
      }
      viewerFocusClick(message, wparam);
      viewerButtonDown(message);
      break;
    }
    if (isButtonUp(message)) {
      viewerButtonUp(message);
      break;
    }
    if (ViewerPlatform *platform = viewerPlatform())
      return platform->defaultProc(message, wparam, lparam);
    return 0;
  }
  return commonTail(message);
}
