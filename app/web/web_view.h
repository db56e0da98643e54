// The view a link or an embedding page sets: the camera, the focus and aperture, the
// filter, the pixel zoom, the refinement and the display aids, each checked before it is
// taken, with the menu's check marks following.
#pragma once

// One request; NaN (or -1 for the whole numbers) leaves that setting as it is.
struct WebView {
  double eye[3]; // the observer
  double center[3];
  double fov;      // degrees
  double focus;    // 0: each slab's ST plane
  double aperture; // UV sample steps; 0: pinhole
  int filter;      // lerp_mode, 0 to 3
  int zoom;        // pixel zoom
  int refine;      // refine_mode bits
  int plane_view;  // "Ver Plano", 0 or 1
  int depth;       // "Profundidade", 0 or 1
  int depth_map;   // "Mapa de profundidade", 0 or 1
};

// Bits of webApplyView's answer: the settings refused (and left as they were).
constexpr int WEB_VIEW_CAMERA = 1;   // eye and center: not finite, or a camera with no model matrix
constexpr int WEB_VIEW_FOV = 2;      // outside (0, 180] or with no projection
constexpr int WEB_VIEW_FOCUS = 4;    // neither 0 nor within [LF_MIN_FOCUS, LF_MAX_FOCUS]
constexpr int WEB_VIEW_APERTURE = 8; // outside [0, LF_MAX_APERTURE]
constexpr int WEB_VIEW_FILTER = 16;  // not 0 to 3
constexpr int WEB_VIEW_ZOOM = 32;    // below 1 or above the rendering area's smaller side
constexpr int WEB_VIEW_REFINE = 64;  // not 0 to 7, or bits 0 and 2 together
constexpr int WEB_VIEW_PLANE = 128;  // not 0 or 1
constexpr int WEB_VIEW_DEPTH = 256;  // not 0 or 1, or 1 on a field without depth
constexpr int WEB_VIEW_DEPTH_MAP = 512;

// Takes every acceptable setting of `view` into the viewer's state and check marks;
// returns the WEB_VIEW_* bits of those refused. Draws nothing.
int webApplyView(const WebView &view);
