// Running the viewer's window on Qt once start-up has loaded the light field.
#pragma once

// Connects to the display, creates the main window at the start-up size and runs the
// event loop. Returns the quit code, or 1 after reporting that no display can be reached.
int viewerRunQt(int argc, char **argv);
