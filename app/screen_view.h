// The view on screen as the library's view call takes it, for what draws it again off
// screen: autofocus (app/focus_controls.h) and "Guardar Vista…" (app/save_view.h).
#pragma once

#include "lf/view.h"

// The view on screen: the viewer's camera and field of view, the rendering area's size
// (one frame pixel per window pixel), the filter of a redraw with no button held (the
// refined filter when a refinement applies), the plane view, the focus, the aperture,
// depth correction and the depth map. lumarel-render draws the same frame from --eye,
// --center, --fov, --size, --filter, --plane-view, --focus, --aperture, --depth-correct
// and --depth-map with these values (its depth map adds a scale bar beside the frame).
LFView viewerScreenView();
