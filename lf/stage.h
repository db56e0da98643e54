// The stage layer: what the operators (read, write, create, compress, draw, fetch) share
// beneath the engine. An operator's setup fills its stage's callbacks with its own
// routines or the defaults here, and asks here what a unit of the running pass is;
// operators include this header, never the engine's.
#pragma once

#include <cstdint>

#include "lf/lf.h"

// LFShared::prep_flags: the description has been prepared for drawing.
constexpr int LF_PREP_DRAW = 1;

// Log2 of the codeword tile size of a slab along axis 0..3 (u, v, s, t); 0 for a raw slab.
int lfSlabTileBits(const LFSlab *slab, int axis);
// Log2 of the samples of one codeword; of the slices of one block (u, v); of the samples
// of one s-t tile of a slice.
inline int lfCodewordBits(const LFVQ *vq) { return vq->ubits + vq->vbits + vq->sbits + vq->tbits; }
inline int lfBlockBits(const LFVQ *vq) { return vq->ubits + vq->vbits; }
inline int lfSTTileBits(const LFVQ *vq) { return vq->sbits + vq->tbits; }

// True when the running pass works on whole vector-quantisation blocks (a training sample
// or an encoding pass) instead of slices.
bool lfBlocksPass(const LFContext *ctx);
// True when the stage units of this slab in the running pass are tiles of codeword
// indices (a vector-quantised slab outside a compression pipeline) rather than slices.
bool lfUnitsAreIndices(const LFContext *ctx, const LFSlab *slab);
// Bytes of one u-v tile of 16-bit indices of a vector-quantised slab.
int lfIndexTileBytes(const LFSlab *slab);

// For a stage that does the work of its pass in steps of its own (training a codebook):
// the pass's progress becomes `done` of `total` such steps, reported at once through
// lfSetProgress's callback (lf/progress.h). Call on the caller's thread.
void lfStageProgress(int64_t done, int64_t total);

// Default callbacks. lfAdvanceBlock steps a source stage through the slices of a block
// (v fastest inside the block, then u) and moves its output on by out_size.
int lfAdvanceBlock(LFContext *ctx, int slab_count, LFStage *stage);
int lfAdvanceNone(LFContext *ctx, int slab_count, LFStage *stage);
int lfFinishNone(LFContext *ctx, LFStage *stage, void *user_data);
// lfAdvanceBlock when the pass works on blocks, else lfAdvanceNone: the advance of every
// source stage.
LFAdvanceFn lfSourceAdvance(const LFContext *ctx);
