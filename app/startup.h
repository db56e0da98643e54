// Start-up: the command line, the window size, the input's format and the loads of
// light fields (at start and from the data-set commands).
#pragma once

#include <optional>
#include <string>

// Results of detectInputFormat.
constexpr int INPUT_LID = 0;         // a .lid description file (refused)
constexpr int INPUT_LIF = 1;         // a LIF file of version 1.0
constexpr int INPUT_LIF_VERSION = 2; // a LIF file of another version (refused)
constexpr int INPUT_GZIP = 3;        // gzip-compressed (the loader decompresses it)
constexpr int INPUT_UNKNOWN = 4;     // not recognised (refused)
constexpr int INPUT_UNOPENABLE = 5;  // cannot be opened (refused)

constexpr int VIEWER_MAX_TOKENS = 9;     // command-line tokens read; the rest are ignored
constexpr int VIEWER_USAGE_STATUS = 255; // exit status -1 as the process reports it

// Writes the usage text with `program` in its placeholder to standard error. The caller
// ends with VIEWER_USAGE_STATUS.
void printUsage(const char *program);

// Reads the option tokens argv[1..argc-1] (at most VIEWER_MAX_TOKENS of them) into the
// viewer's settings; light_field_path becomes "app.lif" when no file is named. Returns
// 0, or VIEWER_USAGE_STATUS after the usage text (and the message that explains it).
int parseArguments(int argc, const char *const *argv);

// The window size from the settings: the size formula, then LF_WIN_SIZE, then the bounds
// 1..1024 of each dimension.
void viewerWindowSize();

// The format of the file at `path`, from its first line or else its extension; reports
// why a file is refused (nothing for a .lid file). The file is opened read-only.
int detectInputFormat(const char *path);

// Creates a fresh library context and loads light_field_path into it ("Reading light
// field file ..." on standard output). Returns 0, or the library's failure status after
// the problem was reported.
int loadLightField();

// The data-set commands: loads `path` as the light field; if that fails the problem is
// reported (stderr and a message box) and the current light field stays.
void viewerOpenDataSet(const char *path);

// Makes the library's graphics callbacks the viewer's: viewerGetView and
// viewerPresentFrame.
void viewerInstallGraphics();

// Everything before the window: the graphics callbacks, the command line, the window
// size, the input checks and the first load. Returns nothing when the viewer should go on
// to its window, else the exit status (VIEWER_USAGE_STATUS for usage and refused input,
// the library's status for a failed load).
std::optional<int> viewerStart(int argc, const char *const *argv);
