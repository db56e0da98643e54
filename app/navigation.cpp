// Mouse and keyboard navigation: orbit, dolly and pan from drags, and the keys.
#include "app/navigation.h"

#include <algorithm>
#include <cmath>

#include "app/camera_view.h"
#include "app/focus_controls.h"
#include "app/messages.h"
#include "app/platform.h"
#include "app/viewer_state.h"
#include "lf/camera.h"

// Turns button, drag and key input into changes of the shared camera. Button messages keep the
// three held flags and the mouse capture; viewerCameraStep reads those flags with the drag steps,
// runs orbit, dolly or pan on copies of observer and centre, and stores the result only if the
// camera is usable. The keys change the field of view, the aperture or the Shift flag, or restore
// the starting view, and many of them stop the platform's keyboard speed until a key is released.
void viewerOrbit(double o[3], const double c[3], double drag_dx, double drag_dy, bool shift) {
  const double zx = o[0] - c[0], zz = o[2] - c[2];
  const double r = std::sqrt(zx * zx + zz * zz);
  // 90 degrees per unit of drag: a drag across the whole area is a step of 2, half a turn.
  const double theta = (lfCameraHeading(o, c) - 90.0 * drag_dx) * LF_RAD_PER_DEG;
  o[0] = c[0] + r * std::sin(theta);
  const double zz2 = r * std::cos(theta);
  const double d1 =
      std::sqrt((o[1] - c[1]) * (o[1] - c[1]) + (o[0] - c[0]) * (o[0] - c[0]) + zz2 * zz2);
  if (!shift)
    o[1] = o[1] - d1 * drag_dy;
  const double d2 =
      std::sqrt((o[1] - c[1]) * (o[1] - c[1]) + (o[0] - c[0]) * (o[0] - c[0]) + zz2 * zz2);
  // Pulls the observer back to its old distance after the height change. At distance 2 and level
  // with the centre, drag_dy 0.5 lowers it by 1, d2 is about 2.236 and k about 0.894, and the
  // distance is 2 again.
  const double k = d1 / d2;
  o[0] = c[0] + k * (o[0] - c[0]);
  if (!shift)
    o[1] = c[1] + k * (o[1] - c[1]);
  o[2] = c[2] + k * zz2;
}

void viewerDolly(double o[3], const double c[3], double drag_dy) {
  drag_dy = std::clamp(drag_dy, -VIEWER_DOLLY_LIMIT, VIEWER_DOLLY_LIMIT);
  for (int i = 0; i < 3; i++) {
    // Equal drags in opposite directions cancel: -0.5 multiplies the offset by 0.5, and 0.5
    // divides it by 0.5. The clamp above keeps the divisor from reaching zero.
    if (drag_dy < 0)
      o[i] = o[i] + (o[i] - c[i]) * drag_dy;
    else
      o[i] = c[i] + (o[i] - c[i]) / (1.0 - drag_dy);
  }
}

void viewerPan(double o[3], double c[3], double drag_dx, double drag_dy, bool shift) {
  const double dx = c[0] - o[0], dy = c[1] - o[1], dz = c[2] - o[2];
  // p and -q form a horizontal move at right angles to the line of sight, half its horizontal
  // length per unit of drag.
  const double p = drag_dx * dz / 2, q = drag_dx * dx / 2, u = dy * drag_dy / 2;
  double move[3];
  if (std::fabs(dz) > std::fabs(dx)) {
    const double s = std::fabs(dz) * drag_dy / 2;
    move[0] = p;
    move[1] = -s;
    move[2] = -q - u;
  } else {
    const double s = std::fabs(dx) * drag_dy / 2;
    move[0] = p - u;
    move[1] = -s;
    move[2] = -q;
  }
  for (int i = 0; i < 3; i++) {
    c[i] += move[i];
    if (!shift)
      o[i] += move[i];
  }
}

namespace {

bool cameraUsable(const double o[3], const double c[3]) {
  for (int i = 0; i < 3; i++)
    if (!std::isfinite(o[i]) || !std::isfinite(c[i]))
      return false;
  return lfCameraValid(o, c);
}

void setKeyboardSpeed(unsigned speed) {
  if (ViewerPlatform *platform = viewerPlatform())
    platform->setKeyboardSpeed(speed);
}

} // namespace

