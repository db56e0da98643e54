// The draw operator: renders every active slab into the frame and presents it.
//
// Per batch: get_view -> setupFrame -> clearFrame -> filter attribute -> preparation of
// each slab description (once per description) -> renderSlab per slab in list order ->
// present_frame. A later slab overwrites an earlier one where their images overlap.
#pragma once

#include "lf/lf.h"

// Fraction bits of the sample coordinates when drawing.
constexpr int LF_FRAC_BITS = 6;

// Setup of a draw stage: asks get_view for the camera, sets up and clears the frame,
// installs lfDrawBlock and lfDrawFinish, reads the filter from the stage's attributes
// and prepares the slabs for drawing. Returns null (the stage's user_data). Fails the
// batch with status 1 after a report when no graphics callbacks are installed, the
// viewport is empty or too large, or a slab cannot be prepared.
void *lfDrawSetup(LFContext *ctx, LFStage *stage);
// Draws the slab at pos->pos_slab of the active slabs. Returns 0.
int lfDrawBlock(LFContext *ctx, int slab_count, LFPosition *pos, double *attrs, void *in,
                int in_size, void *out, int out_size, void *user_data);
// Hands the frame to present_frame. Returns 0.
int lfDrawFinish(LFContext *ctx, LFStage *stage, void *user_data);

namespace lf {

// Reads LF_INTERP from the stage's attributes and prepares every active slab for
// drawing: plain codebook, index tables, samples or codewords widened to 4 bytes,
// fraction bits. Returns false when a slab cannot be prepared (after the report and
// failure status 1).
bool prepareDraw(LFStage *stage, LFContext *ctx);
// Prepares one slab as prepareDraw does (nothing for a slab without a description).
bool prepareSlab(LFSlab *slab);
// True when the slab is prepared and holds what the kernels read.
bool slabDrawable(const LFSlab *slab);

// Steps 1 to 5 of a draw stage's setup, shared by the draw methods: get_view, frame
// set-up and clear, the stage's routines (`block` as its block routine, lfDrawFinish,
// lfAdvanceNone), the filter attribute and the slabs' preparation. Returns false after
// the failure was recorded (status 1, reported).
bool setupDrawPass(LFContext *ctx, LFStage *stage, LFBlockFn block);

} // namespace lf

// Sets `interp` from the LF_INTERP entries of an attribute list (null allowed): 529..532
// select a filter, other values are ignored; other elements are skipped one at a time.
void lfReadDrawAttrs(const double *attrs, int *interp);

namespace lf {

struct LFSpanSink;

// Draws one slab into the frame. Returns 1 when something of it was visible, 0 when not
// or when the slab is not prepared for drawing.
int renderSlab(LFSlab *slab);
// As renderSlab, the spans going to `sink` (null: the draw state's filter). The rows are
// shared among the drawing threads, so sink->draw runs on several threads at once.
int renderSlabWith(LFSlab *slab, const LFSpanSink *sink);

} // namespace lf
