// Gzip-compressed LIF input, decompressed into memory only as far as the header's layout
// reaches: first the header, then, once the caller has parsed and checked it, the
// channels it will read. Nothing is written to disk.
//
// A stream may hold several gzip members one after the other. What it holds beyond the
// end of the layout is not decompressed, except for a look of LF_GZIP_LOOK_AHEAD bytes
// for the stream's end, so that the checksum of a stream that ends there is verified
// and damage or a cut within that reach is refused like damage before it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>
#include <zlib.h>

#include "lf/io/lif_image.h"

// Decompressed bytes examined past the end of the layout.
constexpr int64_t LF_GZIP_LOOK_AHEAD = 64 * 1024;

// A part of the data region to keep: `size` bytes from `offset` bytes past the header.
struct LFDataRange {
  int64_t offset, size;
};

class LFGzipLIF {
public:
  // Reads the compressed bytes from `file` (taken over and closed by the destructor) or
  // from `size` bytes at `data` (the caller's, kept until the destructor). `name` is what
  // messages call the input.
  LFGzipLIF(FILE *file, const char *name);
  LFGzipLIF(const void *data, size_t size, const char *name);
  ~LFGzipLIF();
  LFGzipLIF(const LFGzipLIF &) = delete;
  LFGzipLIF &operator=(const LFGzipLIF &) = delete;

  // Decompresses the header: the bytes up to and including the first NUL, or the whole
  // stream when it ends first, at most LF_MAX_HEADER_BYTES. Returns false after
  // reporting damage or a header longer than the limit.
  bool inflateHeader();
  const std::vector<uint8_t> &header() const { return header_; }

  // Decompresses the data region up to `end` bytes past the header (fewer when the stream
  // ends first), keeping the bytes of the `n` ranges at `keep` (each inside 0..end), then
  // looks ahead for the stream's end. Returns an image of the header and the kept bytes
  // whose size is the header plus the data decompressed, or null after reporting damage
  // or a lack of memory.
  LFImage *inflateData(const LFDataRange *keep, int n, int64_t end);

private:
  // Decompresses up to n bytes into out. Returns the bytes made (0 when the last member
  // has ended), or -1 after reporting damage.
  int64_t inflateSome(uint8_t *out, int64_t n);
  bool refill();
  bool nextMember();
  void damaged(const char *what);

  z_stream zs_{};
  bool ready_ = false; // inflateInit2 succeeded
  bool ended_ = false; // the last member has ended
  FILE *file_ = nullptr;
  const uint8_t *cursor_ = nullptr; // memory input: the first byte not handed to zlib
  const uint8_t *end_ = nullptr;    // memory input: its end
  std::vector<uint8_t> in_;         // file input buffer
  const char *name_;
  std::vector<uint8_t> header_; // the header, its NUL included
  std::vector<uint8_t> carry_;  // data bytes decompressed with the header's last chunk
};
