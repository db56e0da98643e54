// The menu commands: zoom, field of view, filters, refinement, the data sets, restart, and
// opening, saving and recent files.
#include "app/menu.h"

#include <algorithm>

#include "app/camera_view.h"
#include "app/copy_view.h"
#include "app/data_set.h"
#include "app/focus_controls.h"
#include "app/help.h"
#include "app/messages.h"
#include "app/open_file.h"
#include "app/platform.h"
#include "app/present.h"
#include "app/refine.h"
#include "app/save_view.h"
#include "app/view_grid.h"
#include "app/viewer_state.h"
#include "lf/camera.h"
#include "lf/filter.h"

// Lays out the menu as a table and turns a command identifier into a change of the shared viewer
// state. viewerMenuCommand clears the status note, tries the data sets, then its switch, and hands
// leftover identifiers to the focus and recent-file handlers. Cases that break go on to
// representLastFrame; those that return skip it. Filter and refinement marks are pushed to the
// platform through check, and the filter commands read theirs back to decide, so those marks and
// lerp_mode must change together. Marks of the focus and view items are instead worked out from
// the state in viewerMenuChecked.
const ViewerMenuItem viewer_menu[] = {
    {"Ficheiro", "Abrir Dragão", CMD_OPEN_DRAGON, false},
    {"Ficheiro", "Abrir Corpo Humano", CMD_OPEN_BODY, false},
    {"Ficheiro", "Abrir Leão (4x2 Planos)", CMD_OPEN_LION, false},
    {"Ficheiro", nullptr, 0, false},
    {"Ficheiro", "Abrir\u2026", CMD_OPEN_FILE, false, "Ctrl+O"},
    {"Ficheiro", "Recentes", CMD_RECENT_MENU, false, nullptr, true},
    {"Ficheiro", "Guardar Vista\u2026", CMD_SAVE_VIEW, false, "Ctrl+S"},
    {"Ficheiro", "Copiar Vista", CMD_COPY_VIEW, false, "Ctrl+C"},
    {"Ficheiro", nullptr, 0, false},
    {"Ficheiro", "Sair", CMD_EXIT, false},
    {"Zoom", "Pixel Zoom 1", CMD_PIXEL_ZOOM_1, true},
    {"Zoom", "Pixel Zoom 2", CMD_PIXEL_ZOOM_2, true},
    {"Zoom", "Pixel Zoom 3", CMD_PIXEL_ZOOM_3, true},
    {"Zoom", nullptr, 0, false},
    {"Zoom", "Incrementa Pixel Zoom", CMD_PIXEL_ZOOM_UP, false},
    {"Zoom", "Decrementa Pixel Zoom", CMD_PIXEL_ZOOM_DOWN, false},
    {"Zoom", nullptr, 0, false},
    {"Zoom", "Global Zoom Original", CMD_GLOBAL_ZOOM_RESET, false},
    {"Zoom", "Incrementa Global Zoom", CMD_GLOBAL_ZOOM_UP, false},
    {"Zoom", "Decrementa Global Zoom", CMD_GLOBAL_ZOOM_DOWN, false},
    {"Planos", "Ponto", CMD_FILTER_POINT, true},
    {"Planos", "Plano UV", CMD_FILTER_UV, true},
    {"Planos", "Plano ST", CMD_FILTER_ST, true},
    {"Planos", nullptr, 0, false},
    {"Planos", "Ver Plano", CMD_PLANE_VIEW, true},
    {"Refinamento", "Auto-Refina Zoom", CMD_REFINE_ZOOM, true},
    {"Refinamento", "Auto-Refina UVST", CMD_REFINE_UVST, true},
    {"Refinamento", "Auto-Refina UV", CMD_REFINE_UV, true},
    {"Refinamento", "Nunca Auto-Refina", CMD_REFINE_NEVER, true},
    {"Foco", "Foco no plano ST", CMD_FOCUS_ST_PLANE, true},
    {"Foco", "Focar no ponto (Ctrl+clique)", CMD_FOCUS_POINT, false},
    {"Foco", nullptr, 0, false},
    {"Foco", "Abertura: pinhole", CMD_APERTURE_0, true},
    {"Foco", "Abertura: 1", CMD_APERTURE_1, true},
    {"Foco", "Abertura: 2", CMD_APERTURE_2, true},
    {"Foco", "Abertura: 3", CMD_APERTURE_3, true},
    {"Foco", "Abertura: 4", CMD_APERTURE_4, true},
    {"Foco", "Abertura: 6", CMD_APERTURE_6, true},
    {"Foco", "Abertura: 8", CMD_APERTURE_8, true},
    {"Foco", nullptr, 0, false},
    {"Foco", "Profundidade", CMD_DEPTH_CORRECT, true, "D"},
    {"Foco", "Mapa de profundidade", CMD_DEPTH_VIEW, true, "M"},
    {"Vista", "Mostrar c\u00e2mara", CMD_SHOW_CAMERA, true, "C"},
    {"Vista", "Ecr\u00e3 inteiro", CMD_FULL_SCREEN, true, "F11"},
    {"Vista", "Grelha de vistas", CMD_VIEW_GRID, true, "G"},
    {nullptr, "Reiniciar", CMD_RESTART, false},
    {nullptr, "Sair", CMD_EXIT_BAR, false},
    {"Ajuda", "Controlos", CMD_HELP, false, "F1"},
};
const int viewer_menu_items = sizeof(viewer_menu) / sizeof(viewer_menu[0]);

