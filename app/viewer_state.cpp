#include "app/viewer_state.h"

#include "app/platform.h"

ViewerState viewer;

namespace {
ViewerPlatform *platform = nullptr;
}

void viewerSetPlatform(ViewerPlatform *p) { platform = p; }
ViewerPlatform *viewerPlatform() { return platform; }

void viewerResetState() {
  viewer = ViewerState{};
  plane_view = false;
}

int viewerFilterForLerp(int lerp_mode) {
  switch (lerp_mode) {
  case 0: return LF_INTERP_NONE;
  case 1: return LF_INTERP_UV;
  case 2: return LF_INTERP_ST;
  default: return LF_INTERP_UVST;
  }
}
