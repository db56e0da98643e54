// "Copiar Vista": the lumarel-render command line that draws, byte for byte, the image
// "Guardar Vista…" saves of the view on screen, put on the clipboard.
#pragma once

#include <string>

// The command for viewerScreenView() (app/screen_view.h) with its image written to
// `output`: the field's absolute path, every number as the shortest text that reads back
// the same, paths quoted for a POSIX shell where they need it.
std::string viewerViewCommand(const std::string &output);

// "Copiar Vista": viewerViewCommand(viewerSuggestedViewPath()) to the platform's
// clipboard and standard output; the status line says so.
void viewerCopyView();
