// The viewer's command line: the usage text, the options and the window size.
#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/viewer_state.h"
#include "lf/filter.h"
#include "lf/lf.h"

namespace {

// Reads an optionally signed decimal integer after white space, as "%d" does, saturating
// at the int range. Returns false when there is no number; `p` moves past it.
bool scanInt(const char *&p, int *value) {
  char *end = nullptr;
  // strtoll stops at its own limits and the clamp narrows the result, so "99999999999" gives
  // INT_MAX instead of a wrapped value.
  const long long v = std::strtoll(p, &end, 10);
  // Without a number both `p` and `*value` stay as they were, so a caller keeps what it had.
  if (end == p)
    return false;
  p = end;
  *value = int(std::clamp<long long>(v, INT_MIN, INT_MAX));
  return true;
}

// The leading integer of a token; 0 when it does not begin with one.
int tokenInt(const char *token) {
  int value = 0;
  // The scan moves only this function's copy of the pointer. Trailing text is ignored: "12abc"
  // gives 12, while "abc" gives 0, which the range checks for -size and -zoom turn down.
  return scanInt(token, &value) ? value : 0;
}

} // namespace

void printUsage(const char *program) {
  // Buffered standard output goes out first, so that earlier messages do not appear after the
  // usage text when both streams share a terminal.
  std::fflush(stdout);
  std::fprintf(stderr,
               "Usage: %s [-v] [-size <x> <y>] [-zoom <z>] [-lerp <mode>] \n"
               "               [-refine on/off] <lightfield>\n\n"
               "     -v              Verbose on\n\n"
               "     -size <x> <y>   Size (in pixels) of display window\n\n"
               "     -zoom <z>       Zoom factor for display window\n"
               "                     (The actual window size will be x*z, y*z)\n\n"
               "     -lerp uvst      Start with full uvst interpolation filter\n"
               "     -lerp uv        Start with only uv interpolation\n"
               "     -lerp st        Start with only st interpolation\n"
               "     -lerp none      Start with point sampling\n\n"
               "     -refine on      Auto-refine image when viewer isn't moving\n"
               "     -refine off     Never auto-refine image\n\n"
               "     <lightfield>    This can be the name of either a .lif\n"
               "                     file or a .lid file.  If it is a .lid\n"
               "                     file, it will tell lumarel where to\n"
               "                     find the raw .rgb images.\n\n",
               program);
}

int parseArguments(int argc, const char *const *argv) {
  // The cap counts option values too: with "-size" as the eighth token only one value is left
  // inside it, and the option is treated as incomplete.
  const int count = std::min(argc - 1, VIEWER_MAX_TOKENS);
  const char *const *token = argv + 1;
  int left = count;
  // Settings taken from earlier tokens stay changed when this ends the parse; nothing is rolled
  // back.
  auto usage = [] {
    printUsage("lumarel");
    return VIEWER_USAGE_STATUS;
  };
  while (left > 0) {
    const char *t = *token;
    if (!std::strcmp(t, "-v")) {
      lfSetVerbose(1);
      token++, left--;
    } else if (!std::strcmp(t, "-size")) {
      if (left < 3)
        return usage();
      viewer.win_width = tokenInt(token[1]);
      viewer.win_height = tokenInt(token[2]);
      // One bad dimension resets both: "-size 640 1" gives the default square.
      if (viewer.win_width < 2 || viewer.win_width > 1024 || viewer.win_height < 2 ||
          viewer.win_height > 1024) {
        lfError("Invalid window size... using defaults\n");
        viewer.win_width = viewer.win_height = VIEWER_DEFAULT_SIZE;
      }
      token += 3, left -= 3;
    } else if (!std::strcmp(t, "-zoom")) {
      if (left < 2)
        return usage();
      viewer.pixel_zoom = tokenInt(token[1]);
      if (viewer.pixel_zoom < 1 || viewer.pixel_zoom > 100) {
        lfError("Invalid zoom scale... using default\n");
        viewer.pixel_zoom = 2;
      }
      token += 2, left -= 2;
    } else if (!std::strcmp(t, "-lerp")) {
      if (left < 2)
        return usage();
      const int filter = lfFilterNamed(token[1]); // lerp_mode is the filter's value
      if (filter < 0) {
        lfError("Invalid lerp mode: %s\n", token[1]);
        return usage();
      }
      viewer.lerp_mode = filter;
      token += 2, left -= 2;
    } else if (!std::strcmp(t, "-refine")) {
      if (left < 2)
        return usage();
      // "on" is what the usage text offers; it means the full filter, as "uvst".
      struct Mode {
        const char *name;
        int value;
      } static const modes[] = {{"all", 3}, {"uvst", 1}, {"on", 1}, {"zoom", 2}, {"off", 0}};
      const Mode *m = std::find_if(std::begin(modes), std::end(modes),
                                   [&](const Mode &s) { return !std::strcmp(s.name, token[1]); });
      if (m == std::end(modes)) {
        lfError("Invalid auto-refine mode: %s\n", token[1]);
        return usage();
      }
      viewer.refine_mode = m->value;
      token += 2, left -= 2;
    } else if (t[0] == '-') {
      // A file whose name begins with "-" lands here too; written as "./-name" it reaches the file
      // branch.
      return usage();
    } else {
      if (viewer.light_field_path.empty())
        viewer.light_field_path = t;
      else
        lfError("Ignoring extra file %s\n", t);
      token++, left--;
    }
  }
  if (viewer.light_field_path.empty())
    viewer.light_field_path = "app.lif";
  return 0;
}

// Reads and overwrites the same two fields, so it must run once, after parseArguments: a second
// call would scale the scaled size. The largest accepted settings give 2 * 100 * 1024 = 204800,
// which fits an int before the bounds apply.
void viewerWindowSize() {
  viewer.win_width = 2 * viewer.pixel_zoom * viewer.win_width;
  viewer.win_height = 2 * viewer.pixel_zoom * viewer.win_height;
  // The environment value replaces the scaled size, zoom included. "640 480" sets both; "640" or
  // "640x480" sets only the width, as the second scan finds no number, and the height keeps its
  // computed value.
  if (const char *env = std::getenv("LF_WIN_SIZE")) {
    const char *p = env;
    int value = 0;
    if (scanInt(p, &value)) {
      viewer.win_width = value;
      if (scanInt(p, &value))
        viewer.win_height = value;
    }
  }
  viewer.win_width = std::clamp(viewer.win_width, 1, VIEWER_MAX_SIZE);
  viewer.win_height = std::clamp(viewer.win_height, 1, VIEWER_MAX_SIZE);
}
