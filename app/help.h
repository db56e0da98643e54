// "Ajuda": the viewer's controls, as "Controlos" (F1) shows them.
#pragma once

// The controls, one per line (UTF-8, Portuguese like the menus): every mouse action, key
// and shortcut of the viewer.
const char *viewerHelpText();

// "Controlos": shows viewerHelpText() through the platform.
void viewerShowHelp();
