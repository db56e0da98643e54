// The dataflow engine: plans a batch of queued operators into passes and runs each
// pass as a pipeline of stages over the active slabs, slice by slice or block by block.
//
// Operator contract. A stage type's setup (context, stage) runs once at the start of
// every pass the stage takes part in, fills block_cb, finish_cb and advance_cb and
// returns the stage's user_data. Per step the engine calls block_cb then advance_cb
// `repeat` times for each stage in order; finish_cb runs once at the end of the pass.
// A null callback is never called. A setup that fails (lfFail) releases what it made
// itself: its finish callback is not called, nor are those of the stages after it.
#pragma once

#include <cstdint>

#include "lf/fetch.h"
#include "lf/lf.h"
#include "lf/stage.h"

// Dataflow modes: one per pass group, a single bit.
constexpr int LF_FLOW_CREATE_COMPRESS = 1;
constexpr int LF_FLOW_CREATE_WRITE = 2;
constexpr int LF_FLOW_COMPRESS_WRITE = 4;
constexpr int LF_FLOW_READ_COMPRESS = 8;
constexpr int LF_FLOW_CREATE_COMPRESS_WRITE = 16;
constexpr int LF_FLOW_READ_COMPRESS_WRITE = 32;
constexpr int LF_FLOW_DRAW = 64;
constexpr int LF_FLOW_CREATE = 128;
constexpr int LF_FLOW_COMPRESS = 256;
constexpr int LF_FLOW_WRITE = 512;
constexpr int LF_FLOW_READ = 1024;

// Fusion bits, from adjacent queued operators.
constexpr int LF_FUSE_CREATE_COMPRESS = 1;
constexpr int LF_FUSE_CREATE_WRITE = 2;
constexpr int LF_FUSE_COMPRESS_WRITE = 4;
constexpr int LF_FUSE_READ_COMPRESS = 8;
constexpr int LF_FUSE_CREATE_COMPRESS_WRITE = 16;
constexpr int LF_FUSE_READ_COMPRESS_WRITE = 32;

// in_kind values: where stage 0 takes its input at each step.
constexpr int LF_IN_NONE = 0;   // not set by the engine (the stage reads no input)
constexpr int LF_IN_READ = 1;   // ext_in, the read operator's arg
constexpr int LF_IN_CREATE = 2; // ext_in, the create operator's arg
constexpr int LF_IN_CHAIN = 3;  // chain_mem

// grain values: the scheduling unit of a pass.
constexpr int LF_GRAIN_SLAB = 1; // one step per slab
constexpr int LF_GRAIN_UNIT = 2; // one step per slice (raw) or block (vector-quantised)

// out_kind values.
constexpr int LF_OUT_CHAIN_PER_SLAB = 0; // chain_mem per slab, becomes the slab's samples
constexpr int LF_OUT_EXTERNAL = 1;       // ext_out (the writer's file name)
constexpr int LF_OUT_NONE = 2;           // consumes chain_mem and releases it at the end
constexpr int LF_OUT_DRAW = 3;           // ext_out, null for the draw pass
constexpr int LF_OUT_CHAIN_PASS = 4;     // one chain_mem for the whole pass (training sample)

// One planned pass group: its first operator and its mode.
struct LFPassGroup {
  int first;
  int mode;
};

// Fusion bits of the queue (0 when an operator type repeats).
int lfFusionBits(const LFContext *ctx);
// Plans the queue into groups; returns their number (at most op_cnt).
int lfPlanGroups(const LFContext *ctx, LFPassGroup *groups);
// Plans and runs every pass of the queued batch. Called by lfEnd.
void lfDataflowAnalysis(LFContext *ctx);

// Describes the next pass; the stages' type, method, attrs and arg are filled in.
void lfSetPass(int add_flags, int in_kind, int out_kind, int grain, int stage_cnt, void *ext_in,
               void *ext_out);
// Runs the described pass: setups, steps, finish callbacks, buffer release.
void lfDataflow(LFContext *ctx);
void lfSetupStages(LFContext *ctx);
// Prepares the next step; 1 when a step is ready, 0 when the pass is over.
int lfStep(int slab_count, LFContext *ctx);
// Sizes the stage buffers and the chain memory for the slab at cur_slab.
void lfSizeBuffers(LFSlab **slabs, int slab_count, LFContext *ctx);
// Bytes of the training sample of the first slab_count slabs (INT64_MAX when beyond 64 bits).
int64_t lfPassBytes(LFSlab **slabs, int slab_count);
// Slices slab `slab` contributes to the training sample (whole blocks).
int64_t lfTrainingSlices(const LFSlab *slab);
// True when every unit of the described pass (a block of slices, the training sample) fits
// the int sizes of the stage records; false after reporting which does not. Checked
// before a pass steps, so a request too large for a unit is refused rather than wrapped.
bool lfPassUnitsFit(LFContext *ctx);

// Test seam: when set, called with each described pass before it runs; the pass runs
// only when it returns true. Returns the previous observer.
using LFPassObserver = bool (*)(const LFContext *ctx);
LFPassObserver lfSetPassObserver(LFPassObserver observer);
