// The viewer's state record, its reset and the platform it talks to.
#include "app/viewer_state.h"

#include "app/platform.h"
#include "lf/filter.h"

ViewerState viewer;

namespace {
ViewerPlatform *platform = nullptr;
}

void viewerSetPlatform(ViewerPlatform *p) {
  platform = p;
  viewer.status_shown.clear(); // a new platform shows nothing yet
}
ViewerPlatform *viewerPlatform() { return platform; }

void viewerResetState() {
  viewer = ViewerState{};
  plane_view = false;
}

void viewerResetCamera() {
  for (int i = 0; i < 3; i++) {
    viewer.observer[i] = LF_START_OBSERVER[i];
    viewer.center[i] = LF_START_CENTER[i];
  }
}

int viewerFilterForLerp(int lerp_mode) { return lfFilterInterpValue(lerp_mode & LF_FILTER_UVST); }