const ViewerDataSet viewer_data_sets[] = {
    {CMD_OPEN_DRAGON, "app.lif"},
    {CMD_OPEN_BODY, "app2.lif"},
    {CMD_OPEN_LION, "app3.lif"},
};
const int viewer_data_set_count = sizeof(viewer_data_sets) / sizeof(viewer_data_sets[0]);

namespace {

ViewerPlatform *platform() { return viewerPlatform(); }

void check(int id, bool on) {
  if (platform())
    platform()->checkMenuItem(id, on);
}

// False as well when there is no platform, so a filter toggle then takes its switch-on path.
bool isChecked(int id) { return platform() && platform()->menuState(id) == VIEWER_MF_CHECKED; }

void choosePixelZoom(int id) {
  for (int item : {CMD_PIXEL_ZOOM_1, CMD_PIXEL_ZOOM_2, CMD_PIXEL_ZOOM_3})
    check(item, item == id);
  // Relies on the three identifiers being consecutive: CMD_PIXEL_ZOOM_2 is 6, so 6 - 5 + 1 gives
  // zoom 2.
  viewer.pixel_zoom = id - CMD_PIXEL_ZOOM_1 + 1;
}

// "Plano UV" and "Plano ST" are two switches; "Ponto" is checked when both are off.
void toggleFilter(int id, int other, int bit) {
  if (!isChecked(id)) {
    check(id, true);
    check(CMD_FILTER_POINT, false);
  } else {
    check(id, false);
    // With this switch now off, the other one alone decides whether point filtering is what
    // remains.
    if (!isChecked(other))
      check(CMD_FILTER_POINT, true);
  }
  // Flips the bit without looking at the mark, so a mark that disagreed with lerp_mode before the
  // call would still disagree after it.
  viewer.lerp_mode ^= bit;
}

void checkNeverIfOff() {
  if (viewer.refine_mode == 0)
    check(CMD_REFINE_NEVER, true);
}

// REFINE_UVST and REFINE_UV exclude each other, while REFINE_ZOOM combines with either. Each case
// flips its own bit first and then tests the new value: with REFINE_UV set, CMD_REFINE_UVST sets
// REFINE_UVST and clears both the bit and the mark of REFINE_UV.
void toggleRefine(int id) {
  switch (id) {
  case CMD_REFINE_UVST:
    viewer.refine_mode ^= REFINE_UVST;
    if (viewer.refine_mode & REFINE_UVST) {
      check(CMD_REFINE_UVST, true);
      check(CMD_REFINE_NEVER, false);
      check(CMD_REFINE_UV, false);
      viewer.refine_mode &= ~REFINE_UV;
    } else {
      check(CMD_REFINE_UVST, false);
    }
    break;
  case CMD_REFINE_ZOOM:
    viewer.refine_mode ^= REFINE_ZOOM;
    // Passing the masked bit as a bool turns any non-zero value into true.
    check(CMD_REFINE_ZOOM, viewer.refine_mode & REFINE_ZOOM);
    if (viewer.refine_mode & REFINE_ZOOM)
      check(CMD_REFINE_NEVER, false);
    break;
  case CMD_REFINE_UV:
    viewer.refine_mode ^= REFINE_UV;
    if (viewer.refine_mode & REFINE_UV) {
      check(CMD_REFINE_UV, true);
      check(CMD_REFINE_NEVER, false);
      check(CMD_REFINE_UVST, false);
      viewer.refine_mode &= ~REFINE_UVST;
    } else {
      check(CMD_REFINE_UV, false);
    }
    break;
  }
  // Covers the switch-off paths: with zoom and UV refinement on, switching UV off leaves
  // REFINE_ZOOM set and "Nunca Auto-Refina" unchecked; switching zoom off as well gives 0 and
  // checks it.
  checkNeverIfOff();
}

// A field of view is kept only while a projection exists for it.
void scaleFieldOfView(double factor) {
  // An unusable result is dropped rather than clamped, so the field of view keeps the value it
  // had.
  const double fov = viewer.field_of_view * factor;
  if (viewerFieldOfViewUsable(fov))
    viewer.field_of_view = fov;
}

} // namespace

