// Focus and aperture in the viewer: the wheel, the aperture keys, Ctrl + click autofocus,
// the "Foco" menu's commands and check marks, and what a redraw draws with them; and the
// depth of the field on screen: "Profundidade" (drawn depth-corrected) and "Mapa de
// profundidade" (its disparity in false colour, in place of the picture).
//
// The focus starts on each slab's ST plane and the aperture as a pinhole, where the viewer
// draws with LF_METHOD_DRAW, exactly as it always has. Otherwise a redraw uses
// LF_METHOD_DRAW_FOCUS, with the pinhole while a mouse button is held (drags stay fluid) and the
// chosen aperture once none is.
#pragma once

#include <cstdint>
#include <string>

#include "app/messages.h"

// The wheel steps the focus evenly in 1 / distance, a wheel pushed away focusing farther:
// VIEWER_FOCUS_STEPS notches across the depths of the slab on the view's axis
// (lfFocusRange, lf/focus_range.h), starting from its ST plane; where no slab is on the
// axis, a notch changes centre distance / focus distance by VIEWER_FOCUS_STEP, starting
// from the centre. The focus stays between 1/20 and 50 times the distance from the eye to
// the centre.
constexpr int VIEWER_FOCUS_STEPS = 24;
constexpr double VIEWER_FOCUS_STEP = 0.05;
constexpr double VIEWER_FOCUS_NEAREST = 1.0 / 20;
constexpr double VIEWER_FOCUS_FARTHEST = 50;

// The aperture radii, in UV sample steps, that [ and ] and Shift + wheel step through, and
// that "Abertura" lists: item "Abertura: R" is command viewerApertureCommand(R).
constexpr double viewer_apertures[] = {0, 1, 2, 3, 4, 6, 8};
constexpr int VIEWER_APERTURES = sizeof(viewer_apertures) / sizeof(viewer_apertures[0]);
constexpr int viewerApertureCommand(double radius) { return CMD_APERTURE_0 + int(radius); }

// A wheel message (its wparam): with Shift, one aperture step per notch; else the focus,
// starting from the centre's distance when it is on the ST plane.
void viewerFocusWheel(uintptr_t wparam);
// `steps` aperture radii wider (negative: narrower), within viewer_apertures.
void viewerStepAperture(int steps);
// Back to the ST plane and the pinhole (Space, "Reiniciar").
void viewerResetFocus();

// Focuses where the rays agree best at (x, y) of the rendering area (window pixels from
// its top left), by autofocus on the viewer's camera. Returns false, changing only the
// status line's note (why nothing was focused), when no slab is seen there or nothing
// there tells a depth. The first focus set while the aperture is a pinhole (by the wheel
// or here) says on the status line that only an aperture shows it.
bool viewerFocusAt(int x, int y);
// A button-down message: Ctrl with the left button focuses at the cursor.
void viewerFocusClick(unsigned message, uintptr_t wparam);

// Runs a "Foco" command; false for an identifier that is not one. "Profundidade" and
// "Mapa de profundidade" toggle; on a field without depth they stay off and the status
// line says why (viewer.status_note).
bool viewerFocusCommand(int id);
// The "Foco" items' check marks follow the viewer's state rather than being set: true, with
// *checked, for such an item ("Foco no plano ST", "Abertura: ...", "Profundidade", "Mapa
// de profundidade"), false for other ids.
bool viewerFocusChecked(int id, bool *checked);
// Whether a "Foco" item can act on the field on screen, read by a platform when it shows
// the menu or takes a shortcut: true, with *enabled, for the depth items (enabled when a
// slab of the field holds depth), false for other ids (always enabled).
bool viewerFocusEnabled(int id, bool *enabled);

// True when a slab of the current light field holds samples and depth.
bool viewerFieldHasDepth();
// A new field is on screen: depth correction and the depth map turn off when it holds
// no depth, and stay as they were when it does.
void viewerDepthFollowField();

// True when this redraw uses LF_METHOD_DRAW_FOCUS; its attribute list (LF_FOCUS,
// LF_APERTURE, LF_APERTURE_SHAPE, then LF_DEPTH_CORRECT and LF_DEPTH_VIEW when they are
// on), valid until the next call.
bool viewerFocusDrawn();
const double *viewerFocusAttributes();

// The status line's focus and aperture ("Foco: 2.35 · Abertura: 2"); empty while they are
// the ST plane and the pinhole.
std::string viewerFocusStatus();
// The status line's depth: "Profundidade" while depth correction is on, "Mapa de
// profundidade: LO a HI" (the colour map's disparities, yellow to violet) while the map
// is, both joined by " · " when both are; empty when neither is.
std::string viewerDepthStatus();
