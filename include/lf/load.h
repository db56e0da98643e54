// Loading a whole light field, from a LIF file or from LIF bytes in memory, either of
// them plain or gzip-compressed.
//
//     lfInit();
//     if (lfLoadFile("field.lif.gz") != 0)
//       std::fprintf(stderr, "%s\n", lfFailureReason()); // lf/status.h
//     lfLoadMemory(bytes, byte_count, "download.lif");   // the same, from memory
//
// Bytes in memory pass exactly the checks of a file, with the same messages (naming the
// bytes as the caller does) and the same light field. A failed load never ends the
// process and leaves the context as it was: the slabs keep what they held. Its reports
// go to standard error, the last of them "Error: Cannot read <name>".
//
// Gzip input (recognised by its first two bytes, 0x1f 0x8b, whatever its name) is
// decompressed into memory; nothing is written to disk. The header comes first; then
// only the channels of its checked layout are kept, and the stream is decompressed no
// further than the end of the last of them, but for a look of 64 KiB for the stream's
// end (whose checksum is then verified). So what a stream holds beyond the layout is
// ignored, the memory taken follows the layout, never the stream's expansion, and a
// stream damaged or cut short before the layout's end is refused.
#pragma once

#include <cstddef>

#include "lf/lf.h"

// Read method of lfReadFile and lfReadMemory: a LIF light field, plain or
// gzip-compressed. The method LF_METHOD_READ_LIF of lfRead takes plain LIF files only.
constexpr int LF_METHOD_READ_SOURCE = 34;

// LIF bytes, plain or gzip-compressed, held by the caller.
struct LFMemorySource {
  const void *data; // the bytes: they must stay unchanged until the batch's lfEnd returns
  size_t size;      // bytes at data (0 is allowed: an empty file)
  const char *name; // what messages call the bytes (copied when queued); null: LF_MEMORY_NAME
};
constexpr const char *LF_MEMORY_NAME = "(memory)";

// Loads the LIF file at `path`, plain or gzip-compressed, into the current context
// (made first when there is none) with one read batch on all slabs: lfBegin
// (LF_ALL_SLABS), lfReadFile, lfEnd. Returns 0, or the failure status (1) after the
// problem and "Cannot read <path>" have been reported; lfFailureReason() then holds the
// first report.
int lfLoadFile(const char *path);

// As lfLoadFile for the `size` bytes at `data`, which messages call `name` (null:
// LF_MEMORY_NAME). The bytes are only read, never kept: the caller may free them on
// return.
int lfLoadMemory(const void *data, size_t size, const char *name);

// Queue a read of the LIF file at `path`, or of the bytes *source describes, plain or
// gzip-compressed, in the open batch; otherwise as lfRead(LF_METHOD_READ_LIF, attrs,
// path), messages included. The record *source is copied; its bytes are read during
// lfEnd. Gzip input is decompressed again in every pass of the batch that reads it.
void lfReadFile(const double *attrs, const char *path);
void lfReadMemory(const double *attrs, const LFMemorySource *source);

// True when the file at `path` starts with the gzip magic bytes (false when it cannot be
// read).
bool lfIsGzipFile(const char *path);
