// lumarel-convert --vq: one batch [read, compress, write] that streams a raw light
// field into a vector-quantised LIF file, then reports the sizes, the compression ratio
// and the PSNR against the input.
#pragma once

#include <cstdint>
#include <string>

struct CompressOptions {
  std::string in, out;
  int tile[4] = {2, 2, 2, 2}; // tile size along u, v, s, t (powers of two)
  int codewords = 16384;      // wanted codebook size, 1..65536
  double train_frac = 0;      // fraction of slices sampled for training; 0: automatic
  bool quiet = false;         // no progress bar
};

// Training tiles per codeword that the automatic training fraction aims at.
constexpr int64_t LF_TRAIN_TILES_PER_CODEWORD = 64;

// The automatic training fraction for a field of `tiles` tiles: enough for
// LF_TRAIN_TILES_PER_CODEWORD tiles per codeword, at most 1.
double autoTrainFraction(int64_t tiles, int codewords);

// Runs the conversion. Prints the report on standard output and errors on standard
// error. Returns 0 on success, LF_EXIT_USAGE when the tile does not divide the input's
// sample counts (tileFitProblem), 1 when the input cannot be read or compressed or the
// output cannot be written.
int runCompress(const CompressOptions &opts);
