// The Zstandard container of LIF files: its decoder for compressed input
// (lf/io/packed_lif.h) and its encoder for the writer (lf/container.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "lf/io/packed_lif.h"

// Whether `size` bytes at `bytes` begin a Zstandard frame or a skippable frame.
bool lfZstdMagic(const uint8_t *bytes, size_t size);

// A decoder of the frames in `in`, one after the other, skippable frames skipped; bytes
// after a frame that do not start another are ignored. A frame whose window exceeds
// 2^LF_ZSTD_MAX_WINDOW_LOG bytes is refused as damage. Messages name the input `name`.
std::unique_ptr<LFDecompressor> lfZstdDecompressor(std::unique_ptr<LFPackedInput> in,
                                                   const char *name);

// Compresses the `size` bytes of `in` from its start into `out` as one frame at `level`
// (1..22), with its content size, a checksum, long-distance matching and a window that
// holds the whole input (at most 2^LF_ZSTD_WRITE_WINDOW_LOG bytes). Returns false after
// reporting why (messages name the output `name`).
bool lfZstdPack(FILE *in, int64_t size, FILE *out, int level, const char *name);
