// The view of a link or an embedding page, checked and taken into the viewer's state.
#include "app/web/web_view.h"

#include <algorithm>
#include <cmath>

#include "app/camera_view.h"
#include "app/focus_controls.h"
#include "app/messages.h"
#include "app/platform.h"
#include "app/refine.h"
#include "app/viewer_state.h"
#include "lf/camera.h"
#include "lf/focus.h"

namespace {

// With no platform installed the mark is skipped, while the caller's change to the viewer's state
// still stands.
void check(int id, bool on) {
  if (ViewerPlatform *platform = viewerPlatform())
    platform->checkMenuItem(id, on);
}

// Only NaN means "keep"; an infinity counts as given, so applyCamera goes on to refuse it.
bool given(double value) { return !std::isnan(value); }

// A 0 or 1 request, or -1 for none.
bool flagValid(int value) { return value >= -1 && value <= 1; }

// Fills each missing coordinate from the current camera, then judges the result as a whole. A
// request with only eye[2] is checked together with the viewer's other five values, and a refusal
// changes none of them.
int applyCamera(const WebView &view) {
  double eye[3], center[3];
  bool any = false;
  for (int i = 0; i < 3; i++) {
    any |= given(view.eye[i]) || given(view.center[i]);
    eye[i] = given(view.eye[i]) ? view.eye[i] : viewer.observer[i];
    center[i] = given(view.center[i]) ? view.center[i] : viewer.center[i];
  }
  if (!any)
    return 0;
  for (int i = 0; i < 3; i++)
    if (!std::isfinite(eye[i]) || !std::isfinite(center[i]))
      return WEB_VIEW_CAMERA;
  if (!lfCameraValid(eye, center))
    return WEB_VIEW_CAMERA;
  std::copy(eye, eye + 3, viewer.observer);
  std::copy(center, center + 3, viewer.center);
  return 0;
}

int applyFilter(int filter) {
  if (filter == -1)
    return 0;
  if (filter < 0 || filter > LF_FILTER_UVST)
    return WEB_VIEW_FILTER;
  viewer.lerp_mode = filter;
  // The drawing filter is derived from lerp_mode, so the two have to change together.
  viewer.filter_attributes[1] = viewerFilterForLerp(filter);
  check(CMD_FILTER_POINT, filter == LF_FILTER_NONE);
  check(CMD_FILTER_UV, filter & LF_FILTER_UV);
  check(CMD_FILTER_ST, filter & LF_FILTER_ST);
  return 0;
}

int applyZoom(int zoom) {
  if (zoom == -1)
    return 0;
  // The outer max keeps zoom 1 acceptable whatever the area's size. A 768 x 500 area takes zooms 1
  // to 500.
  if (zoom < 1 || zoom > std::max(1, std::min(viewer.win_width, viewer.win_height)))
    return WEB_VIEW_ZOOM;
  viewer.pixel_zoom = zoom;
  // Only zooms 1 to 3 have menu items, whose ids are consecutive. A zoom of 5 is valid and clears
  // all three marks.
  for (int z = 1; z <= 3; z++)
    check(CMD_PIXEL_ZOOM_1 + z - 1, z == zoom);
  return 0;
}

int applyRefine(int refine) {
  if (refine == -1)
    return 0;
  // The UVST and UV bits exclude each other, so 5 and 7 are refused, while either one may be
  // combined with the zoom bit.
  if (refine < 0 || refine > 7 || ((refine & REFINE_UVST) && (refine & REFINE_UV)))
    return WEB_VIEW_REFINE;
  viewer.refine_mode = refine;
  check(CMD_REFINE_NEVER, refine == 0);
  check(CMD_REFINE_UVST, refine & REFINE_UVST);
  check(CMD_REFINE_ZOOM, refine & REFINE_ZOOM);
  check(CMD_REFINE_UV, refine & REFINE_UV);
  return 0;
}

int applyFlags(const WebView &view) {
  int refused = 0;
  if (!flagValid(view.plane_view)) {
    refused |= WEB_VIEW_PLANE;
  } else if (view.plane_view != -1) {
    plane_view = view.plane_view == 1;
    check(CMD_PLANE_VIEW, plane_view);
  }
  const bool depth = viewerFieldHasDepth();
  const struct {
    int value;
    bool *on;
    int bit;
  } items[] = {{view.depth, &viewer.depth_correct, WEB_VIEW_DEPTH},
               {view.depth_map, &viewer.depth_view, WEB_VIEW_DEPTH_MAP}};
  for (const auto &item : items) {
    // Switching a depth aid off is accepted on any field; only switching it on needs depth. No
    // mark is set here, unlike for the plane view.
    if (!flagValid(item.value) || (item.value == 1 && !depth))
      refused |= item.bit;
    else if (item.value != -1)
      *item.on = item.value == 1;
  }
  return refused;
}

} // namespace

// Each setting is judged on its own, so one refusal does not stop the rest: a bad field of view
// and a bad zoom return 2 | 32 = 34. Zoom and depth are checked against the current area and
// field, so both must be in place before the call.
int webApplyView(const WebView &view) {
  int refused = applyCamera(view);
  if (given(view.fov)) {
    if (viewerFieldOfViewUsable(view.fov))
      viewer.field_of_view = view.fov;
    else
      refused |= WEB_VIEW_FOV;
  }
  if (given(view.focus)) {
    if (lfFocusInRange(view.focus))
      viewer.focus_distance = view.focus;
    else
      refused |= WEB_VIEW_FOCUS;
  }
  if (given(view.aperture)) {
    if (lfApertureInRange(view.aperture)) {
      viewer.aperture = view.aperture;
      viewer.aperture_wheel = 0;
    } else {
      refused |= WEB_VIEW_APERTURE;
    }
  }
  refused |= applyFilter(view.filter);
  refused |= applyZoom(view.zoom);
  refused |= applyRefine(view.refine);
  refused |= applyFlags(view);
  return refused;
}
