// The three containers a LIF light field travels in: a plain LIF file, a gzip stream of
// one (".lif.gz") and a Zstandard stream of one (".lif.zst"). Inside either stream is a
// plain LIF file, byte for byte, so `gzip -d` or `zstd -d` gives a file that any LIF
// reader loads.
//
//     lfBegin(LF_ALL_SLABS, nullptr);
//     lfWriteFile(end, "field.lif.zst");   // the container follows the name
//     lfEnd();
//
// Reading recognises the container by its first bytes, whatever the name (lf/load.h).
// Writing chooses it by the name, which must end in ".lif", ".lif.gz" or ".lif.zst"
// (letter case aside); another name is refused, so a file's name always says what it
// holds.
//
// Zstandard streams are written with long-distance matching and a window that holds the
// whole file up to 32 MiB (LF_ZSTD_WRITE_WINDOW_LOG): a codeword index stream repeats
// itself from one view to the next, hundreds of kilobytes apart, which a short window
// cannot reach, and the page's decoder reaches back no further than 32 MiB. They record
// the content size and a checksum. Readers accept windows up to 128 MiB
// (LF_ZSTD_MAX_WINDOW_LOG, what the `zstd` program decodes without options), concatenated
// frames and skippable frames.
#pragma once

#include "lf/lf.h"

enum LFContainer {
  LF_CONTAINER_NONE = -1, // not a light-field name (writing), or an unreadable file
  LF_CONTAINER_LIF = 0,   // a plain LIF file
  LF_CONTAINER_GZIP = 1,  // gzip (first bytes 1f 8b)
  LF_CONTAINER_ZSTD = 2,  // Zstandard (first bytes 28 b5 2f fd, or a skippable frame)
};

// Largest Zstandard window the reader accepts, as a base-2 logarithm: 128 MiB.
constexpr int LF_ZSTD_MAX_WINDOW_LOG = 27;
// Largest window the writer uses: 32 MiB.
constexpr int LF_ZSTD_WRITE_WINDOW_LOG = 25;
// Zstandard level of files the library writes (1..22), unless LF_ATTR_ZSTD_LEVEL says.
constexpr int LF_ZSTD_DEFAULT_LEVEL = 19;
// Attribute of lfWriteFile: LF_ATTR_ZSTD_LEVEL level, 1..22 (a ".lif.zst" name only).
constexpr int LF_ATTR_ZSTD_LEVEL = 293;

// The container that a file written under `name` holds: LF_CONTAINER_LIF for "x.lif",
// LF_CONTAINER_GZIP for "x.lif.gz", LF_CONTAINER_ZSTD for "x.lif.zst" (any letter case);
// LF_CONTAINER_NONE for any other name.
LFContainer lfContainerOfName(const char *name);
// The container of the file at `path` by its first bytes (LF_CONTAINER_NONE when it
// cannot be read; a file that is neither stream counts as plain LIF), and of `size`
// bytes at `data`.
LFContainer lfContainerOfFile(const char *path);
LFContainer lfContainerOfBytes(const void *data, size_t size);
// "lif", "gzip", "zstd" ("none" for LF_CONTAINER_NONE).
const char *lfContainerName(LFContainer container);
// Why a light field may not be written under `name` ("" when it may): the endings that
// are accepted, and the one the name most likely meant.
const char *lfContainerNameProblem(const char *name);

// Write method of lfWriteFile: a LIF file in the container its name asks for. The method
// LF_METHOD_WRITE_LIF of lfWrite writes a plain LIF file under any name.
constexpr int LF_METHOD_WRITE_FILE = 34;

// Queue a write of the active slabs to `path` in the open batch, in the container that
// lfContainerOfName gives; otherwise as lfWrite(LF_METHOD_WRITE_LIF, attrs, path): the
// plain file is made beside the target and only a complete file, compressed, replaces
// it. A name without a container fails the batch when it runs, with
// lfContainerNameProblem's message.
void lfWriteFile(const double *attrs, const char *path);
