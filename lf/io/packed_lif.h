// Compressed LIF input (gzip or Zstandard), decompressed into memory only as far as the
// header's layout reaches: first the header, then, once the caller has parsed and checked
// it, the channels it will read. Nothing is written to disk.
//
// A stream may hold several members or frames one after the other. What it holds beyond
// the end of the layout is not decompressed, except for a look of LF_PACKED_LOOK_AHEAD
// bytes for the stream's end, so that the checksum of a stream that ends there is
// verified and damage or a cut within that reach is refused like damage before it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "lf/io/lif_image.h"

// Decompressed bytes examined past the end of the layout.
constexpr int64_t LF_PACKED_LOOK_AHEAD = 64 * 1024;

// A part of the data region to keep: `size` bytes from `offset` bytes past the header.
struct LFDataRange {
  int64_t offset, size;
};

// Compressed bytes, from a file or from the caller's memory, handed out in pieces.
class LFPackedInput {
public:
  // Reads `file` (taken over and closed by the destructor), or `size` bytes at `data`
  // (the caller's, kept until the destructor).
  explicit LFPackedInput(FILE *file);
  LFPackedInput(const void *data, size_t size);
  ~LFPackedInput();
  LFPackedInput(const LFPackedInput &) = delete;
  LFPackedInput &operator=(const LFPackedInput &) = delete;

  // Makes the bytes not yet used (the `unused` last ones of the previous piece, which
  // the caller has not consumed) the start of the next piece, followed by as many more
  // as are at hand, at most `most` in all. Returns false when no byte was added.
  bool refill(size_t unused, size_t most);
  const uint8_t *data() const { return piece_; }
  size_t size() const { return piece_size_; }

private:
  FILE *file_ = nullptr;
  std::vector<uint8_t> buffer_;                      // file input
  const uint8_t *cursor_ = nullptr, *end_ = nullptr; // memory input not yet in a piece
  const uint8_t *piece_ = nullptr;
  size_t piece_size_ = 0;
};

// One stream format's decoder over an LFPackedInput.
class LFDecompressor {
public:
  virtual ~LFDecompressor() = default;
  // Decompresses up to n bytes into out. Returns the bytes made (0 when the stream has
  // ended), or -1 after reporting damage (messages name the input `name`).
  virtual int64_t decompress(uint8_t *out, int64_t n) = 0;
};

// "<name>: the compressed data is damaged (<what>)", through lfError.
void lfReportDamage(const char *name, const char *what);

class LFPackedLIF {
public:
  // `name` is what messages call the input (kept, not copied).
  LFPackedLIF(std::unique_ptr<LFDecompressor> decoder, const char *name);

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

  // Or the data region read in order and kept nowhere: n bytes from data offset `at` (at or
  // past the end of the last read; what lies before it is decompressed and passed over)
  // decompressed straight into out (null: passed over too). When the stream ends first,
  // dataRead() says how far it reached.
  // Returns 1; 0 when the stream ends first; -1 after reporting damage.
  int readData(int64_t at, uint8_t *out, int64_t n);
  int64_t dataRead() const { return pos_; }
  // After the last readData, as inflateData does after its layout: decompresses up to
  // LF_PACKED_LOOK_AHEAD bytes more to find the stream's end and verify its checksum.
  // False after reporting damage.
  bool lookAhead();

private:
  // Up to n data bytes at pos_ into out (null: a scratch chunk), the header's carry first;
  // advances pos_. The bytes made, 0 at the stream's end, -1 after reporting damage.
  int64_t take(uint8_t *out, int64_t n);

  std::unique_ptr<LFDecompressor> decoder_;
  const char *name_;
  std::vector<uint8_t> header_; // the header, its NUL included
  std::vector<uint8_t> carry_;  // data bytes decompressed with the header's last chunk
  size_t carried_ = 0;          // readData: the carry's bytes handed out
  int64_t pos_ = 0;             // readData: data bytes decompressed so far
  std::vector<uint8_t> chunk_;  // readData: where bytes passed over go
};
