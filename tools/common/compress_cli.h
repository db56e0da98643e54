// lumarel-convert --vq (and lumarel-make's --vq --quality): vector-quantises a raw light
// field in a file into another, with the settings given or, with a quality, those that
// lfPlanVQ finds smallest at it; then reports the sizes, the compression ratio, the
// codebooks and the PSNR against the input.
#pragma once

#include <string>
#include <vector>

#include "lf/vq_plan.h"
#include "tools/common/write_options.h"

struct CompressOptions {
  std::string in, out;
  LFVQSettings vq;               // tile, codewords and training fraction (0: automatic)
  double quality = 0;            // > 0: the tile shapes and codebook sizes chosen for this PSNR
  std::vector<LFVQGroup> groups; // when not empty: these, as chosen before (no planning)
  FieldWriteOptions write;       // the output's depth and Zstandard level
  bool quiet = false;            // no progress bar, no trials
  bool report = true;            // the sizes, codebooks and PSNR on standard output
};

// Runs the compression. Prints the report on standard output and errors on standard
// error. Returns 0 on success, LF_EXIT_USAGE when the tile given does not divide the
// input's sample counts (tileFitProblem), 1 when the input cannot be read or compressed
// or the output cannot be written. A quality that no size reaches is said on standard error and
// the best found is written.
int runCompress(const CompressOptions &opts);
