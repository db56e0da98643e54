// Start-up: the graphics callbacks, the command line, the window size, the input checks
// and the first load, before the window exists.
#pragma once

#include <optional>

// Makes the library's graphics callbacks the viewer's: viewerGetView and
// viewerPresentFrame.
void viewerInstallGraphics();

// Everything before the window: the graphics callbacks, the command line, the window
// size, the input checks and the first load. Returns nothing when the viewer should go on
// to its window, else the exit status (VIEWER_USAGE_STATUS for usage and refused input,
// the library's status for a failed load).
std::optional<int> viewerStart(int argc, const char *const *argv);
