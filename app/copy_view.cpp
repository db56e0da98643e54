// The view on screen as a lumarel-render command.
#include "app/copy_view.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/platform.h"
#include "app/save_view.h"
#include "app/screen_view.h"
#include "app/viewer_state.h"
#include "lf/filter.h"

namespace {

// The shortest decimal text that reads back as `v` ("0" for -0). (By precision, as the
// web build's library has no floating-point std::to_chars.)
std::string number(double v) {
  if (v == 0)
    return "0";
  char text[64];
  for (int precision = 1; precision <= 17; precision++) {
    std::snprintf(text, sizeof text, "%.*g", precision, v);
    if (std::strtod(text, nullptr) == v)
      break;
  }
  return text;
}

std::string vector(const double v[3]) {
  return number(v[0]) + "," + number(v[1]) + "," + number(v[2]);
}

// A word for a POSIX shell: as it is when it holds only characters the shell leaves
// alone, else in single quotes.
std::string quoted(const std::string &word) {
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789_./-+,=:@%") == std::string::npos)
    return word;
  std::string out = "'";
  for (char c : word)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string absolute(const std::string &path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

} // namespace

std::string viewerViewCommand(const std::string &output) {
  const LFView view = viewerScreenView();
  const char *filter = lfFilterName(lfFilterOfInterpValue(view.filter));
  std::string command = "lumarel-render " + quoted(absolute(viewer.light_field_path));
  command += " --eye " + vector(view.eye) + " --center " + vector(view.center);
  command += " --fov " + number(view.fov);
  command += " --size " + std::to_string(view.width) + "x" + std::to_string(view.height);
  command += std::string(" --filter ") + (filter ? filter : "uvst");
  if (view.plane_view)
    command += " --plane-view";
  if (view.focus > 0)
    command += " --focus " + number(view.focus);
  if (view.aperture > 0)
    command += " --aperture " + number(view.aperture);
  if (view.depth_correct)
    command += " --depth-correct";
  if (view.depth_view)
    command += " --depth-map --no-scale-bar";
  return command + " -o " + quoted(output);
}

void viewerCopyView() {
  const std::string command = viewerViewCommand(viewerSuggestedViewPath());
  if (ViewerPlatform *platform = viewerPlatform())
    platform->setClipboardText(command.c_str());
  std::printf("%s\n", command.c_str());
  std::fflush(stdout);
  viewer.status_note = "Comando copiado: " + command;
}
