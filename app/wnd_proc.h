// The window procedure: every message of the main window, in the Win32 vocabulary of
// app/messages.h, and the redraw through the library.
#pragma once

#include <cstdint>

// Handles one message. Returns 0 for the messages it handles, else what the platform's
// default handling returns. Preconditions: viewerSetPlatform was called and the library
// context holds the light field.
intptr_t viewerWndProc(void *window, unsigned message, uintptr_t wparam, intptr_t lparam);

// One redraw: a draw batch on all slabs with `filter` as the filter value of this batch
// (filter_attributes is back as it was afterwards). Skipped while the window is
// minimised.
void redrawView(int filter);

// Called at the start of every redraw with the filter value of its batch (for tests and
// benchmarks that follow the redraws); null turns it off.
using ViewerRedrawObserver = void (*)(int filter);
void viewerSetRedrawObserver(ViewerRedrawObserver observer);
