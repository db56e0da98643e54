// What a read stage reads: a LIF file by name, plain or gzip-compressed, with the name
// its messages give it. The record travels as the read operator's argument.
#pragma once

#include <cstdint>
#include <cstdio>

#include "lf/io/lif_header.h"
#include "lf/lf.h"

struct LFReadSource {
  const char *name; // what messages call the source
  const char *path; // the file to read
};

// A new record for the file at `path`, named `name` (path when null), with both strings
// in the same allocation: released with std::free, as the queue releases a read's arg.
LFReadSource *lfNewReadSource(const char *path, const char *name);

// Opens the source and parses its header as ReadLIFHdr does, messages naming the source
// by its name. A gzip-compressed file (recognised by its first two bytes, 0x1f 0x8b) is
// decompressed first, at most LF_MAX_DECOMPRESSED_BYTES of it. Returns the open stream,
// or null after reporting why; *out and the scratch records' shared records then still
// belong to the caller (lfReleaseParse, delete). `gzip`, when given, tells whether the
// source was gzip-compressed.
FILE *lfOpenLIFSource(const LFReadSource *source, slabHdr **out, LFSlab **scratch, int count,
                      bool *gzip = nullptr);
