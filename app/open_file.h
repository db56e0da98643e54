// Opening any light field from the viewer: "Abrir…" with the platform's file chooser,
// files dropped on the window, and the entries of "Recentes".
#pragma once

#include <string>

// Opens `path` as the command line's input is opened (the same checks, LIF or gzip LIF):
// on success the field replaces the one on screen, the camera, focus and aperture go to
// the starting ones (as Space puts them) and the file heads "Recentes"; on failure a
// message box and one line on standard error say which file, where and why, and the
// field on screen stays. Returns whether the field was replaced.
bool viewerOpenFile(const std::string &path);

// "Abrir…": asks the platform for a file, starting in the folder of the field on screen,
// and opens it; nothing happens when the user cancels.
void viewerOpenChosenFile();

// The folder the file chooser of "Abrir…" starts in: that of the field on screen,
// absolute.
std::string viewerFieldFolder();

// True for the names a drop opens: ending in ".lif" or ".lif.gz", in any case.
bool viewerDroppable(const std::string &path);

// The files dropped on the window (the platform's droppedFiles): the first is opened when
// it is droppable and refused with a message box otherwise; the others are ignored with a
// line on standard error.
void viewerDropFiles();

// A command of "Recentes" (CMD_RECENT_FIRST + i): opens entry i as last shown. Returns
// false for an identifier outside the submenu.
bool viewerRecentCommand(int id);