void viewerCameraStep() {
  double o[3] = {viewer.observer[0], viewer.observer[1], viewer.observer[2]};
  double c[3] = {viewer.center[0], viewer.center[1], viewer.center[2]};
  const bool other = viewer.middle_down || viewer.right_down;
  if (viewer.left_down && !other)
    viewerOrbit(o, c, viewer.drag_dx, viewer.drag_dy, viewer.shift_down);
  else if (viewer.left_down)
    viewerDolly(o, c, viewer.drag_dy);
  else if (other)
    viewerPan(o, c, viewer.drag_dx, viewer.drag_dy, viewer.shift_down);
  else
    return;
  if (!cameraUsable(o, c))
    return;
  for (int i = 0; i < 3; i++) {
    viewer.observer[i] = o[i];
    viewer.center[i] = c[i];
  }
}

namespace {

bool *buttonFlag(unsigned message) {
  switch (message) {
  case VIEWER_WM_LBUTTONDOWN:
  case VIEWER_WM_LBUTTONUP: return &viewer.left_down;
  case VIEWER_WM_MBUTTONDOWN:
  case VIEWER_WM_MBUTTONUP: return &viewer.middle_down;
  case VIEWER_WM_RBUTTONDOWN:
  case VIEWER_WM_RBUTTONUP: return &viewer.right_down;
  default: return nullptr;
  }
}

// True when a button other than the one of `message` is held.
bool otherButtonHeld(const bool *own) {
  // The button's own flag is taken out, so a repeated press message does not count it as another
  // button.
  int held = viewer.left_down + viewer.middle_down + viewer.right_down - *own;
  return held > 0;
}

} // namespace

void viewerButtonDown(unsigned message) {
  bool *own = buttonFlag(message);
  if (!own)
    return;
  if (!otherButtonHeld(own))
    if (ViewerPlatform *platform = viewerPlatform())
      platform->setCapture();
  *own = true;
}

void viewerButtonUp(unsigned message) {
  bool *own = buttonFlag(message);
  if (!own)
    return;
  // Capture ends only with the last button, so a drag goes on when one of two is let go.
  if (!otherButtonHeld(own))
    if (ViewerPlatform *platform = viewerPlatform())
      platform->releaseCapture();
  *own = false;
}

void viewerKeyDown(unsigned key) {
  switch (key) {
  case VIEWER_VK_SHIFT:
    // Stays zero until viewerKeyUp puts saved_keyboard_speed back; the Up and Down cases leave the
    // speed alone.
    setKeyboardSpeed(0);
    viewer.shift_down = true;
    break;
  case VIEWER_VK_ESCAPE:
    if (ViewerPlatform *platform = viewerPlatform())
      platform->postQuit(0);
    break;
  case VIEWER_VK_SPACE:
    setKeyboardSpeed(0);
    viewerResetCamera();
    viewerResetFocus();
    break;
  case VIEWER_VK_OEM_4: // '[': a narrower aperture
  case VIEWER_VK_OEM_6: // ']': a wider one
    setKeyboardSpeed(0);
    viewerStepAperture(key == VIEWER_VK_OEM_6 ? 1 : -1);
    break;
  case VIEWER_VK_UP: {
    const double wider = viewer.field_of_view * 1.1;
    // Past 180 the step is dropped, not clamped: 170 would become 187 and so stays 170.
    if (wider <= 180.0)
      viewer.field_of_view = wider;
    break;
  }
  case VIEWER_VK_DOWN: {
    // No lower bound but the one of a finite projection.
    const double narrower = viewer.field_of_view * 0.9090909090909091;
    if (viewerFieldOfViewUsable(narrower))
      viewer.field_of_view = narrower;
    break;
  }
  default: setKeyboardSpeed(0); break;
  }
}

void viewerKeyUp(unsigned key) {
  setKeyboardSpeed(viewer.saved_keyboard_speed);
  if (key == VIEWER_VK_SHIFT)
    viewer.shift_down = false;
}
