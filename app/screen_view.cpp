// The view on screen, from the viewer's state.
#include "app/screen_view.h"

#include "app/refine.h"
#include "app/viewer_state.h"

LFView viewerScreenView() {
  LFView view;
  for (int i = 0; i < 3; i++) {
    view.eye[i] = viewer.observer[i];
    view.center[i] = viewer.center[i];
  }
  view.fov = viewer.field_of_view;
  // The size is taken without pixel_zoom: a 192 x 192 area gives a 192 x 192 frame even at a zoom
  // of 2.
  view.width = viewer.win_width;
  view.height = viewer.win_height;
  view.filter = viewerRefineFilter();
  view.plane_view = plane_view;
  view.focus = viewer.focus_distance;
  view.aperture = viewer.aperture;
  view.depth_correct = viewer.depth_correct;
  view.depth_view = viewer.depth_view;
  return view;
}
