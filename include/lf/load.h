// Loading a whole light field, from a LIF file or a gzip-compressed LIF file.
//
//     lfInit();
//     if (lfLoadFile("field.lif.gz") != 0)
//       std::fprintf(stderr, "%s\n", lfFailureReason()); // lf/status.h
//
// A gzip file is recognised by its first two bytes (0x1f 0x8b) whatever its name. A
// failed load never ends the process and leaves the context as it was: the slabs keep
// what they held. Its reports go to standard error, the last of them "Error: Cannot
// read <name>".
#pragma once

#include "lf/lf.h"

// Read method of lfReadFile: a LIF light field, plain or gzip-compressed. The method
// LF_METHOD_READ_LIF of lfRead takes plain LIF files only.
constexpr int LF_METHOD_READ_SOURCE = 34;

// Loads the LIF file at `path`, plain or gzip-compressed, into the current context
// (made first when there is none) with one read batch on all slabs: lfBegin
// (LF_ALL_SLABS), lfReadFile, lfEnd. Returns 0, or the failure status (1) after the
// problem and "Cannot read <path>" have been reported; lfFailureReason() then holds the
// first report.
int lfLoadFile(const char *path);

// Queues a read of the LIF file at `path`, plain or gzip-compressed, in the open batch;
// otherwise as lfRead(LF_METHOD_READ_LIF, attrs, path), messages included. A gzip file is
// decompressed again in every pass of the batch that reads it.
void lfReadFile(const double *attrs, const char *path);

// True when the file at `path` starts with the gzip magic bytes (false when it cannot be
// read).
bool lfIsGzipFile(const char *path);
