// The viewer's state: one viewer per process, kept in the record `viewer`.
#pragma once

#include <string>

#include "app/messages.h"
#include "lf/camera.h"
#include "lf/filter.h"
#include "lf/lf.h"

constexpr int VIEWER_MAX_SIZE = 1024; // largest rendering area, per dimension
constexpr int VIEWER_DEFAULT_SIZE = 192;
constexpr int VIEWER_MENU_HEIGHT = 30; // outer window height minus rendering area height

struct ViewerState {
  int win_width = VIEWER_DEFAULT_SIZE;  // rendering area width, window pixels
  int win_height = VIEWER_DEFAULT_SIZE; // rendering area height, window pixels
  int pixel_zoom = 2;                   // window pixels per frame pixel, at least 1
  int lerp_mode = LF_FILTER_UV;         // the filter (lf/filter.h): bit 0 in u, v; bit 1 in s, t
  int refine_mode = 1; // bit 0 refine with full filter, bit 1 at full size, bit 2 uv filter
  double filter_attributes[3] = {double(LF_INTERP), double(LF_INTERP_UV), LF_ATTR_END};
  double field_of_view = LF_START_FOV; // degrees, across and up
  double observer[3] = {LF_START_OBSERVER[0], LF_START_OBSERVER[1], LF_START_OBSERVER[2]};
  double center[3] = {LF_START_CENTER[0], LF_START_CENTER[1], LF_START_CENTER[2]};
  bool left_down = false, middle_down = false, right_down = false;
  bool shift_down = false;
  double mouse_prev[2] = {0.0, 0.0}; // normalised position at the last tail
  double drag_dx = 0.0, drag_dy = 0.0;
  unsigned prev_message = VIEWER_NO_MESSAGE;
  unsigned saved_keyboard_speed = 31;
  std::string light_field_path; // empty until named
  void *main_window = nullptr;  // set by the creation message
  bool first_message = true;    // the first-message initialisation is still to run
  int redraws = 0;              // redraws issued so far
  std::string status_shown;     // the platform's status line, as last set
  double focus_distance =
      0.0;               // in front of the eye; 0: each slab's ST plane (app/focus_controls.h)
  double aperture = 0.0; // aperture radius in UV sample steps; 0: pinhole
  double aperture_wheel = 0.0;   // Shift + wheel notches not yet taken as aperture steps
  bool depth_correct = false;    // "Profundidade": slabs with depth drawn depth-corrected
  bool depth_view = false;       // "Mapa de profundidade": their disparity instead of colours
  std::string status_note;       // said after the status line's state, until the next command
  bool focus_hint_given = false; // the status line has said that a pinhole shows no focus
  bool show_camera = false;      // "Mostrar câmara": eye, centre and field of view shown
  bool full_screen = false;      // "Ecrã inteiro"
  bool view_grid = false;        // "Grelha de vistas": a camera grid's views tiled
};

extern ViewerState viewer;

// Puts every field back to its start value (plane_view included).
void viewerResetState();
// Puts the observer and the centre back at the starting camera.
void viewerResetCamera();

// The filter value of filter_attributes for a lerp_mode: its LF_INTERP value
// (lfFilterInterpValue), 529, 531, 530 or 532.
int viewerFilterForLerp(int lerp_mode);
