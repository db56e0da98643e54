// Auto-refinement: the filter and resolution of each redraw from the refinement modes.
#include "app/refine.h"

#include "app/viewer_state.h"
#include "lf/attrs.h"

bool viewerNoButtonHeld() { return !viewer.left_down && !viewer.middle_down && !viewer.right_down; }

int viewerRefineFilter() {
  // The full filter is tested first, so it wins should both filter bits be set.
  if ((viewer.refine_mode & REFINE_UVST) && viewerNoButtonHeld())
    return LF_INTERP_UVST;
  if ((viewer.refine_mode & REFINE_UV) && viewerNoButtonHeld())
    return LF_INTERP_UV;
  return lfAttrInt(viewer.filter_attributes[1]);
}

bool viewerRefineFullResolution() {
  return (viewer.refine_mode & REFINE_ZOOM) && viewerNoButtonHeld();
}
