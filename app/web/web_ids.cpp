// Writes the viewer's vocabulary for the page as a script (viewer-ids.js), so that the
// page takes its identifiers from the C++ it talks to rather than from a copy: the
// messages, keys and flags of app/messages.h, the menu's commands, data sets and
// shortcuts (app/menu.h), the largest rendering area (app/viewer_state.h) and the
// filters' names (lf/filter.h). Built and run by the web build (under node) when the
// site is made.
//
//     lumarel_web_ids OUT.js
#include <cstdio>
#include <string>

#include "app/focus_controls.h"
#include "app/menu.h"
#include "app/messages.h"
#include "app/viewer_state.h"
#include "lf/filter.h"

namespace {

struct Id {
  const char *name; // as the page calls it: the C++ name without its VIEWER_ prefix
  long value;
};

#define ID(prefix, name)                                                                           \
  { #name, long(prefix##name) }

const Id kIds[] = {
    ID(VIEWER_, WM_CREATE),
    ID(VIEWER_, WM_DESTROY),
    ID(VIEWER_, WM_SIZE),
    ID(VIEWER_, WM_PAINT),
    ID(VIEWER_, WM_KEYDOWN),
    ID(VIEWER_, WM_KEYUP),
    ID(VIEWER_, WM_COMMAND),
    ID(VIEWER_, WM_MOUSEMOVE),
    ID(VIEWER_, WM_LBUTTONDOWN),
    ID(VIEWER_, WM_LBUTTONUP),
    ID(VIEWER_, WM_RBUTTONDOWN),
    ID(VIEWER_, WM_RBUTTONUP),
    ID(VIEWER_, WM_MBUTTONDOWN),
    ID(VIEWER_, WM_MBUTTONUP),
    ID(VIEWER_, WM_MOUSEWHEEL),
    ID(VIEWER_, WM_DROPFILES),
    ID(VIEWER_, VK_BACK),
    ID(VIEWER_, VK_TAB),
    ID(VIEWER_, VK_RETURN),
    ID(VIEWER_, VK_SHIFT),
    ID(VIEWER_, VK_CONTROL),
    ID(VIEWER_, VK_MENU),
    ID(VIEWER_, VK_ESCAPE),
    ID(VIEWER_, VK_SPACE),
    ID(VIEWER_, VK_LEFT),
    ID(VIEWER_, VK_UP),
    ID(VIEWER_, VK_RIGHT),
    ID(VIEWER_, VK_DOWN),
    ID(VIEWER_, VK_F1),
    ID(VIEWER_, VK_OEM_4),
    ID(VIEWER_, VK_OEM_6),
    ID(VIEWER_, VK_OTHER),
    ID(VIEWER_, MK_LBUTTON),
    ID(VIEWER_, MK_RBUTTON),
    ID(VIEWER_, MK_SHIFT),
    ID(VIEWER_, MK_CONTROL),
    ID(VIEWER_, MK_MBUTTON),
    ID(VIEWER_, WHEEL_DELTA),
    ID(VIEWER_, MF_UNCHECKED),
    ID(VIEWER_, MF_CHECKED),
    ID(, CMD_OPEN_DRAGON),
    ID(, CMD_OPEN_BODY),
    ID(, CMD_OPEN_LION),
    ID(, CMD_EXIT),
    ID(, CMD_OPEN_FILE),
    ID(, CMD_SAVE_VIEW),
    ID(, CMD_RECENT_MENU),
    ID(, CMD_RECENT_FIRST),
    ID(, CMD_RESTART),
    ID(, CMD_EXIT_BAR),
    {"MAX_AREA", long(VIEWER_MAX_SIZE)},
};

#undef ID

// A JavaScript string of ASCII text (every name here is).
std::string quoted(const char *text) {
  std::string out = "'";
  for (const char *c = text; *c; c++) {
    if (*c == '\'' || *c == '\\')
      out += '\\';
    out += *c;
  }
  return out + "'";
}

std::string script() {
  std::string js = "// The viewer's identifiers for the page, written by lumarel_web_ids from "
                   "app/messages.h,\n// app/menu.h, app/viewer_state.h and lf/filter.h when "
                   "the site is built: do not edit.\n'use strict';\n\nself.lumarelIds = "
                   "Object.freeze({\n";
  for (const Id &id : kIds)
    js += "  " + std::string(id.name) + ": " + std::to_string(id.value) + ",\n";
  js += "  // [command, file] of the data-set commands of \"Ficheiro\".\n  DATA_SETS: [";
  for (int i = 0; i < viewer_data_set_count; i++)
    js += std::string(i ? ", " : "") + "[" + std::to_string(viewer_data_sets[i].id) + ", " +
          quoted(viewer_data_sets[i].file) + "]";
  js += "],\n  // [key, command] of the menu's shortcuts.\n  SHORTCUTS: [";
  bool first = true;
  for (int i = 0; i < viewer_menu_items; i++)
    if (const ViewerMenuItem &item = viewer_menu[i]; item.shortcut) {
      js += std::string(first ? "" : ", ") + "[" + quoted(item.shortcut) + ", " +
            std::to_string(item.id) + "]";
      first = false;
    }
  js += "],\n  // The filters' names, by filter (the viewer's lerp_mode).\n  FILTERS: [";
  for (int f = 0; f < LF_FILTERS; f++)
    js += std::string(f ? ", " : "") + quoted(LF_FILTER_NAMES[f]);
  js += "],\n  // The LF_INTERP value of each filter, by filter.\n  FILTER_VALUES: [";
  for (int f = 0; f < LF_FILTERS; f++)
    js += std::string(f ? ", " : "") + std::to_string(lfFilterInterpValue(f));
  js += "],\n  // The aperture radii [ and ] step through, in UV sample steps.\n  APERTURES: [";
  for (int i = 0; i < VIEWER_APERTURES; i++) {
    char radius[32];
    std::snprintf(radius, sizeof radius, "%s%.17g", i ? ", " : "", viewer_apertures[i]);
    js += radius;
  }
  return js + "],\n});\n";
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumarel_web_ids OUT.js\n");
    return 2;
  }
  const std::string js = script();
  std::FILE *out = std::fopen(argv[1], "wb");
  if (!out || std::fwrite(js.data(), 1, js.size(), out) != js.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "lumarel_web_ids: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
