// The status line's text and its updates.
#include "app/status_line.h"

#include <cstdio>

#include "app/focus_controls.h"
#include "app/platform.h"
#include "app/screen_view.h"
#include "app/viewer_state.h"
#include "lf/field.h"
#include "lf/view.h"

namespace {

std::string triple(const double v[3]) {
  char text[96];
  // Negative zero compares equal to 0, so this prints it as "0" and not "-0".
  std::snprintf(text, sizeof text, "%.4g, %.4g, %.4g", v[0] == 0 ? 0 : v[0], v[1] == 0 ? 0 : v[1],
                v[2] == 0 ? 0 : v[2]);
  return text;
}

bool fieldHoldsSamples() {
  for (int n = 0; n < LF_MAX_SLABS; n++)
    if (lfSlabKind(lfSlab(n)) != LF_SLAB_NONE)
      return true;
  return false;
}

} // namespace

std::string viewerCameraStatus() {
  char fov[32];
  std::snprintf(fov, sizeof fov, "%.4g\xC2\xB0", viewer.field_of_view);
  return "Olho " + triple(viewer.observer) + " \xC2\xB7 Centro " + triple(viewer.center) +
         " \xC2\xB7 Campo " + fov;
}

bool viewerShowsNothing() {
  const LFView view = viewerScreenView();
  // The first test keeps an empty field, which has no slab to see, from being reported as out of
  // view.
  return fieldHoldsSamples() && lfViewVisibleSlabs(&view) == 0;
}

std::string viewerStatusText() {
  const std::string &path = viewer.light_field_path;
  const size_t slash = path.find_last_of('/');
  // A path without a slash is already the bare name and is used whole.
  std::string text = slash == std::string::npos ? path : path.substr(slash + 1);
  if (viewer.show_camera)
    text += " \xC2\xB7 " + viewerCameraStatus();
  if (const std::string focus = viewerFocusStatus(); !focus.empty())
    text += " \xC2\xB7 " + focus;
  if (const std::string depth = viewerDepthStatus(); !depth.empty())
    text += " \xC2\xB7 " + depth;
  // The text is split before "cio" because a hex escape takes in every hex digit after it, and "c"
  // is one.
  if (viewerShowsNothing())
    text += " \xC2\xB7 Nada \xC3\xA0 vista: o olho est\xC3\xA1 fora do campo de vis\xC3\xA3o "
            "de todos os planos (Espa\xC3\xA7o volta ao in\xC3\xAD"
            "cio)";
  if (!viewer.status_note.empty())
    text += " \xC2\xB7 " + viewer.status_note;
  return text;
}

void viewerShowStatus() {
  ViewerPlatform *platform = viewerPlatform();
  if (!platform)
    return;
  std::string text = viewerStatusText();
  // An unchanged text is not sent again. viewerSetPlatform() clears status_shown, so a new
  // platform gets the current text even if the old one had it.
  if (text == viewer.status_shown)
    return;
  // The platform must be given the text before the next line moves it away.
  platform->setStatus(text.c_str());
  viewer.status_shown = std::move(text);
}
