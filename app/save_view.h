// "Guardar Vista…": the view on screen as an image at the rendering area's resolution,
// written where the user chooses through the platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Draws viewerScreenView() (app/screen_view.h) into `rgb` as 8-bit RGB rows, top row first
// (width x height x 3 bytes). Returns 0, or the library's failure status after its report.
int viewerViewImage(std::vector<uint8_t> *rgb, int *width, int *height);

// The name "Guardar Vista…" offers: NAME-view.png beside the field on screen, for a field
// NAME.lif or NAME.lif.gz (absolute).
std::string viewerSuggestedViewPath();

// "Guardar Vista…": asks the platform for a PNG name (viewerSuggestedViewPath() offered)
// and has it write viewerViewImage() there. A failure is reported in a message box and
// on standard error; nothing happens when the user cancels.
void viewerSaveView();
