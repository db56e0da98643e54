// Start-up: everything before the window, from the command line to the first load.
#include "app/startup.h"

#include "app/camera_view.h"
#include "app/command_line.h"
#include "app/data_set.h"
#include "app/present.h"
#include "app/viewer_state.h"
#include "lf/lf.h"

namespace {

// Kept at namespace scope so that the pointer given to lfSetGraphics stays valid for the whole
// run.
LFGraphicsCallbacks viewer_graphics = {viewerGetView, viewerPresentFrame};

} // namespace

void viewerInstallGraphics() { lfSetGraphics(&viewer_graphics); }

std::optional<int> viewerStart(int argc, const char *const *argv) {
  viewerInstallGraphics();
  if (int status = parseArguments(argc, argv))
    return status;
  viewerWindowSize();
  // The format is settled before loading, so refused input returns the usage status without
  // reaching loadLightField().
  switch (detectInputFormat(viewer.light_field_path.c_str())) {
  case INPUT_LIF:
  case INPUT_GZIP:
  case INPUT_ZSTD: break;
  default: return VIEWER_USAGE_STATUS;
  }
  if (int status = loadLightField())
    return status;
  return std::nullopt;
}
