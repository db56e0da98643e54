// Reading what a load keeps in one pass over the data region: the kept slabs' channels, their
// codebooks and depth, taken in file order, every byte once, in large reads, never seeking
// back, straight into the buffers that become the slabs' samples, codewords and depth.
// Codeword indices are checked as they arrive (below their codebook's codewords, within 16
// bits) and widened from 1 or 4 bytes to the 16 bits they take in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "lf/io/lif_header.h"
#include "lf/io/packed_lif.h"
#include "lf/lf.h"

// The data region's bytes, handed out in ascending order of position.
struct LFLayoutPart;

class LFDataSource {
public:
  virtual ~LFDataSource() = default;
  // Reads exactly n bytes from data offset `at` (at or past the end of the last read) into
  // out; out null: the bytes are passed over. Returns 1; 0 when the source ends first (not
  // reported: reportShort tells it); -1 after the source reported damage.
  virtual int read(int64_t at, uint8_t *out, int64_t n) = 0;
  // Reports that the source ended within `part`.
  virtual void reportShort(const slabHdr *hdr, const LFLayoutPart &part);
  // After the last read: true when the source is sound to its end (a compressed stream
  // looks for its end and checks its checksum); false after a report.
  virtual bool finish() { return true; }
};

// A source over the open LIF stream of `hdr`: positional reads of its descriptor when it
// has one (a file: no seek at all), else forward seeks and reads of the stream.
class LFStreamSource : public LFDataSource {
public:
  explicit LFStreamSource(const slabHdr *hdr) : hdr_(hdr) {}
  int read(int64_t at, uint8_t *out, int64_t n) override;

private:
  const slabHdr *hdr_;
};

// A compressed source's data region, decompressed as it is read (lf/io/packed_lif.h).
class LFPackedSource : public LFDataSource {
public:
  LFPackedSource(LFPackedLIF *packed, slabHdr *hdr) : packed_(packed), hdr_(hdr) {}
  int read(int64_t at, uint8_t *out, int64_t n) override;
  // As a short file is told: the channel "extends past the end of the file", whose size
  // becomes what the stream held (hdr->file_size).
  void reportShort(const slabHdr *hdr, const LFLayoutPart &part) override;
  bool finish() override { return packed_->lookAhead(); }

private:
  LFPackedLIF *packed_;
  slabHdr *hdr_;
};

// One channel's bytes and where they go.
struct LFLayoutPart {
  int64_t offset, size; // in the data region, as the header places them
  uint8_t *dest;        // `size` bytes, or for indices 2 bytes per index
  int index_width;      // 0: bytes as they are; 1, 2 or 4: codeword indices of that width
  const LFSlab *slab;   // indices: the checked description they belong to (for the checks
                        // and messages)
  const char *what;     // what messages call the channel: "slab 3", "codebook 0",
                        // "depth disparity 3", ...
};

// Reads every part from `source` into its destination. Returns false after reporting the
// first problem: a bad index (naming its slab and tile), or a source that ends early.
bool lfReadLayout(const slabHdr *hdr, LFDataSource *source, const std::vector<LFLayoutPart> &parts);
