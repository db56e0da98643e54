// The main window's menu (the resource "generic"): its layout, and the commands behind
// its items.
#pragma once

// One entry of the menu resource, in resource order. An entry with a null `popup` is a
// command on the menu bar itself; an entry with id 0 is a separator line of its popup.
struct ViewerMenuItem {
  const char *popup; // UTF-8 label of the popup holding the item, or null
  const char *label; // UTF-8 label, null for a separator
  int id;            // command identifier, 0 for a separator
  bool checkable;    // carries a check mark
  // Beside the resource: a key that runs the command whether or not the menu is open
  // ("Ctrl+O"), and whether the item is a submenu the viewer fills at run time
  // ("Recentes", through the platform's setRecentFiles).
  const char *shortcut = nullptr;
  bool submenu = false;
};

// The whole menu, ViewerMenuItems of them.
extern const ViewerMenuItem viewer_menu[];
extern const int viewer_menu_items;

// The data-set commands of "Ficheiro" and the sample light fields they open, names
// relative to the working directory.
struct ViewerDataSet {
  int id;           // CMD_OPEN_DRAGON, CMD_OPEN_BODY, CMD_OPEN_LION
  const char *file; // "app.lif", "app2.lif", "app3.lif"
};
extern const ViewerDataSet viewer_data_sets[];
extern const int viewer_data_set_count;

// Runs menu command `id` (unknown identifiers do nothing): changes the viewer's state
// and the check marks, loads a data set or a chosen file, saves the view, re-shows the
// last frame where the command covers it. The caller then sets the filter from lerp_mode
// and redraws. The "Foco" and "Vista" items' check marks are not set: a platform reads
// them from viewerMenuChecked when it shows those menus, and whether the depth items are
// greyed from viewerFocusEnabled (app/focus_controls.h).
void viewerMenuCommand(int id);
// The check marks that follow the viewer's state ("Foco", "Vista"): true, with *checked,
// for such an item; false for other ids.
bool viewerMenuChecked(int id, bool *checked);
