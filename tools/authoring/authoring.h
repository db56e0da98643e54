// Authoring a light field: one library batch that streams a generator's samples into a
// LIF file, [create, write] or, vector-quantised, [create, compress, write]. The field
// is never held whole in memory: the engine hands the generator one slice (or one
// block of slices) at a time and the writer stores it at once. Vector quantisation for a
// quality (or by groups chosen already) writes the raw field to a temporary file beside
// the output first and compresses that (tools/common/compress_cli.h).
#pragma once

#include <string>
#include <vector>

#include "lf/lf.h"
#include "lf/vq_plan.h"
#include "tools/authoring/scenes.h"
#include "tools/common/write_options.h"

// Vector quantisation of the authored field: the tools' shared settings (lf/vq_plan.h),
// or a quality for lfPlanVQ to choose them, or groups chosen already.
struct VQSettings {
  bool enabled = false;
  int tile[4] = {2, 2, 2, 2};    // tile size along u, v, s, t (powers of two)
  int codewords = 16384;         // at most 65536, the reach of 16-bit indices
  double train_frac = 0;         // fraction of the slices that trains the codebook; 0: automatic
  double quality = 0;            // > 0: the tiles and codebooks chosen for this PSNR (dB)
  std::vector<LFVQGroup> groups; // when not empty: these slabs and settings, as chosen
};

struct AuthorJob {
  std::string out_path;
  std::vector<SlabGeometry> slabs; // slab 0, 1, ...; at most LF_MAX_SLABS
  int nu = 16, nv = 16, ns = 256, nt = 256;
  int bytes_per_sample = 3;         // 3 RGB or 4 RGBA
  LFGenerator *generator = nullptr; // fills one slice per call (LF_METHOD_CREATE_SLICE)
  VQSettings vq;
  FieldWriteOptions write; // the output's container (by its name), depth and level
  bool progress = true;    // a progress bar on standard error when it is a terminal
  const char *label = "creating";
  // The generator's own account of a failure, told instead of the library's when set
  // and not empty after a failed batch.
  const std::string *generator_error = nullptr;
};

// Checks a job before anything runs: sample counts 1..65536 per axis (what the loader
// accepts), a slab size the library can hold, 1..30 slabs, tile sizes that are powers
// of two, a codebook of 1..65536 codewords, a training fraction in [0, 1] (0:
// automatic). Returns "" when the job can run, else the problem.
std::string authorCheck(const AuthorJob &job);

// Runs the job in a fresh library context (the previous one is released) with failures
// recorded rather than fatal. Returns 0; LF_EXIT_USAGE for a job authorCheck refuses or a
// tile that does not divide the counts (tileFitProblem, tools/common/tile_fit.h); 1
// when the output's folder cannot be written (checked before anything is made); else
// the library's failure status. Every refusal is one line on standard error naming the
// output file and the reason; the library's own reports are kept off it.
int authorLightField(const AuthorJob &job);

// Parses "AxBxCxD" (or "AxB" when count is 2) into positive integers; false when the
// text is not exactly that.
bool parseDims(const std::string &text, int count, int *out);
