// The "Recentes" list: read from and written to the configuration folder, shown as the
// submenu's entries.
#include "app/recent_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "app/viewer_state.h"
#include "lf/lf.h"
#include "lf/output_file.h"

namespace fs = std::filesystem;

namespace {

// Menu indexes refer to this copy and not to the file, so a click resolves to the path the user
// was shown.
std::vector<std::string> shown; // the entries of the submenu as last shown

// An empty result means there is nowhere to keep a list. Without the check the name alone would
// point into the working directory.
fs::path listFile() {
  ViewerPlatform *platform = viewerPlatform();
  const std::string folder = platform ? platform->configFolder() : std::string();
  return folder.empty() ? fs::path() : fs::path(folder) / VIEWER_RECENT_FILE;
}

// The path is tidied as text only: "/a/b/../x.lif" becomes "/a/x.lif", while a symbolic link keeps
// its own name and so its own entry.
std::string absolutePath(const std::string &path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(path), ec);
  return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

// A line of the list: an absolute path without control characters.
bool keepable(const std::string &path) {
  // The file has no escaping, so a line break inside a path would read back as two entries.
  return !path.empty() && path[0] == '/' &&
         std::none_of(path.begin(), path.end(), [](char c) { return c == '\n' || c == '\r'; });
}

} // namespace

std::vector<std::string> viewerRecentFiles() {
  std::vector<std::string> paths;
  const fs::path file = listFile();
  if (file.empty())
    return paths;
  std::ifstream in(file);
  // Skipped lines do not count towards the limit. A file that cannot be opened ends the loop at
  // once and gives an empty list.
  for (std::string line; paths.size() < size_t(VIEWER_RECENT_MAX) && std::getline(in, line);)
    if (keepable(line) && std::find(paths.begin(), paths.end(), line) == paths.end())
      paths.push_back(line);
  return paths;
}

bool viewerRememberRecent(const std::string &path) {
  const fs::path file = listFile();
  const std::string entry = absolutePath(path);
  // Having nowhere to keep the entry counts as success; only a failed write returns false.
  if (file.empty() || !keepable(entry))
    return true;
  std::vector<std::string> paths = viewerRecentFiles();
  // Erasing before inserting moves a known path to the front: remembering C in A, B, C gives C, A,
  // B.
  paths.erase(std::remove(paths.begin(), paths.end(), entry), paths.end());
  paths.insert(paths.begin(), entry);
  if (paths.size() > size_t(VIEWER_RECENT_MAX))
    paths.resize(size_t(VIEWER_RECENT_MAX));

  // Written whole, then put in place: a reader never sees half a list.
  std::error_code ec;
  // The error is not examined here because a folder that could not be made also makes the write
  // below fail, which is reported.
  fs::create_directories(file.parent_path(), ec);
  std::string text;
  for (const std::string &p : paths)
    text += p + '\n';
  char error[1024];
  if (!lfWriteWholeFile(file.c_str(), text.data(), text.size(), error, sizeof error)) {
    lfError("Cannot keep the list of recent files: %s", error);
    return false;
  }
  // Must follow the write, since it reads the list back from the file.
  viewerShowRecentFiles();
  return true;
}

std::vector<ViewerRecentFile> viewerRecentEntries(const std::vector<std::string> &paths) {
  std::vector<ViewerRecentFile> entries;
  for (const std::string &p : paths) {
    const fs::path path(p);
    std::error_code ec;
    // The error_code form does not throw when the file cannot be examined; that case, like a
    // folder of that name, is marked as missing.
    const bool exists = fs::is_regular_file(path, ec);
    entries.push_back(
        {p, path.filename().string() + " \u2014 " + path.parent_path().string(), exists});
  }
  return entries;
}

void viewerShowRecentFiles() {
  ViewerPlatform *platform = viewerPlatform();
  if (!platform)
    return;
  shown = viewerRecentFiles();
  platform->setRecentFiles(viewerRecentEntries(shown));
}

std::string viewerShownRecent(int index) {
  return index >= 0 && size_t(index) < shown.size() ? shown[size_t(index)] : std::string();
}
