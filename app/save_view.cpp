// Saving the view on screen: the frame drawn again at the rendering area's size, handed
// to the platform to write.
#include "app/save_view.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/open_file.h"
#include "app/platform.h"
#include "app/screen_view.h"
#include "app/viewer_state.h"
#include "lf/draw.h"
#include "lf/lf.h"
#include "lf/view.h"

namespace fs = std::filesystem;

namespace {

// Why a file cannot be written in `folder`, found before trying: the common cases in the
// user's words. False when nothing is known against it.
bool folderRefuses(const fs::path &folder, std::string *pt, std::string *en) {
  std::error_code ec;
  // A bare file name has an empty parent, which stands for the working directory.
  const fs::path where = folder.empty() ? fs::path(".") : folder;
  if (!fs::exists(where, ec)) {
    *pt = "a pasta não existe", *en = "the folder does not exist";
  } else if (!fs::is_directory(where, ec)) {
    *pt = "não é uma pasta", *en = "it is not a folder";
  } else if (access(where.c_str(), W_OK) != 0) {
    *pt = "não há permissão para escrever na pasta", *en = "the folder is not writable";
  } else {
    // This does not promise that the write will succeed: a full disk, for one, only shows up when
    // the image is written.
    return false;
  }
  return true;
}

// The English reason goes to the library's error report and the Portuguese one to the message box,
// which needs a platform.
void reportSaveFailure(const std::string &path, const std::string &pt, const std::string &en) {
  const fs::path p(path);
  lfError("Cannot write the view to %s: %s", path.c_str(), en.c_str());
  const std::string text = "Não foi possível guardar a vista em \"" + p.filename().string() +
                           "\".\nPasta: " + p.parent_path().string() + "\nMotivo: " + pt + ".";
  if (ViewerPlatform *platform = viewerPlatform())
    platform->showError(text.c_str());
}

} // namespace

// The outputs are assigned only after the drawing succeeds, so on failure the caller's values are
// unchanged.
int viewerViewImage(std::vector<uint8_t> *rgb, int *width, int *height) {
  const LFView view = viewerScreenView();
  std::vector<uint8_t> frame(lfViewFrameBytes(&view));
  if (int status = lfRenderView(&view, frame.data(), frame.size()))
    return status;
  rgb->assign(size_t(view.width) * size_t(view.height) * 3, 0);
  // Frame rows run from the bottom up, so they are turned over here for the image's top-first
  // order. The stride of 3 * width leaves no padding between rows.
  lfFrameToRGB(frame.data(), view.width, view.height, rgb->data(), 3 * view.width, LF_RGB_TOP_DOWN);
  *width = view.width;
  *height = view.height;
  return 0;
}

std::string viewerSuggestedViewPath() {
  std::string name = fs::path(viewer.light_field_path).filename().string();
  // The order matters: "app.lif.gz" loses ".gz", then ".lif", and is offered as "app-view.png".
  // The other way round, ".lif" would stay. A name that is nothing but the ending is kept whole.
  for (const char *end : {".gz", ".lif"}) {
    const size_t n = std::char_traits<char>::length(end);
    if (name.size() > n && name.compare(name.size() - n, n, end) == 0)
      name.erase(name.size() - n);
  }
  // Reached when no light field has been named yet.
  if (name.empty())
    name = "lumarel";
  return (fs::path(viewerFieldFolder()) / (name + "-view.png")).string();
}

void viewerSaveView() {
  ViewerPlatform *platform = viewerPlatform();
  std::string path;
  if (!platform || !platform->chooseFileToSave(viewerSuggestedViewPath().c_str(), &path) ||
      path.empty())
    return;
  std::error_code ec;
  // Made absolute so that the folder check and the messages have a full folder to name; if that
  // fails, the path stays as chosen.
  if (const fs::path absolute = fs::absolute(fs::path(path), ec); !ec)
    path = absolute.lexically_normal().string();
  std::string pt, en;
  // Checked before drawing, so a hopeless destination costs no rendering.
  if (folderRefuses(fs::path(path).parent_path(), &pt, &en)) {
    reportSaveFailure(path, pt, en);
    return;
  }
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  if (viewerViewImage(&rgb, &width, &height) != 0) {
    reportSaveFailure(path, "a vista não pôde ser desenhada", "the view could not be drawn");
    return;
  }
  std::string error;
  if (!platform->writeImage(path.c_str(), rgb.data(), width, height, &error)) {
    // The writer's message starts with the path, which the report names already.
    if (error.compare(0, path.size() + 2, path + ": ") == 0)
      error.erase(0, path.size() + 2);
    // The writer gives a single message, so it serves as the reason in both languages.
    reportSaveFailure(path, error, error);
    return;
  }
  std::printf("Saved the view (%d x %d) to %s\n", width, height, path.c_str());
  // Output to a pipe or file is buffered, so the line is pushed out now rather than at exit.
  std::fflush(stdout);
}
