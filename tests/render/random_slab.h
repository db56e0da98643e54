// A prepared slab of random 4-byte samples for the kernel tests: raw (tiled as LF_TILE
// tiles raw arrays) or vector-quantised (random codewords of 2^tile_bits samples and
// random codeword numbers, some of them beyond the codebook, which the kernels clamp to
// its last codeword), in a fresh context whose frame is one row `row_width` pixels wide.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "lf/lf.h"
#include "lf/render/draw_state.h"

namespace rtest {

struct RandomSlab {
  LFShared sh{};
  LFSlab slab{};
  std::mt19937 rng;

  // n: samples along u, v, s, t; tile_bits: log2 tile sizes; codewords: the codebook size
  // of a vector-quantised slab. Codeword numbers beyond the codebook occur when
  // `out_of_range` is set.
  RandomSlab(const int n[4], const int tile_bits[4], bool vq, int codewords, unsigned seed,
             int row_width, bool out_of_range = true);
  ~RandomSlab();
  RandomSlab(const RandomSlab &) = delete;
  RandomSlab &operator=(const RandomSlab &) = delete;

  // Coordinates across each axis and up to a sample beyond it at both ends.
  std::vector<LFSpanCoord> randomSpan(int count);

  // Byte k of the sample at (iu, iv, is, it) read from the arrays as their layout says
  // (each index within its axis, or one past it where the tables repeat the last entry);
  // a codeword number beyond the codebook reads its last codeword.
  int sample(int iu, int iv, int is, int it, int k) const;

private:
  uint8_t *randomBytes(size_t count);
};

} // namespace rtest