void viewerMenuCommand(int id) {
  viewer.status_note.clear(); // a refusal's note lasts until the next command
  // Data sets are matched first and return, so their identifiers need no case in the switch below.
  for (int i = 0; i < viewer_data_set_count; i++)
    if (id == viewer_data_sets[i].id) {
      viewerOpenDataSet(viewer_data_sets[i].file);
      return;
    }
  switch (id) {
  case CMD_EXIT:
  case CMD_EXIT_BAR:
    if (platform())
      platform()->postQuit(0);
    return;
  case CMD_PIXEL_ZOOM_1:
  case CMD_PIXEL_ZOOM_2:
  case CMD_PIXEL_ZOOM_3: choosePixelZoom(id); break;
  case CMD_PIXEL_ZOOM_UP: {
    // Beyond the rendering area's size a frame pixel would cover more than the area.
    const int limit = std::max(1, std::min(viewer.win_width, viewer.win_height));
    // In a 640 by 480 area the limit is 480. The lower bound of 1 keeps the limit meaningful when
    // a side is 0.
    if (viewer.pixel_zoom < limit)
      viewer.pixel_zoom++;
    return;
  }
  case CMD_PIXEL_ZOOM_DOWN:
    if (viewer.pixel_zoom > 1)
      viewer.pixel_zoom--;
    return;
  case CMD_GLOBAL_ZOOM_RESET: viewer.field_of_view = LF_START_FOV; return;
  // Zooming in narrows the angle: 45 degrees becomes 30, and the 1.5 of the opposite command
  // brings 30 back to 45.
  case CMD_GLOBAL_ZOOM_UP: scaleFieldOfView(0.6666666666666666); return;
  case CMD_GLOBAL_ZOOM_DOWN: scaleFieldOfView(1.5); return;
  case CMD_FILTER_POINT:
    // When the mark is already set, the state is left alone and only the frame is shown again.
    if (!isChecked(CMD_FILTER_POINT)) {
      check(CMD_FILTER_POINT, true);
      check(CMD_FILTER_UV, false);
      check(CMD_FILTER_ST, false);
      viewer.lerp_mode = LF_FILTER_NONE;
    }
    break;
  case CMD_FILTER_UV: toggleFilter(CMD_FILTER_UV, CMD_FILTER_ST, LF_FILTER_UV); break;
  case CMD_FILTER_ST: toggleFilter(CMD_FILTER_ST, CMD_FILTER_UV, LF_FILTER_ST); break;
  case CMD_PLANE_VIEW:
    plane_view = !plane_view;
    check(CMD_PLANE_VIEW, plane_view);
    break;
  case CMD_REFINE_NEVER:
    viewer.refine_mode = 0;
    check(CMD_REFINE_NEVER, true);
    for (int item : {CMD_REFINE_UVST, CMD_REFINE_ZOOM, CMD_REFINE_UV})
      check(item, false);
    break;
  case CMD_REFINE_UVST:
  case CMD_REFINE_ZOOM:
  case CMD_REFINE_UV: toggleRefine(id); break;
  case CMD_RESTART:
    viewer.pixel_zoom = 1;
    viewerResetCamera();
    viewerResetFocus();
    break;
  case CMD_OPEN_FILE: viewerOpenChosenFile(); return;
  case CMD_SAVE_VIEW: viewerSaveView(); return;
  case CMD_COPY_VIEW: viewerCopyView(); return;
  case CMD_SHOW_CAMERA: viewer.show_camera = !viewer.show_camera; return;
  case CMD_FULL_SCREEN:
    viewer.full_screen = !viewer.full_screen;
    if (platform())
      platform()->setFullScreen(viewer.full_screen);
    return;
  case CMD_HELP: viewerShowHelp(); return;
  case CMD_VIEW_GRID: viewerToggleViewGrid(); return;
  default:
    // Only identifiers the switch does not know get here. A focus command goes on to re-show the
    // frame; anything else is offered to the recent files, which ignore identifiers outside their
    // range.
    if (!viewerFocusCommand(id)) {
      viewerRecentCommand(id);
      return;
    }
    break;
  }
  representLastFrame();
}

bool viewerMenuChecked(int id, bool *checked) {
  // The focus items are asked first; the switch then adds the items whose state is a plain flag in
  // viewer, and its default leaves *checked unwritten.
  if (viewerFocusChecked(id, checked))
    return true;
  switch (id) {
  case CMD_SHOW_CAMERA: *checked = viewer.show_camera; return true;
  case CMD_FULL_SCREEN: *checked = viewer.full_screen; return true;
  case CMD_VIEW_GRID: *checked = viewer.view_grid; return true;
  default: return false;
  }
}
