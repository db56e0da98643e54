// Light fields for the viewer: recognising the input's format, loading the field named by
// the settings, and the data-set commands that replace it.
#pragma once

// Results of detectInputFormat.
constexpr int INPUT_LID = 0;         // a .lid description file (refused)
constexpr int INPUT_LIF = 1;         // a LIF file of version 1.0
constexpr int INPUT_LIF_VERSION = 2; // a LIF file of another version (refused)
constexpr int INPUT_GZIP = 3;        // gzip-compressed (the loader decompresses it)
constexpr int INPUT_UNKNOWN = 4;     // not recognised (refused)
constexpr int INPUT_UNOPENABLE = 5;  // cannot be opened (refused)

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
