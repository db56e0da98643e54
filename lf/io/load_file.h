// Loading a whole light field from a file: the entry the viewer and every tool use.
#pragma once

#include <string>

// Loads the LIF file at `path` (or a gzip-compressed LIF file, recognised by its
// magic bytes and decompressed in-process with zlib into a private temporary file
// that is removed afterwards) into the current context with one read batch on all
// slabs: lfBegin(LF_ALL_SLABS), lfRead(33, {LF_ATTR_END}, path), lfEnd(). Failures do
// not end the process: returns 0 on success, else the failure status (1) after the
// problem and "Cannot read <path>" have been reported on standard error.
int lfLoadFile(const char *path);

// As lfLoadFile for a plain LIF file (no gzip check); messages name the file by
// lfDisplayName(path).
int lfLoadPlainFile(const char *path);

// A LIF file ready to be read: the file itself, or the decompressed temporary copy of a
// gzip file, which messages call by the user's name. The copy is removed (and its
// name forgotten) when this is destroyed.
struct LFPlainLIF {
  std::string read_path; // the file to open
  std::string temp;      // the temporary copy, or empty
  bool gzip = false;     // the input was gzip-compressed
  LFPlainLIF() = default;
  LFPlainLIF(const LFPlainLIF &) = delete;
  LFPlainLIF &operator=(const LFPlainLIF &) = delete;
  ~LFPlainLIF();
};
// Fills `out` for the file at `path`, decompressing it when it is gzip-compressed.
// Returns false after reporting the problem and "Cannot read <path>".
bool lfPlainLIF(const char *path, LFPlainLIF *out);

// True when the file at `path` starts with the gzip magic bytes 0x1f 0x8b.
bool lfIsGzipFile(const char *path);
// Decompresses the gzip file at `path` into a new temporary file and returns its name
// (the caller removes it), or an empty string after reporting the problem. The output
// is limited to LF_MAX_DECOMPRESSED_BYTES.
std::string lfGunzipToTemp(const char *path);
