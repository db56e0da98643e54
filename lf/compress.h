// Vector-quantisation stages of the engine: the codebook setup from the compress
// operator's attributes, the gather stage (block of slices to tile order), the train
// stage and the encode stage (lf/codewords.h makes a trained codebook plain codewords).
//
// Layouts (last-named coordinate fastest), with Tu = 2^ubits ... and N = Tu Tv Ts Tt:
//   codeword  N samples in (u', v', s', t') order, u' = u mod Tu ...
//   block     the Tu x Tv slices of one u-v tile; in tile order its tiles follow in
//             (s / Ts, t / Tt) order, each laid out as a codeword
//   indices   one 16-bit index per tile, blocks in (u / Tu, v / Tv) order, tiles of a
//             block in (s / Ts, t / Tt) order
#pragma once

#include "lf/lf.h"

// Setup of the gather stage: runs lfVQSetup in the first pass of a group, and in any
// pass whose active slabs lack a codebook description (a compress alone); otherwise
// checks that the active slabs still hold raw samples. Returns null; on failure the
// batch has failed (lfFail(1)) with the reason reported.
void *lfGatherSetup(LFContext *ctx, LFStage *stage);
// Gives all active slabs one new codebook description from the stage's attributes
// (289 train_frac, 290 tile sizes, 291 codewords) with a codebook number unused by the
// light field's other slabs. Fails the batch (lfFail(1), reported) when a tile size is
// not a power of two or does not divide a slab's sample counts, the codebook size is
// outside 1..65536, the slabs differ in bytes per sample, or a slab does not hold raw
// RGB or RGBA samples (it is already vector-quantised). An active slab whose sample
// description is shared with a slab outside the batch gets a copy of it first; raw
// samples widened for drawing are narrowed back; prepared drawing state is dropped.
void lfVQSetup(LFStage *stage, LFContext *ctx);
// Setups of the encode stage (the compress operator) and of the train stage: they install
// lfEncodeBlock / lfTrainBlock with the default finish and advance. Return null.
void *lfEncodeSetup(LFContext *ctx, LFStage *stage);
void *lfTrainSetup(LFContext *ctx, LFStage *stage);
int lfGatherBlock(LFContext *ctx, int slab_count, LFPosition *pos, double *attrs, void *in,
                  int in_size, void *out, int out_size, void *user_data);
int lfTrainBlock(LFContext *ctx, int slab_count, LFPosition *pos, double *attrs, void *in,
                 int in_size, void *out, int out_size, void *user_data);
int lfEncodeBlock(LFContext *ctx, int slab_count, LFPosition *pos, double *attrs, void *in,
                  int in_size, void *out, int out_size, void *user_data);
int lfEncodeFinish(LFContext *ctx, LFStage *stage, void *user_data);
// After a [compress, write] group, or a compress group from memory that failed: the
// slabs in memory still hold their raw samples, so they get back a raw description
// (the file has the compressed field). The engine calls it after such groups.
void lfRestoreRawSlabs(LFContext *ctx);

// Index of the sample (u', v', s, t) of a block in slice order within the block in tile
// order (in samples).
inline int lfGatherIndex(const LFShared *shared, const LFVQ *vq, int u, int v, int s, int t) {
  const int ts = vq->sbits, tt = vq->tbits;
  const int n_bits = vq->ubits + vq->vbits + ts + tt;
  const int tile = (s >> ts) * (shared->nt >> tt) + (t >> tt);
  const int within = ((((u << vq->vbits) + v) << ts) + (s & ((1 << ts) - 1))) << tt;
  return (tile << n_bits) + within + (t & ((1 << tt) - 1));
}
