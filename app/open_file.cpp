// Opening light fields from the viewer: the file chooser, drops and recent files.
#include "app/open_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/data_set.h"
#include "app/focus_controls.h"
#include "app/messages.h"
#include "app/platform.h"
#include "app/recent_files.h"
#include "app/viewer_state.h"
#include "lf/lf.h"

namespace fs = std::filesystem;

namespace {

// Brings the chooser, dropped files and recent entries together in viewerOpenFile, which replaces
// the field, then resets camera and focus and records the path. The first dropped file must pass a
// test of its name's ending, while a recent entry is found by its command identifier. The chooser
// starts in the folder of the field on screen.
bool endsWithNoCase(const std::string &text, const std::string &end) {
  // Only text is lowered, so end must be given in lower case; the size test keeps the start
  // position inside text.
  return text.size() >= end.size() &&
         std::equal(end.begin(), end.end(), text.end() - std::ptrdiff_t(end.size()),
                    [](char lower, char c) { return std::tolower((unsigned char)c) == lower; });
}

} // namespace

bool viewerOpenFile(const std::string &path) {
  // Must come first: a failure returns before the camera, focus and recent list are touched.
  if (!viewerReplaceField(path.c_str(), true))
    return false;
  viewerResetCamera();
  viewerResetFocus(); // a new field: Space's view, focus and aperture included
  viewerRememberRecent(path);
  return true;
}

std::string viewerFieldFolder() {
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(viewer.light_field_path), ec);
  // If no absolute path can be formed, the path is used as it stands.
  if (ec)
    absolute = fs::path(viewer.light_field_path);
  return absolute.lexically_normal().parent_path().string();
}

void viewerOpenChosenFile() {
  ViewerPlatform *platform = viewerPlatform();
  std::string path;
  if (platform && platform->chooseFileToOpen(viewerFieldFolder().c_str(), &path) && !path.empty())
    viewerOpenFile(path);
}

bool viewerDroppable(const std::string &path) {
  return endsWithNoCase(path, ".lif") || endsWithNoCase(path, ".lif.gz") ||
         endsWithNoCase(path, ".lif.zst");
}

void viewerDropFiles() {
  ViewerPlatform *platform = viewerPlatform();
  if (!platform)
    return;
  const std::vector<std::string> files = platform->droppedFiles();
  if (files.empty())
    return;
  for (size_t i = 1; i < files.size(); i++)
    lfError("Ignoring extra file %s", files[i].c_str());
  if (viewerDroppable(files[0]))
    viewerOpenFile(files[0]);
  else
    viewerReportRefusal(files[0].c_str(),
                        {"só se abrem campos de luz: ficheiros .lif, .lif.gz e .lif.zst",
                         "only light fields are opened: .lif, .lif.gz and .lif.zst files"});
}

bool viewerRecentCommand(int id) {
  if (id < CMD_RECENT_FIRST || id >= CMD_RECENT_FIRST + VIEWER_RECENT_MAX)
    return false;
  const std::string path = viewerShownRecent(id - CMD_RECENT_FIRST);
  // An empty entry opens nothing, yet the result is true because the identifier belongs to the
  // submenu.
  if (!path.empty())
    viewerOpenFile(path);
  return true;
}
