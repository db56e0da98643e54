// The "Recentes" submenu: the light fields last opened from the viewer, most recent
// first, kept in a file of the user's configuration folder (the platform's configFolder).
#pragma once

#include <string>
#include <vector>

#include "app/platform.h"

constexpr int VIEWER_RECENT_MAX = 8; // entries kept; CMD_RECENT_FIRST + 0 .. 7
constexpr const char *VIEWER_RECENT_FILE = "recent-files"; // one absolute path a line

// The kept list, most recent first: at most VIEWER_RECENT_MAX absolute paths, each once.
// Empty when the platform has no configuration folder or nothing was kept.
std::vector<std::string> viewerRecentFiles();

// Puts `path` (made absolute) at the head of the kept list, dropping an earlier entry of
// the same file and the entries past VIEWER_RECENT_MAX, and shows the list. Returns false,
// after reporting why on standard error, when the list could not be written; nothing is
// kept on a platform without a configuration folder.
bool viewerRememberRecent(const std::string &path);

// The submenu's entries for `paths`: each labelled "NAME — FOLDER" and marked missing
// when no file is there any more.
std::vector<ViewerRecentFile> viewerRecentEntries(const std::vector<std::string> &paths);

// Hands the kept list to the platform's "Recentes" submenu (platform setRecentFiles),
// each entry's file looked for afresh. The creation message and every remembered open
// call it; a platform calls it again before it shows the menu.
void viewerShowRecentFiles();

// The path of entry `index` as last shown; "" when there is no such entry.
std::string viewerShownRecent(int index);
