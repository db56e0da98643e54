// Choosing how to vector-quantise a light field: the settings every tool and the Python
// module start from, and the rate-distortion choice of the tile shape and codebook size
// that give the smallest compressed file at a wanted quality.
//
//     LFVQPlan plan;
//     if (lfPlanVQ("field.lif", 38.0, nullptr, &plan) == 0)
//       ...   // plan.groups[g]: which slabs share a codebook, and its settings
//
// "Compressed file" means the file that lfWriteFile makes under a .lif.zst name: the
// codeword indices and the codebooks after Zstandard (level 9 while choosing). Quality is
// the PSNR over every byte of every sample, against the raw input.
#pragma once

#include <cstdint>

#include "lf/lf.h"

// One vector quantisation: the attributes of one lfCompress.
struct LFVQSettings {
  int tile[4] = {2, 2, 2, 2}; // samples along u, v, s, t (powers of two)
  int codewords = 16384;      // codebook size, 1..65536
  double train_frac = 0;      // fraction of u-v blocks sampled for training; 0: automatic
};

// Training tiles per codeword that the automatic training fraction aims at.
constexpr int64_t LF_VQ_TRAIN_TILES_PER_CODEWORD = 64;

// The automatic training fraction for `tiles` tiles in all: enough for
// LF_VQ_TRAIN_TILES_PER_CODEWORD per codeword, at most 1 (1 when tiles <= 0).
double lfVQTrainFraction(int64_t tiles, int codewords);

// The attribute list of lfCompress for `settings` (10 values and LF_ATTR_END into out);
// an automatic training fraction is worked out for `tiles` tiles.
void lfVQAttributes(const LFVQSettings &settings, int64_t tiles, double out[10]);

// Slabs that share one codebook, and its settings.
struct LFVQGroup {
  int mask;              // the slabs (bits 0..29)
  LFVQSettings settings; // train_frac resolved
  double psnr;           // of these slabs with these settings, dB
  int64_t bytes;         // their indices and codebook, compressed
};

struct LFVQPlan {
  int group_count;
  LFVQGroup groups[LF_MAX_SLABS];
  double psnr;   // of the whole field
  int64_t bytes; // of all the groups
  bool reached;  // the quality wanted was reached (else the plan is the best found)
  int trials;    // compressions tried
};

// One trial of the search, for progress reports.
struct LFVQTrial {
  int mask;
  LFVQSettings settings;
  double psnr;
  int64_t bytes;
};

struct LFVQPlanOptions {
  // Called after every trial (on the calling thread); null: no reports.
  void (*trial)(const LFVQTrial &trial, void *user) = nullptr;
  void *user = nullptr;
  bool per_slab = true; // also try a codebook per slab (fields of several slabs)
};

// Finds, for the raw LIF file at `path` (any container), the tile shapes and codebook
// sizes whose compressed indices and codebooks are smallest with a PSNR of at least
// `quality` dB: first one codebook for all slabs (every tile shape that divides them,
// each tried at two sizes and the best two then narrowed down to the smallest codebook
// that reaches the quality), then, with several slabs, a codebook of each slab's own
// (reaching the quality slab by slab), keeping whichever is smaller. Every trial is a
// real compression (lfCompress) with the library's sampling started afresh, so
// compressing with a group's settings gives exactly the trial's result. The current
// context is kept. Returns 0; 1 after a report when the file cannot be read or holds no
// raw slab, or a trial fails. With `reached` false no size reached the quality.
int lfPlanVQ(const char *path, double quality, const LFVQPlanOptions *options, LFVQPlan *plan);

// Vector-quantises the raw LIF file `in` (any container) into `out` (written with
// lfWriteFile and `write_attrs`, null for none) as the `count` groups say, each group's
// sampling started afresh, so that a plan's groups give what its trials measured: one
// group streams through one batch [read, compress, write], several are compressed in
// memory one after the other and then written. Uses the current context (made first when
// there is none; it then holds the written field). Returns 0, or the failure status of
// the first batch that failed (reported).
int lfCompressFile(const char *in, const char *out, const LFVQGroup *groups, int count,
                   const double *write_attrs);

// Starts the library's sampling (lfRandom) afresh, as every trial of lfPlanVQ does: the
// compressions that follow sample the same blocks as a trial with the same settings.
void lfRestartSampling();
