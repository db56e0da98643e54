// The viewer's command line: options into the viewer's settings, the usage text and the
// window size.
#pragma once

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
