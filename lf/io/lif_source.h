// What a read stage reads: a LIF light field, plain or compressed (lf/container.h), from a file by
// name or from bytes in the caller's memory, with the name its messages give it. The
// record travels as the read operator's argument.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "lf/container.h"
#include "lf/io/lif_header.h"
#include "lf/io/packed_lif.h"
#include "lf/lf.h"

struct LFReadSource {
  const char *name;    // what messages call the source
  const char *path;    // the file to read, or null for bytes in memory
  const uint8_t *data; // the bytes in memory (the caller's; they outlive the batch)
  int64_t size;        // bytes at data
};

// A new record for the file at `path`, or for `size` bytes at `data` when path is null,
// named `name` (the path when null), with its strings in the same allocation: released
// with std::free, as the queue releases a read's arg.
LFReadSource *lfNewReadSource(const char *path, const char *name, const void *data = nullptr,
                              int64_t size = 0);

// A source opened for reading.
struct LFOpenedSource {
  slabHdr *hdr = nullptr; // the parsed header (the caller's to release), null when none
  FILE *file = nullptr;   // the LIF bytes as a stream, once they can be read
  LFContainer container = LF_CONTAINER_LIF; // what the source's first bytes say it is
  std::unique_ptr<LFPackedLIF> pending;     // compressed: the data region still to decompress
  bool packed() const { return container != LF_CONTAINER_LIF; }
};

// Opens the source and parses its header as ReadLIFHdr does, messages naming the source
// by its name. A plain source's stream is ready at once. A compressed source (gzip or
// Zstandard by its first bytes) has only its header decompressed and no stream yet; until
// lfInflateSource makes one, hdr->file_size is LF_MAX_DECOMPRESSED_BYTES, the most it may
// decompress to. Returns false after reporting why; out->hdr and the scratch records'
// shared records then still need releasing (lfReleaseParse, delete).
bool lfOpenSource(const LFReadSource *source, LFOpenedSource *out, LFSlab **scratch, int count);
// For a compressed source: decompresses its data region up to `end` bytes past the header,
// keeping only the bytes of the `n` ranges at keep (each inside 0..end), and makes
// out->file over the header and them; hdr->file_size becomes the bytes decompressed
// (header included, at most the header plus end). Returns false after reporting damage.
bool lfInflateSource(LFOpenedSource *out, const LFDataRange *keep, int n, int64_t end);
