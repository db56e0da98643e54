// LIF bytes held in memory, read through a stdio stream so that the header parser and the
// block reader treat them exactly as they treat a file.
//
// An image holds ranges of file positions: the caller's buffer as one range, or the
// header and the channels that a gzip stream's layout needs, decompressed. A read at a
// position that no range holds finds the end of the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct LFImageRange {
  int64_t begin;               // file position of the range's first byte
  int64_t end;                 // file position after its last byte, as declared
  const uint8_t *borrowed;     // the caller's bytes (end - begin of them), or null
  std::vector<uint8_t> filled; // the image's own bytes from begin on, when not borrowed
  int64_t held() const { return borrowed ? end - begin : int64_t(filled.size()); }
  const uint8_t *bytes() const { return borrowed ? borrowed : filled.data(); }
};

struct LFImage {
  std::vector<LFImageRange> ranges; // ascending, not overlapping
  int64_t size = 0;                 // the file's length: where SEEK_END is
};

// A read-only stream over the image, which it takes over (freed when the stream is
// closed). Returns null when no stream can be made (the image is freed then too).
FILE *lfOpenImage(LFImage *image);
// An image of `size` bytes at `data`, which must outlive the stream.
LFImage *lfBorrowedImage(const void *data, int64_t size);
