// The status line under the rendering area: what the viewer shows there, composed from
// its state.
#pragma once

#include <string>

// The text of the status line: the name of the light field on screen (its file name
// without the folder); the camera while "Mostrar câmara" is on (viewerCameraStatus); the
// focus and aperture when they are not the ST plane and the pinhole ("app.lif · Foco:
// 2.35 · Abertura: 2"); the depth items that are on; that the view shows nothing, and
// why, when the eye is outside every slab's field of view; then the note of the last
// command or click (what it did, or why it did nothing).
std::string viewerStatusText();
// "Olho 0.3, 0.2, 2.1 · Centro 0, 0, 0 · Campo 30°" (4 significant digits; "Copiar
// Vista" gives the exact values).
std::string viewerCameraStatus();
// True when a slab of the field holds samples and the view on screen sees none of them.
bool viewerShowsNothing();

// Hands viewerStatusText() to the platform when it differs from what it last showed.
void viewerShowStatus();
