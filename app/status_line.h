// The status line under the rendering area: what the viewer shows there, composed from
// its state.
#pragma once

#include <string>

// The text of the status line: the name of the light field on screen (its file name
// without the folder), then the focus and aperture when they are not the ST plane and the
// pinhole ("app.lif · Foco: 2.35 · Abertura: 2").
std::string viewerStatusText();

// Hands viewerStatusText() to the platform when it differs from what it last showed.
void viewerShowStatus();
