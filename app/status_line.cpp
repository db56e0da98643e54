// The status line's text and its updates.
#include "app/status_line.h"

#include "app/focus_controls.h"
#include "app/platform.h"
#include "app/viewer_state.h"

// Joins the non-empty parts of the viewer's state with a middle dot, so a missing part leaves no
// stray separator. viewerShowStatus compares the result with status_shown, the last text sent, to
// spare the platform repeated updates.
std::string viewerStatusText() {
  const std::string &path = viewer.light_field_path;
  // A path without a slash is shown whole.
  const size_t slash = path.find_last_of('/');
  std::string text = slash == std::string::npos ? path : path.substr(slash + 1);
  if (const std::string focus = viewerFocusStatus(); !focus.empty())
    text += " \xC2\xB7 " + focus;
  if (const std::string depth = viewerDepthStatus(); !depth.empty())
    text += " \xC2\xB7 " + depth;
  if (!viewer.status_note.empty())
    text += " \xC2\xB7 " + viewer.status_note;
  return text;
}

void viewerShowStatus() {
  ViewerPlatform *platform = viewerPlatform();
  if (!platform)
    return;
  std::string text = viewerStatusText();
  if (text == viewer.status_shown)
    return;
  platform->setStatus(text.c_str());
  viewer.status_shown = std::move(text);
}
