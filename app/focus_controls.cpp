// Focus and aperture in the viewer: wheel, keys, autofocus, the "Foco" menu and redraws;
// depth correction and the depth map.
#include "app/focus_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/messages.h"
#include "app/platform.h"
#include "app/refine.h"
#include "app/screen_view.h"
#include "app/viewer_state.h"
#include "lf/depth.h"
#include "lf/field.h"
#include "lf/focus.h"
#include "lf/focus_range.h"
#include "lf/view.h"

namespace {

double centreDistance() {
  const double d[3] = {viewer.observer[0] - viewer.center[0], viewer.observer[1] - viewer.center[1],
                       viewer.observer[2] - viewer.center[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// The index in viewer_apertures of the radius nearest `radius`.
int apertureIndex(double radius) {
  // The strict comparison keeps the smaller radius on a tie: 5 is as far from 4 as from 6 and
  // gives the index of 4.
  int best = 0;
  for (int i = 1; i < VIEWER_APERTURES; i++)
    if (std::fabs(viewer_apertures[i] - radius) < std::fabs(viewer_apertures[best] - radius))
      best = i;
  return best;
}

void stepFocus(double notches) {
  const double distance = centreDistance();
  // Written as !(distance > 0) so that NaN is turned down along with zero; the divisions below
  // need a finite, positive distance.
  if (!(distance > 0) || !std::isfinite(distance))
    return;
  // Steps in 1 / distance: VIEWER_FOCUS_STEPS across the depths of the slab on the axis,
  // from its ST plane; without one, VIEWER_FOCUS_STEP of the centre's from the centre.
  const LFView view = viewerScreenView();
  double nearest = 0, farthest = 0, st_plane = 0;
  double inverse = 1 / distance, step = VIEWER_FOCUS_STEP / distance;
  // The slab's depths set the step: from 2 to 4 it is (1/2 - 1/4) / 24, about 0.0104 per notch.
  if (lfFocusRange(&view, &nearest, &farthest, &st_plane)) {
    inverse = 1 / st_plane;
    step = (1 / nearest - 1 / farthest) / VIEWER_FOCUS_STEPS;
  }
  // A focus already set is the starting point; the ST plane or the centre serves only while it is
  // 0.
  if (viewer.focus_distance > 0)
    inverse = 1 / viewer.focus_distance;
  // Positive notches lower the inverse, so the focus moves away. The lower bound is above zero,
  // which keeps 1 / next positive even when a large turn would carry the inverse past zero. At
  // centre distance 10 these bounds are 0.5 and 500.
  const double next = std::clamp(inverse - step * notches, 1 / (VIEWER_FOCUS_FARTHEST * distance),
                                 1 / (VIEWER_FOCUS_NEAREST * distance));
  viewer.focus_distance = std::clamp(1 / next, LF_MIN_FOCUS, LF_MAX_FOCUS);
}

// The first focus set while the aperture is a pinhole: the picture does not change, and
// the status line says why.
void focusChanged() {
  if (viewer.aperture > 0 || viewer.focus_hint_given || viewer.focus_distance == 0)
    return;
  // Makes the hint appear once; viewerResetFocus does not clear this flag.
  viewer.focus_hint_given = true;
  viewer.status_note = "O foco s\xC3\xB3 se v\xC3\xAA com uma abertura (] ou Shift+roda)";
}

// A depth item's toggle; refused, with the reason on the status line, without depth.
void toggleDepth(bool *on) {
  // Both flags are cleared, whichever item was chosen, so neither stays on over a field without
  // depth.
  if (!viewerFieldHasDepth()) {
    viewer.depth_correct = viewer.depth_view = false;
    viewer.status_note =
        "Este campo de luz n\xC3\xA3o tem profundidade (o lumarel-depth calcula-a)";
    return;
  }
  *on = !*on;
}

} // namespace

void viewerFocusWheel(uintptr_t wparam) {
  const double notches = double(viewerWheelDelta(wparam)) / VIEWER_WHEEL_DELTA;
  if (!(wparam & VIEWER_MK_SHIFT)) {
    stepFocus(notches);
    focusChanged();
    return;
  }
  // Fine-grained wheels send parts of a notch: one aperture step per whole notch.
  viewer.aperture_wheel += notches;
  // The cast truncates toward zero and the remainder carries over in both directions: 0.75 + 0.5 =
  // 1.25 makes one step and leaves 0.25; -1.25 makes one narrower step and leaves -0.25.
  const int steps = int(viewer.aperture_wheel);
  viewer.aperture_wheel -= steps;
  viewerStepAperture(steps);
}

void viewerStepAperture(int steps) {
  // Steps count places in the list, not radii: from 4, one step gives 6 and three stop at 8.
  const int i = std::clamp(apertureIndex(viewer.aperture) + steps, 0, VIEWER_APERTURES - 1);
  viewer.aperture = viewer_apertures[i];
}

void viewerResetFocus() {
  viewer.focus_distance = 0.0;
  viewer.aperture = 0.0;
  // Drops a partly turned notch, which would otherwise count towards the next aperture step.
  viewer.aperture_wheel = 0.0;
}

bool viewerFocusAt(int x, int y) {
  const LFView view = viewerScreenView();
  if (x < 0 || y < 0 || x >= view.width || y >= view.height ||
      !lfCameraValid(view.eye, view.center)) {
    viewer.status_note = "Nada a focar: o ponto est\xC3\xA1 fora da vista";
    return false;
  }
  double distance = 0;
  if (const int status = lfAutofocus(&view, x, y, &distance); status != 0) {
    viewer.status_note =
        status == LF_AUTOFOCUS_FLAT
            ? "Nada a focar aqui: a imagem n\xC3\xA3o tem pormenor neste ponto"
            : "Nada a focar aqui: nenhum plano do campo de luz \xC3\xA9 visto neste ponto";
    return false;
  }
  viewer.focus_distance = distance;
  // The note is cleared first because focusChanged may write its hint there; the other order would
  // erase it.
  viewer.status_note.clear();
  focusChanged();
  return true;
}

void viewerFocusClick(unsigned message, uintptr_t wparam) {
  ViewerPlatform *platform = viewerPlatform();
  if (message != VIEWER_WM_LBUTTONDOWN || !(wparam & VIEWER_MK_CONTROL) || !platform)
    return;
  // The message position is on the screen; the rendering area starts at the window
  // rectangle's top left.
  const uint32_t pos = platform->messagePos();
  const ViewerRect r = platform->windowRect();
  viewerFocusAt(viewerPositionX(pos) - r.left, viewerPositionY(pos) - r.top);
}

// True means the id was recognised, not that anything changed: CMD_FOCUS_POINT returns true even
// when autofocus finds nothing. Aperture ids come from int(radius), so two radii with the same
// whole part would share a command.
bool viewerFocusCommand(int id) {
  for (double radius : viewer_apertures)
    if (id == viewerApertureCommand(radius)) {
      viewer.aperture = radius;
      return true;
    }
  switch (id) {
  case CMD_FOCUS_ST_PLANE: viewer.focus_distance = 0.0; return true;
  case CMD_FOCUS_POINT: viewerFocusAt(viewer.win_width / 2, viewer.win_height / 2); return true;
  case CMD_DEPTH_CORRECT: toggleDepth(&viewer.depth_correct); return true;
  case CMD_DEPTH_VIEW: toggleDepth(&viewer.depth_view); return true;
  default: return false;
  }
}

// The exact comparison of radii works because the functions here set the aperture from the same
// list. CMD_FOCUS_POINT is an action without a state, so it gets false.
bool viewerFocusChecked(int id, bool *checked) {
  for (double radius : viewer_apertures)
    if (id == viewerApertureCommand(radius)) {
      *checked = viewer.aperture == radius;
      return true;
    }
  switch (id) {
  case CMD_FOCUS_ST_PLANE: *checked = viewer.focus_distance == 0; return true;
  case CMD_DEPTH_CORRECT: *checked = viewer.depth_correct; return true;
  case CMD_DEPTH_VIEW: *checked = viewer.depth_view; return true;
  default: return false;
  }
}

bool viewerFocusEnabled(int id, bool *enabled) {
  if (id != CMD_DEPTH_CORRECT && id != CMD_DEPTH_VIEW)
    return false;
  *enabled = viewerFieldHasDepth();
  return true;
}

bool viewerFieldHasDepth() {
  for (int n = 0; n < LF_MAX_SLABS; n++)
    if (lfSlabDepth(lfSlab(n)))
      return true;
  return false;
}

// viewerReplaceField calls this once the new field has loaded; the note cleared here belonged to
// the field before it.
void viewerDepthFollowField() {
  viewer.status_note.clear();
  if (!viewerFieldHasDepth())
    viewer.depth_correct = viewer.depth_view = false;
}

// A held button discounts the aperture: with the focus on the ST plane and both depth modes off, a
// drag uses the plain method until the button is released.
bool viewerFocusDrawn() {
  return viewer.focus_distance > 0 || (viewer.aperture > 0 && viewerNoButtonHeld()) ||
         viewer.depth_correct || viewer.depth_view;
}

const double *viewerFocusAttributes() {
  // Eleven entries hold the longest list: three fixed pairs, two optional pairs and the
  // terminator. Another pair needs a larger array.
  static double attrs[11];
  double *a = attrs;
  for (double value : {double(LF_FOCUS), viewer.focus_distance, double(LF_APERTURE),
                       viewerNoButtonHeld() ? viewer.aperture : 0.0, double(LF_APERTURE_SHAPE),
                       double(LF_APERTURE_DISC)})
    *a++ = value;
  // Only when on, so that the list without them is the focus-and-aperture one.
  if (viewer.depth_correct)
    *a++ = double(LF_DEPTH_CORRECT), *a++ = 1.0;
  if (viewer.depth_view)
    *a++ = double(LF_DEPTH_VIEW), *a++ = 1.0;
  *a = LF_ATTR_END;
  return attrs;
}

// Shows the chosen aperture even during a drag, while viewerFocusAttributes passes 0, so the text
// stays steady.
std::string viewerFocusStatus() {
  if (viewer.focus_distance == 0 && viewer.aperture == 0)
    return "";
  char text[80];
  char focus[24];
  if (viewer.focus_distance > 0)
    std::snprintf(focus, sizeof focus, "%.3g", viewer.focus_distance);
  else
    std::snprintf(focus, sizeof focus, "plano ST");
  if (viewer.aperture > 0)
    std::snprintf(text, sizeof text, "Foco: %s \xC2\xB7 Abertura: %g", focus, viewer.aperture);
  else
    std::snprintf(text, sizeof text, "Foco: %s \xC2\xB7 Abertura: pinhole", focus);
  return text;
}

std::string viewerDepthStatus() {
  std::string text;
  if (viewer.depth_correct)
    text = "Profundidade";
  if (viewer.depth_view) {
    // When lfDepthRange gives no range, `range` stays empty and the map's title stands alone.
    double lo = 0, hi = 0;
    char range[64] = "";
    if (lfDepthRange(&lo, &hi))
      std::snprintf(range, sizeof range, ": %.3g a %.3g", lo, hi);
    text += (text.empty() ? "" : " \xC2\xB7 ") + std::string("Mapa de profundidade") + range;
  }
  return text;
}
