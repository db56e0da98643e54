// Light fields for the viewer: recognising the input's format, loading the field named by
// the settings, and replacing the field on screen (the data-set commands, "Abrir…").
#pragma once

#include <string>

// Results of detectInputFormat.
constexpr int INPUT_LID = 0;         // a .lid description file (refused)
constexpr int INPUT_LIF = 1;         // a LIF file of version 1.0
constexpr int INPUT_LIF_VERSION = 2; // a LIF file of another version (refused)
constexpr int INPUT_GZIP = 3;        // gzip-compressed (the loader decompresses it)
constexpr int INPUT_UNKNOWN = 4;     // not recognised (refused)
constexpr int INPUT_UNOPENABLE = 5;  // cannot be opened (refused)
constexpr int INPUT_ZSTD = 6;        // Zstandard-compressed (the loader decompresses it)

// The format of the file at `path`, from its first line or else its extension; reports
// why a file is refused (nothing for a .lid file). The file is opened read-only.
int detectInputFormat(const char *path);

// Creates a fresh library context and loads light_field_path into it ("Reading light
// field file ..." on standard output). Returns 0, or the library's failure status after
// the problem was reported.
int loadLightField();

// Why a file is not opened, in the user's language (Portuguese, for the message box) and
// in English (for standard error); neither ends with a full stop.
struct ViewerRefusal {
  std::string pt, en;
};

// The checks of detectInputFormat on the file at `path`, without reporting, and a refusal
// of folders, pipes and devices before anything opens them: false when the file may be
// loaded (a LIF or gzip file), else true with the reason in *why (missing, not a regular
// file, unreadable, a .lid file, another LIF version, not LIF).
bool viewerInputRefused(const char *path, ViewerRefusal *why);

// Reports that `path` was not opened: a message box in Portuguese naming the file, the
// folder it was looked for in and the reason, and one line on standard error
// ("Error: Cannot read NAME in FOLDER: reason").
void viewerReportRefusal(const char *path, const ViewerRefusal &why);

// Loads `path` in place of the field on screen: a fresh library context, "Reading light
// field file ...", one read batch (LIF or gzip LIF), with the library's own reports kept
// off standard error. With `check_format` the file first passes the checks of the command
// line's input (viewerInputRefused). Returns true when the field was replaced
// (light_field_path is then `path`); otherwise the field on screen, its context and
// light_field_path stay, and the failure was reported with viewerReportRefusal (the
// library's reason for a file that is damaged).
bool viewerReplaceField(const char *path, bool check_format);

// The data-set commands: loads `path` as the light field; if that fails the problem is
// reported (stderr and a message box) and the current light field stays.
void viewerOpenDataSet(const char *path);
