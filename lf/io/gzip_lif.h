// The gzip container of LIF files: its decoder for compressed input (lf/io/packed_lif.h)
// and its encoder for the writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "lf/io/packed_lif.h"

// A decoder of the gzip members in `in`, one after the other; bytes after a member that
// do not start another are ignored, as gzip ignores them. Messages name the input `name`.
std::unique_ptr<LFDecompressor> lfGzipDecompressor(std::unique_ptr<LFPackedInput> in,
                                                   const char *name);

// Compresses the `size` bytes of `in` from its start into `out` as one gzip member at
// level 9. Returns false after reporting why (messages name the output `name`).
bool lfGzipPack(FILE *in, int64_t size, FILE *out, const char *name);
