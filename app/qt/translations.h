// Qt's own texts (file dialogs, message boxes, buttons) in Portuguese, as the menus are.
#pragma once

// Installs Qt's Portuguese translations from Debian's qt6-translations-l10n: the European
// ones where Qt has them, the Brazilian ones (which are complete) for the rest, and makes
// Portuguese (Portugal) the default locale. Returns false when neither could be loaded
// (the dialogs then stay in English). Call once a QApplication exists.
bool viewerInstallTranslations();
