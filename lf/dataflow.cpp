// Planning a batch into passes and running the passes over the slabs.
#include "lf/dataflow.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "lf/base/alloc.h"
#include "lf/base/assert.h"
#include "lf/base/checked_size.h"
#include "lf/compress.h"
#include "lf/context.h"
#include "lf/context_state.h"
#include "lf/load.h"
#include "lf/operators.h"
#include "lf/progress_report.h"
#include "lf/stage.h"

namespace {

// Shared by the whole process; while it is null, lfDataflow runs every pass.
LFPassObserver pass_observer = nullptr;

// Stage roles in the pass table: the group's first operator, the internal stages, the
// group's compress and write operators.
enum Role { K, FETCH, GATHER, TRAIN, C, W };

// One pass as lfSetPass needs it. Only the first stage_cnt entries of stages are read.
struct PassRow {
  int stage_cnt;
  Role stages[4];
  int flags, in_kind, out_kind, grain;
  bool ext_in_k;  // ext_in is k's arg
  bool ext_out_w; // ext_out is w's arg
};

// The passes of one flow mode, run in order. The offsets count from the group's first operator, so
// 0 means that operator itself is the compress or write one.
struct ModeRow {
  int mode;
  int c_offset, w_offset; // positions of c and w after k, -1 when absent
  int pass_cnt;
  PassRow passes[3];
};

// Takes its input from the chain memory that the sampling pass before it filled; LF_OUT_NONE makes
// lfStep free that memory once training is done.
constexpr PassRow kTrainPass = {1,           {TRAIN},       0,     LF_IN_CHAIN,
                                LF_OUT_NONE, LF_GRAIN_SLAB, false, false};

// Each mode that compresses has three passes: gather a random training sample into the chain,
// train on it, then go through the source again in block order and encode. The source therefore
// has to deliver its data twice. LF_DF_PARSE appears on first passes only, so the later passes
// keep the description made there.
const ModeRow kModes[] = {
    {LF_FLOW_DRAW, -1, -1, 1, {{1, {K}, 0, LF_IN_NONE, LF_OUT_DRAW, LF_GRAIN_SLAB, false, false}}},
    {LF_FLOW_CREATE,
     -1,
     -1,
     1,
     {{1, {K}, LF_DF_PARSE, LF_IN_CREATE, LF_OUT_CHAIN_PER_SLAB, LF_GRAIN_UNIT, true, false}}},
    {LF_FLOW_READ,
     -1,
     -1,
     1,
     {{1, {K}, LF_DF_PARSE, LF_IN_READ, LF_OUT_CHAIN_PER_SLAB, LF_GRAIN_UNIT, true, false}}},
    {LF_FLOW_WRITE,
     -1,
     0,
     1,
     {{2, {FETCH, K}, 0, LF_IN_NONE, LF_OUT_EXTERNAL, LF_GRAIN_UNIT, false, true}}},
    {LF_FLOW_CREATE_WRITE,
     -1,
     1,
     1,
     {{2, {K, W}, LF_DF_PARSE, LF_IN_CREATE, LF_OUT_EXTERNAL, LF_GRAIN_UNIT, true, true}}},
    {LF_FLOW_COMPRESS,
     0,
     -1,
     3,
     {{2, {FETCH, GATHER}, 0, LF_IN_NONE, LF_OUT_CHAIN_PASS, LF_GRAIN_UNIT, false, false},
      kTrainPass,
      {3, {FETCH, GATHER, C}, 0, LF_IN_NONE, LF_OUT_CHAIN_PER_SLAB, LF_GRAIN_UNIT, false, false}}},
    {LF_FLOW_COMPRESS_WRITE,
     0,
     1,
     3,
     {{2, {FETCH, GATHER}, LF_DF_PARSE, LF_IN_NONE, LF_OUT_CHAIN_PASS, LF_GRAIN_UNIT, false, false},
      kTrainPass,
      {4, {FETCH, GATHER, C, W}, 0, LF_IN_NONE, LF_OUT_EXTERNAL, LF_GRAIN_UNIT, false, true}}},
    {LF_FLOW_CREATE_COMPRESS,
     1,
     -1,
     3,
     {{2, {K, GATHER}, LF_DF_PARSE, LF_IN_CREATE, LF_OUT_CHAIN_PASS, LF_GRAIN_UNIT, true, false},
      kTrainPass,
      {3, {K, GATHER, C}, 0, LF_IN_CREATE, LF_OUT_CHAIN_PER_SLAB, LF_GRAIN_UNIT, true, false}}},
    {LF_FLOW_READ_COMPRESS,
     1,
     -1,
     3,
     {{2, {K, GATHER}, LF_DF_PARSE, LF_IN_READ, LF_OUT_CHAIN_PASS, LF_GRAIN_UNIT, true, false},
      kTrainPass,
      {3, {K, GATHER, C}, 0, LF_IN_READ, LF_OUT_CHAIN_PER_SLAB, LF_GRAIN_UNIT, true, false}}},
    {LF_FLOW_CREATE_COMPRESS_WRITE,
     1,
     2,
     3,
     {{2, {K, GATHER}, LF_DF_PARSE, LF_IN_CREATE, LF_OUT_CHAIN_PASS, LF_GRAIN_UNIT, true, false},
      kTrainPass,
      {4, {K, GATHER, C, W}, 0, LF_IN_CREATE, LF_OUT_EXTERNAL, LF_GRAIN_UNIT, true, true}}},
    {LF_FLOW_READ_COMPRESS_WRITE,
     1,
     2,
     3,
     {{2, {K, GATHER}, LF_DF_PARSE, LF_IN_READ, LF_OUT_CHAIN_PASS, LF_GRAIN_UNIT, true, false},
      kTrainPass,
      {4, {K, GATHER, C, W}, 0, LF_IN_READ, LF_OUT_EXTERNAL, LF_GRAIN_UNIT, true, true}}},
};

// Returns null for an unlisted mode, including the 0 that lfPlanGroups leaves for an operator type
// it does not handle; runGroup turns that into a failed batch.
const ModeRow *findMode(int mode) {
  for (const ModeRow &row : kModes)
    if (row.mode == mode)
      return &row;
  return nullptr;
}

// Sets only what the operator supplies. The callbacks and user_data come from the stage's setup,
// the sizes and buffer from lfSizeBuffers.
void fillStage(LFStage &stage, int type, int method, double *attrs, void *arg) {
  stage.type = type;
  stage.method = method;
  stage.attrs = attrs;
  stage.arg = arg;
}

void fillFromOp(LFStage &stage, const LFOp &op) {
  fillStage(stage, op.type, op.method, op.attrs, op.arg);
}

// Covers the stages of the current pass only, so it must run before lfSetPass changes stage_cnt.
// The pointers are cleared because lfSizeBuffers frees them again in the next pass.
void releaseStageBuffers(LFContext *ctx) {
  for (int i = 0; i < ctx->stage_cnt; i++) {
    std::free(ctx->stage[i].buf);
    ctx->stage[i].buf = nullptr;
  }
}

// Runs one group's passes; false when the batch failed and must stop.
bool runGroup(LFContext *ctx, const LFPassGroup &group) {
  const ModeRow *row = findMode(group.mode);
  if (!row) {
    lfError("lfDataflowAnalysis: Unknown dataflow mode 0x%x\n", group.mode);
    lfFail(1);
    return false;
  }
  // For create, compress, write queued from index 0, k is op[0], c is op[1] and w is op[2]. For a
  // lone compress, c and k are the same operator.
  const LFOp &k = ctx->op[group.first];
  const LFOp *c = row->c_offset >= 0 ? &ctx->op[group.first + row->c_offset] : nullptr;
  const LFOp *w = row->w_offset >= 0 ? &ctx->op[group.first + row->w_offset] : nullptr;
  for (int p = 0; p < row->pass_cnt; p++) {
    const PassRow &pass = row->passes[p];
    for (int i = 0; i < pass.stage_cnt; i++) {
      LFStage &stage = ctx->stage[i];
      // Gather and train borrow the compress operator's method, attributes and argument. Every row
      // that uses these roles has a c_offset of 0 or more, so c is not null here.
      switch (pass.stages[i]) {
      case K: fillFromOp(stage, k); break;
      case FETCH: fillStage(stage, LF_OP_FETCH, 0, nullptr, nullptr); break;
      case GATHER: fillStage(stage, LF_OP_GATHER, c->method, c->attrs, c->arg); break;
      case TRAIN: fillStage(stage, LF_OP_TRAIN, c->method, c->attrs, c->arg); break;
      case C: fillFromOp(stage, *c); break;
      case W: fillFromOp(stage, *w); break;
      }
    }
    // The stages must be filled before this call, because lfSetPass derives the pass flags from
    // their types.
    lfSetPass(pass.flags, pass.in_kind, pass.out_kind, pass.grain, pass.stage_cnt,
              pass.ext_in_k ? k.arg : nullptr, pass.ext_out_w ? w->arg : nullptr);
    lfDataflow(ctx);
    if (lfState(ctx).status) {
      // Slabs compressed from memory keep their raw samples until the encoding pass
      // replaces them: a failed group gives them their raw description back.
      if (group.mode == LF_FLOW_COMPRESS_WRITE || group.mode == LF_FLOW_COMPRESS)
        lfRestoreRawSlabs(ctx);
      return false;
    }
  }
  // Here the codewords went to the external output and the slabs still hold raw samples, so their
  // raw description must come back on success too. After LF_FLOW_COMPRESS the encoded data has
  // replaced the samples, and the new description stays.
  if (group.mode == LF_FLOW_COMPRESS_WRITE)
    lfRestoreRawSlabs(ctx);
  return true;
}

// Calls the stage's setup from the operator table. Returns false when it failed.
bool setupStage(LFContext *ctx, LFStage &stage) {
  // Success is judged by the batch status, not by the returned pointer, so a setup may return null
  // as its user data.
  if (LFSetupFn setup = lfFindSetup(stage.type, stage.method))
    stage.user_data = setup(ctx, &stage);
  return lfState(ctx).status == 0;
}

// Converts a unit size to the int the stage records hold; sizes are bounded by the
// loaders and the create operator, so an overflow here is an internal fault.
int unitSize(int64_t bytes) {
  LF_ASSERT(bytes >= -1 && bytes <= INT_MAX, "Dataflow");
  return static_cast<int>(bytes);
}

// A size of zero or less still asks for one byte, so the allocator never sees a zero request.
void *allocBytes(int64_t bytes, bool zero) {
  const size_t n = bytes > 0 ? static_cast<size_t>(bytes) : 1;
  return zero ? lfAllocZero(n, "Dataflow") : lfAllocBytes(n, "Dataflow");
}

// Moves on to the next slab, possibly one past the last. The flag defers the work to the next
// lfStep, which hands over the finished slab's output before it resizes or ends the pass.
void nextSlab(LFContext *ctx) {
  ctx->cur_slab++;
  ctx->flags |= LF_DF_NEWSLAB;
}

// The last block drawn for one slab starts the next one; bring it inside that slab
// when the slabs differ in nu or nv.
void clampCursorToSlab(LFContext *ctx) {
  if (ctx->cur_slab >= ctx->slab_cnt)
    return;
  const LFSlab *slab = ctx->slabs[ctx->cur_slab];
  const LFShared *sh = slab->shared;
  // The remainder is rounded down to a tile edge: with cur_u 14, nu 8 and ub 2, 14 % 8 is 6, and
  // shifting down and up by 2 gives 4.
  int ub = lfSlabTileBits(slab, 0), vb = lfSlabTileBits(slab, 1);
  if (ctx->cur_u >= sh->nu)
    ctx->cur_u = ((ctx->cur_u % sh->nu) >> ub) << ub;
  if (ctx->cur_v >= sh->nv)
    ctx->cur_v = ((ctx->cur_v % sh->nv) >> vb) << vb;
}

// A pass begins (its setups done): its phase and the units it will cover.
void beginProgress(LFContext *ctx) {
  LFProgress &progress = lfState(ctx).progress;
  progress.pass++;
  progress.done = 0;
  progress.total = 0;
  if (ctx->flags & LF_DF_TRAIN) {
    progress.phase = LF_PHASE_TRAIN;
    progress.unit = "steps"; // the trainer gives their number (lfStageProgress)
  } else if (ctx->stage[0].type == LF_OP_DRAW) {
    progress.phase = LF_PHASE_DRAW;
    progress.unit = "slabs";
    progress.total = ctx->slab_cnt;
  } else {
    // An encoding pass contains a gather stage too, but lfSetPass has cleared LF_DF_RANDOM for it,
    // so it reports as encoding and not as sampling.
    progress.phase = ctx->flags & LF_DF_RANDOM   ? LF_PHASE_SAMPLE
                     : ctx->flags & LF_DF_BLOCKS ? LF_PHASE_ENCODE
                                                 : LF_PHASE_STREAM;
    progress.unit = "slices";
    // Totals count slices, the measure lfStep puts in step_units. A random pass counts only the
    // slices it will draw.
    for (int i = 0; i < ctx->slab_cnt; i++) {
      const LFSlab *slab = ctx->slabs[i];
      if (ctx->flags & LF_DF_RANDOM)
        progress.total += lfTrainingSlices(slab);
      else
        progress.total += int64_t(slab->shared->nu) * slab->shared->nv;
    }
  }
  lfReportProgress(ctx);
}

} // namespace

// Finds which neighbouring operators can share passes. The bits describe the queue as a whole and
// not a position in it, so they are meaningful only while each type occurs once; a repeated type
// therefore turns all fusion off.
int lfFusionBits(const LFContext *ctx) {
  int n = ctx->op_cnt;
  if (n < 2)
    return 0;
  unsigned seen = 0;
  for (int i = 0; i < n; i++) {
    unsigned bit = 1u << ctx->op[i].type;
    if (seen & bit) {
      lfVerbose("lfDataflowAnalysis: multiple %s operators, resort to slow data flow\n",
                lfOpName(ctx->op[i].type));
      return 0;
    }
    seen |= bit;
  }
  // Only direct neighbours in this order fuse; any other pair, such as read followed by write,
  // adds no bit.
  int fuse = 0;
  for (int i = 0; i + 1 < n; i++) {
    int a = ctx->op[i].type, b = ctx->op[i + 1].type;
    if (a == LF_OP_CREATE && b == LF_OP_COMPRESS)
      fuse |= LF_FUSE_CREATE_COMPRESS;
    else if (a == LF_OP_CREATE && b == LF_OP_WRITE)
      fuse |= LF_FUSE_CREATE_WRITE;
    else if (a == LF_OP_COMPRESS && b == LF_OP_WRITE)
      fuse |= LF_FUSE_COMPRESS_WRITE;
    else if (a == LF_OP_READ && b == LF_OP_COMPRESS)
      fuse |= LF_FUSE_READ_COMPRESS;
  }
  // Two pairs that share the compress operator become one triple. Create, compress, write collects
  // 1 | 4 = 5, which is replaced by 16; with read in front, 8 | 4 = 12 becomes 32.
  const int cc_w = LF_FUSE_CREATE_COMPRESS | LF_FUSE_COMPRESS_WRITE;
  const int rc_w = LF_FUSE_READ_COMPRESS | LF_FUSE_COMPRESS_WRITE;
  if ((fuse & cc_w) == cc_w)
    fuse = (fuse & ~cc_w) | LF_FUSE_CREATE_COMPRESS_WRITE;
  else if ((fuse & rc_w) == rc_w)
    fuse = (fuse & ~rc_w) | LF_FUSE_READ_COMPRESS_WRITE;
  return fuse;
}

// Walks the queue and skips the operators a fused group has taken in. Draw, create, compress,
// write gives {0, LF_FLOW_DRAW} and {1, LF_FLOW_CREATE_COMPRESS_WRITE}. The caller's array must
// have room for op_cnt groups, the unfused case.
int lfPlanGroups(const LFContext *ctx, LFPassGroup *groups) {
  int fuse = lfFusionBits(ctx);
  int count = 0;
  for (int k = 0; k < ctx->op_cnt;) {
    // An operator type without a case below keeps mode 0, which runGroup reports as unknown.
    int mode = 0, next = k + 1;
    switch (ctx->op[k].type) {
    case LF_OP_DRAW: mode = LF_FLOW_DRAW; break;
    case LF_OP_CREATE:
      if (fuse & LF_FUSE_CREATE_COMPRESS_WRITE) {
        mode = LF_FLOW_CREATE_COMPRESS_WRITE;
        next = k + 3;
      } else if (fuse & LF_FUSE_CREATE_COMPRESS) {
        mode = LF_FLOW_CREATE_COMPRESS;
        next = k + 2;
      } else if (fuse & LF_FUSE_CREATE_WRITE) {
        mode = LF_FLOW_CREATE_WRITE;
        next = k + 2;
      } else {
        mode = LF_FLOW_CREATE;
      }
      break;
    // Reached only when no create or read group before it has already taken the compress operator.
    case LF_OP_COMPRESS:
      if (fuse & LF_FUSE_COMPRESS_WRITE) {
        mode = LF_FLOW_COMPRESS_WRITE;
        next = k + 2;
      } else {
        mode = LF_FLOW_COMPRESS;
      }
      break;
    case LF_OP_WRITE: mode = LF_FLOW_WRITE; break;
    case LF_OP_READ:
      if (fuse & LF_FUSE_READ_COMPRESS_WRITE) {
        mode = LF_FLOW_READ_COMPRESS_WRITE;
        next = k + 3;
      } else if (fuse & LF_FUSE_READ_COMPRESS) {
        mode = LF_FLOW_READ_COMPRESS;
        next = k + 2;
      } else {
        mode = LF_FLOW_READ;
      }
      break;
    }
    groups[count++] = {k, mode};
    k = next;
  }
  return count;
}

void lfDataflowAnalysis(LFContext *ctx) {
  // beginProgress raises this at each pass, so the pass number runs on across all the groups of a
  // batch.
  lfState(ctx).progress.pass = 0;
  LFPassGroup groups[LF_MAX_OPS];
  int count = lfPlanGroups(ctx, groups);
  // Groups run in queue order, and the first failure abandons the rest.
  for (int g = 0; g < count; g++)
    if (!runGroup(ctx, groups[g]))
      return;
}

void lfSetPass(int add_flags, int in_kind, int out_kind, int grain, int stage_cnt, void *ext_in,
               void *ext_out) {
  LFContext *ctx = ops;
  // Only the flags that describe a single pass are cleared; others, such as LF_DF_UNIFORM, carry
  // over from earlier passes.
  ctx->flags &= ~(LF_DF_RANDOM | LF_DF_BLOCKS | LF_DF_PARSE | LF_DF_TRAIN);
  // Counts the scheduling kinds the stages ask for: random, training or blocks. A pass may have at
  // most one, as the assertion below checks.
  int n_true = 0;
  for (int i = 0; i < stage_cnt; i++) {
    switch (ctx->stage[i].type) {
    case LF_OP_GATHER:
      ctx->flags |= LF_DF_RANDOM;
      n_true++;
      break;
    case LF_OP_TRAIN:
      ctx->flags |= LF_DF_TRAIN;
      n_true++;
      break;
    // Compress overrides an earlier gather: blocks must then be visited in order, not drawn at
    // random. For fetch, gather, compress, n_true goes 1, 0, 1. This relies on gather standing
    // before compress.
    case LF_OP_COMPRESS:
      ctx->flags |= LF_DF_BLOCKS;
      if (ctx->flags & LF_DF_RANDOM) {
        ctx->flags &= ~LF_DF_RANDOM;
        n_true--;
      }
      n_true++;
      break;
    }
  }
  LF_ASSERT(n_true <= 1, "Dataflow");
  // LF_DF_NEWSLAB makes the first lfStep size the buffers.
  ctx->flags |= add_flags | LF_DF_NEWSLAB;
  ctx->in_kind = in_kind;
  ctx->out_kind = out_kind;
  ctx->grain = grain;
  ctx->stage_cnt = stage_cnt;
  ctx->ext_in = ext_in;
  ctx->ext_out = ext_out;
  // True only for a lone read stage whose output becomes the slab's samples. Passes that sample or
  // encode go through intermediate buffers instead.
  lfState(ctx).takes_filled = stage_cnt == 1 && out_kind == LF_OUT_CHAIN_PER_SLAB &&
                              !(ctx->flags & (LF_DF_RANDOM | LF_DF_BLOCKS)) &&
                              ctx->stage[0].type == LF_OP_READ;
}

void lfSetupStages(LFContext *ctx) {
  int first = ctx->stage[0].type;
  // Any other first stage works from samples in memory, so slabs without samples are dropped. The
  // list is compacted in place, keeping its order, and the shorter count stays in force for later
  // passes.
  if (first != LF_OP_CREATE && first != LF_OP_READ && first != LF_OP_TRAIN) {
    int kept = 0;
    for (int i = 0; i < ctx->slab_cnt; i++)
      if (ctx->slabs[i]->samples)
        ctx->slabs[kept++] = ctx->slabs[i];
    ctx->slab_cnt = kept;
  }
  LFContextState &state = lfState(ctx);
  // Counts the setups that succeeded. If stage 1 fails, the count stays 1 and lfDataflow finishes
  // stage 0 only.
  state.setup_cnt = 0;
  for (int i = 0; i < ctx->stage_cnt; i++) {
    if (!setupStage(ctx, ctx->stage[i]))
      break;
    state.setup_cnt = i + 1;
  }
  // Every pass starts at the first slab's origin, whatever the previous pass left in the cursor.
  ctx->cur_slab = 0;
  ctx->cur_u = 0;
  ctx->cur_v = 0;
  ctx->rand_cnt = 0;
}

// The previous observer is returned so that the caller can put it back.
LFPassObserver lfSetPassObserver(LFPassObserver observer) {
  LFPassObserver previous = pass_observer;
  pass_observer = observer;
  return previous;
}

void lfDataflow(LFContext *ctx) {
  // A refused pass does nothing at all: no setup, no step and no finish callback.
  if (pass_observer && !pass_observer(ctx))
    return;
  lfSetupStages(ctx);
  LFContextState &state = lfState(ctx);
  // This has to follow the setups, because the create setup may just have given the slabs new
  // dimensions.
  if (state.status == 0 && ctx->slab_cnt > 0 && !lfPassUnitsFit(ctx))
    lfFail(1);
  LFProgress &progress = state.progress;
  if (state.status == 0 && ctx->slab_cnt > 0) {
    beginProgress(ctx);
    // The result can be ignored: with at least one slab, the first call of a pass prepares a step
    // and returns 1.
    lfStep(ctx->slab_cnt, ctx);
    // Saved because the lfStep at the end of the loop replaces step_units with the size of the
    // next step, while progress must grow by the step that just ran.
    int64_t units = state.step_units;
    for (;;) {
      lfCancelPoint();
      for (int i = 0; i < ctx->stage_cnt && state.status == 0; i++) {
        LFStage &s = ctx->stage[i];
        // The status is tested again before each repeat, so a callback that fails stops the
        // remaining repeats and the stages after it. The advance of the failing repeat still runs.
        for (int r = 0; r < s.repeat && state.status == 0; r++) {
          if (s.block_cb)
            s.block_cb(ctx, ctx->slab_cnt, &s.pos, s.attrs, s.in, s.in_size, s.out, s.out_size,
                       s.user_data);
          if (s.advance_cb)
            s.advance_cb(ctx, ctx->slab_cnt, &s);
        }
      }
      if (state.status)
        break;
      // A trainer that never set a total is counted as one unit, so the pass still ends with done
      // equal to total.
      if (progress.phase == LF_PHASE_TRAIN) {
        // Training is one step of the engine's; its own steps are what moved.
        if (progress.total == 0)
          progress.total = 1;
        progress.done = progress.total;
      } else {
        progress.done += units;
      }
      lfReportProgress(ctx);
      if (!lfStep(ctx->slab_cnt, ctx))
        break;
      units = state.step_units;
    }
  }
  // Runs after a failure as well, so each stage that was set up can release what it holds. The
  // stage buffers still exist at this point.
  for (int i = 0; i < state.setup_cnt; i++) {
    LFStage &s = ctx->stage[i];
    if (s.finish_cb)
      s.finish_cb(ctx, &s, s.user_data);
  }
  if (state.status) {
    // An abandoned pass hands no partial output to any slab.
    std::free(ctx->chain_mem);
    ctx->chain_mem = nullptr;
  }
  // Only buffers that lfSizeBuffers did not adopt are left here, since adopting one clears its
  // slot.
  for (int n = 0; n < LF_MAX_SLABS; n++) {
    std::free(state.filled[n]);
    state.filled[n] = nullptr;
  }
  releaseStageBuffers(ctx);
}

// Rounds the training fraction of the slab up to whole blocks, with at least one. For 16 x 16
// slices, a fraction of 0.1 and tile bits 2 and 2, 25.6 is cut to 25 and rounded up to 32, two
// blocks of 16 slices.
int64_t lfTrainingSlices(const LFSlab *slab) {
  const LFShared *sh = slab->shared;
  double frac = sh->vq ? sh->vq->train_frac : 0.0;
  double cd = double(sh->nu) * double(sh->nv) * frac;
  // Capped because converting a double beyond the int64_t range is undefined; half the maximum
  // also leaves room for the rounding sum below.
  int64_t c = cd >= 9.0e18 ? INT64_MAX / 2 : static_cast<int64_t>(cd);
  if (c == 0)
    c = 1;
  int64_t b = int64_t(1) << (lfSlabTileBits(slab, 0) + lfSlabTileBits(slab, 1));
  return (c + b - 1) / b * b;
}

int64_t lfPassBytes(LFSlab **slabs, int slab_count) {
  int64_t total = 0;
  for (int i = 0; i < slab_count; i++) {
    const LFShared *sh = slabs[i]->shared;
    const int64_t bytes =
        lfSaturatedProduct({lfTrainingSlices(slabs[i]), sh->bytes_per_sample, sh->nt, sh->ns});
    // Comparing against the remaining room keeps the sum itself from overflowing; the total then
    // stays at INT64_MAX.
    total = bytes > INT64_MAX - total ? INT64_MAX : total + bytes;
  }
  return total;
}

bool lfPassUnitsFit(LFContext *ctx) {
  const bool blocks = lfBlocksPass(ctx);
  // Covers both the pass that gathers the training sample and the one that trains on it, since
  // either handles the whole sample as one size.
  const bool sample = ctx->out_kind == LF_OUT_CHAIN_PASS || (ctx->flags & LF_DF_TRAIN);
  if (sample && lfPassBytes(ctx->slabs, ctx->slab_cnt) > INT_MAX) {
    lfError("the training sample of these slabs takes %lld bytes, more than the %d one pass "
            "can hold: train on a smaller fraction\n",
            static_cast<long long>(lfPassBytes(ctx->slabs, ctx->slab_cnt)), INT_MAX);
    return false;
  }
  for (int i = 0; i < ctx->slab_cnt && (blocks || sample); i++) {
    const LFSlab *slab = ctx->slabs[i];
    const LFShared *sh = slab->shared;
    // A block is all the slices under one u-v tile. With 3 bytes per sample, 256 x 256 samples and
    // 4 x 4 slices it takes 3145728 bytes.
    const int64_t block = lfSaturatedProduct({sh->bytes_per_sample, sh->ns, sh->nt,
                                              int64_t(1) << lfSlabTileBits(slab, 0),
                                              int64_t(1) << lfSlabTileBits(slab, 1)});
    if (block > INT_MAX) {
      lfError("a block of slab %d (its codeword tiles' u-v extent) takes %lld bytes, more than "
              "the %d one step can hold: use smaller tiles along u and v\n",
              slab->index, static_cast<long long>(block), INT_MAX);
      return false;
    }
  }
  return true;
}

void lfSizeBuffers(LFSlab **slabs, int slab_count, LFContext *ctx) {
  const LFSlab *slab = slabs[ctx->cur_slab];
  const LFShared *sh = slab->shared;
  const int64_t bps = sh->bytes_per_sample;
  // S is the number of samples in one slice; B below is the number of slices in one block.
  const int64_t S = int64_t(sh->ns) * sh->nt;
  const int ub = lfSlabTileBits(slab, 0), vb = lfSlabTileBits(slab, 1),
            sb = lfSlabTileBits(slab, 2), tb = lfSlabTileBits(slab, 3);
  const int64_t B = int64_t(1) << (ub + vb);
  const bool blocks = lfBlocksPass(ctx);
  const bool indices = lfUnitsAreIndices(ctx, slab);

  // Runs again when the slab changes shape, so each stage's old buffer is released first. The
  // lasting rule is that repeat x out_size is what a stage produces in one step; lfStep advances
  // the chain by that amount.
  for (int i = 0; i < ctx->stage_cnt; i++) {
    LFStage &s = ctx->stage[i];
    std::free(s.buf);
    s.buf = nullptr;
    switch (s.type) {
    case LF_OP_DRAW: s.repeat = 1; break;
    case LF_OP_CREATE:
      if (s.method == LF_METHOD_CREATE_SAMPLE) {
        s.in_size = -1;
        s.out_size = unitSize(bps);
        // One call makes one sample, so a step needs S calls for a slice or S x B for a block. The
        // slice method below needs 1 or B.
        s.repeat = unitSize(blocks ? S * B : S);
      } else if (s.method == LF_METHOD_CREATE_SLICE) {
        s.in_size = -1;
        s.out_size = unitSize(bps * S);
        s.repeat = unitSize(blocks ? B : 1);
      } else {
        s.in_size = -1;
      }
      break;
    case LF_OP_COMPRESS:
      s.in_size = unitSize(bps * S * B);
      s.buf = static_cast<uint8_t *>(allocBytes(s.in_size, true));
      // Each tile becomes a two-byte index. B cancels against the u-v tile bits, which leaves only
      // the s-t shift: 256 x 256 samples with sb and tb of 2 give 131072 >> 4 = 8192 bytes per
      // block.
      s.out_size = unitSize(int64_t(uint64_t(2 * S) >> (sb + tb)));
      s.repeat = 1;
      break;
    case LF_OP_WRITE:
      s.in_size = unitSize(sh->vq ? (2 * S) >> (sb + tb) : bps * S);
      // The input buffer is needed only when a stage before this one fills it.
      if (ctx->stage_cnt > 1)
        s.buf = static_cast<uint8_t *>(allocBytes(s.in_size, false));
      s.out_size = -1;
      s.repeat = 1;
      break;
    // With the two methods named below, a unit may be a tile of codebook indices instead of raw
    // samples; the others deliver raw slices.
    case LF_OP_READ:
      s.in_size = -1;
      if (s.method == LF_METHOD_READ_LIF || s.method == LF_METHOD_READ_SOURCE)
        s.out_size = unitSize(indices ? lfIndexTileBytes(slab) : bps * S);
      else
        s.out_size = unitSize(bps * S);
      s.repeat = unitSize(blocks ? B : 1);
      break;
    case LF_OP_TRAIN: {
      s.in_size = unitSize(lfPassBytes(slabs, slab_count));
      int64_t tiles = sh->vq ? sh->vq->tiles : 0;
      // The sample bytes of all the codebook's tiles: 3 bytes, 256 tiles and four tile bits of 2
      // give 768 << 8 = 196608. The result is capped at INT_MAX, where the other sizes assert.
      int64_t out = (bps * tiles) << (ub + vb + sb + tb);
      s.out_size = out > INT_MAX ? INT_MAX : static_cast<int>(out);
      s.repeat = 1;
      break;
    }
    case LF_OP_FETCH:
      s.in_size = -1;
      s.out_size = unitSize(indices ? lfIndexTileBytes(slab) : bps * S);
      s.repeat = unitSize(blocks ? B : 1);
      break;
    // The buffer holds one block, filled by the B repeats of the stage before, and is passed on at
    // the same size.
    case LF_OP_GATHER:
      s.in_size = unitSize(bps * S * B);
      s.buf = static_cast<uint8_t *>(allocBytes(s.in_size, true));
      s.out_size = s.in_size;
      s.repeat = 1;
      break;
    }
  }

  if (ctx->out_kind == LF_OUT_CHAIN_PER_SLAB) {
    std::free(ctx->chain_mem);
    // Room for the whole slab. At 16 x 16 x 256 x 256 samples, raw RGB takes 50331648 bytes, while
    // two-byte indices with four tile bits of 2 take 33554432 >> 8 = 131072.
    int64_t slab_units = int64_t(sh->nu) * sh->nv * S;
    int64_t bytes =
        sh->vq ? int64_t(uint64_t(2 * slab_units) >> (ub + vb + sb + tb)) : bps * slab_units;
    LFContextState &state = lfState(ctx);
    const int number = slab->index;
    // A prefilled buffer is adopted only if its size matches exactly. Clearing the slot moves
    // ownership to chain_mem, so the cleanup in lfDataflow does not free it as well.
    if (number >= 0 && number < LF_MAX_SLABS && state.filled[number] &&
        state.filled_size[number] == bytes) {
      ctx->chain_mem = state.filled[number]; // read whole by the stage's setup
      state.filled[number] = nullptr;
    } else {
      ctx->chain_mem = static_cast<uint8_t *>(allocBytes(bytes, false));
    }
    state.chain_size = bytes;
  } else if (ctx->out_kind == LF_OUT_CHAIN_PASS && ctx->cur_slab == 0) {
    // Allocated once, at the first slab, for the samples of all slabs together; later slabs append
    // to it.
    std::free(ctx->chain_mem);
    int64_t bytes = lfPassBytes(slabs, slab_count);
    ctx->chain_mem = static_cast<uint8_t *>(allocBytes(bytes, false));
    lfState(ctx).chain_size = bytes;
  }
}

int lfStep(int n, LFContext *ctx) {
  // The flags as they stood on entry. nextSlab may set LF_DF_NEWSLAB further down for the
  // following step, which must not affect this one.
  const int entry = ctx->flags;
  for (int i = 0; i < ctx->stage_cnt; i++) {
    // The stages get the current cursor here; the rest of the function then moves the cursor on to
    // the next step.
    LFPosition &p = ctx->stage[i].pos;
    p.pos_slab = ctx->cur_slab;
    p.pos_u = ctx->cur_u;
    p.pos_v = p.pos_v0 = ctx->cur_v;
    p.pos_s = p.pos_t = 0;
  }

  if (entry & LF_DF_NEWSLAB) {
    if (ctx->cur_slab == 0) {
      lfSizeBuffers(ctx->slabs, n, ctx);
    } else {
      switch (ctx->out_kind) {
      case LF_OUT_CHAIN_PER_SLAB: {
        // The output just completed belongs to the slab before the cursor. The slab takes
        // ownership of chain_mem, and clearing the pointer keeps lfSizeBuffers from freeing those
        // samples. This comes before the end test so that the last slab gets its output too.
        LFSlab *done = ctx->slabs[ctx->cur_slab - 1];
        if (done->samples != ctx->chain_mem)
          std::free(done->samples);
        done->samples = ctx->chain_mem;
        ctx->chain_mem = nullptr;
        lfState(ctx).chain_size = 0;
        if (ctx->cur_slab >= n)
          return 0;
        lfSizeBuffers(ctx->slabs, n, ctx);
        break;
      }
      // Second call of the training pass: the sample has been used up, and the pass ends whatever
      // the number of slabs.
      case LF_OUT_NONE:
        LF_ASSERT(ops->chain_mem, "Dataflow");
        std::free(ctx->chain_mem);
        ctx->chain_mem = nullptr;
        lfState(ctx).chain_size = 0;
        return 0;
      default:
        if (ctx->cur_slab >= n)
          return 0;
        // Uniform slabs share one description; slabs that later batches made or loaded
        // with another one still get buffers of their own size.
        if (!(ctx->flags & LF_DF_UNIFORM) ||
            ctx->slabs[ctx->cur_slab]->shared != ctx->slabs[ctx->cur_slab - 1]->shared)
          lfSizeBuffers(ctx->slabs, n, ctx);
        break;
      }
    }
  }

  LFStage *first = &ctx->stage[0];
  LFStage *last = &ctx->stage[ctx->stage_cnt - 1];
  if (ctx->in_kind == LF_IN_READ || ctx->in_kind == LF_IN_CREATE)
    first->in = static_cast<uint8_t *>(ctx->ext_in);
  else if (ctx->in_kind == LF_IN_CHAIN)
    first->in = ctx->chain_mem;
  // Each stage writes straight into the next one's input buffer. The links are renewed at every
  // step because advance routines move out and resizing replaces the buffers.
  for (int i = 0; i + 1 < ctx->stage_cnt; i++)
    ctx->stage[i].out = ctx->stage[i + 1].buf;
  for (int i = 1; i < ctx->stage_cnt; i++)
    ctx->stage[i].in = ctx->stage[i].buf;

  // Chain output carries on from where the previous step began: one step produces
  // repeat x out_size bytes, whether or not the stage's advance moved `out` itself.
  const bool restart =
      (entry & LF_DF_NEWSLAB) && (ctx->out_kind == LF_OUT_CHAIN_PER_SLAB ||
                                  (ctx->out_kind == LF_OUT_CHAIN_PASS && ctx->cur_slab == 0));
  switch (ctx->out_kind) {
  case LF_OUT_CHAIN_PER_SLAB:
  case LF_OUT_CHAIN_PASS:
    if (restart)
      last->out = ctx->chain_mem;
    else
      last->out = lfState(ctx).step_out + int64_t(last->repeat) * last->out_size;
    // Remembered separately, because an advance routine may move last->out during the step. With a
    // repeat of 1 and an out_size of 196608, successive steps start at 0, 196608, 393216 and so
    // on.
    lfState(ctx).step_out = last->out;
    LF_ASSERT(last->out + int64_t(last->repeat) * last->out_size <=
                  ctx->chain_mem + lfState(ctx).chain_size,
              "Dataflow");
    break;
  case LF_OUT_EXTERNAL:
  case LF_OUT_DRAW: last->out = static_cast<uint8_t *>(ctx->ext_out); break;
  default: break;
  }

  // Must come before the nextSlab calls below, which set the flag again for the next step.
  ctx->flags &= ~LF_DF_NEWSLAB;
  const LFSlab *slab = ctx->slabs[ctx->cur_slab];
  // Training handles all slabs in one step. Moving to slab 1 sends the next call into the
  // LF_OUT_NONE case, which ends the pass.
  if (entry & LF_DF_TRAIN) {
    lfState(ctx).step_units = 1;
    lfVerbose("train VQ...\n");
    nextSlab(ctx);
    return 1;
  }
  if (ctx->grain == LF_GRAIN_SLAB) {
    lfState(ctx).step_units = 1;
    lfVerbose("dataflow 0x%x: slab %d...\n", ctx->flags, slab->index);
    nextSlab(ctx);
    return 1;
  }
  const LFShared *sh = slab->shared;
  const int ub = lfSlabTileBits(slab, 0), vb = lfSlabTileBits(slab, 1);
  lfState(ctx).step_units = int64_t(1) << (ub + vb);
  if (entry & LF_DF_RANDOM) {
    lfVerbose("dataflow 0x%x: block [%d, %d, %d]...\n", ctx->flags, slab->index, ctx->cur_u,
              ctx->cur_v);
    // The quota in blocks: 32 training slices at 16 per block make 2 steps.
    int64_t quota = lfTrainingSlices(slab) >> (ub + vb);
    int blocks = (sh->nu * sh->nv) >> (ub + vb);
    int r = lfRandom() % (blocks > 0 ? blocks : 1);
    int m = sh->nv >> vb;
    if (m < 1)
      m = 1;
    // Splits the block number into a row and a column. With nv 16 and both tile bits 2, m is 4, so
    // block 6 is row 1, column 2, and the cursor becomes u 4, v 8.
    ctx->cur_u = (r / m) << ub;
    ctx->cur_v = (r % m) << vb;
    // The block drawn above is for the next step; this one uses the cursor copied on entry, so a
    // pass's first block is the one at the origin.
    if (++ctx->rand_cnt >= quota) {
      ctx->rand_cnt = 0;
      nextSlab(ctx);
      clampCursorToSlab(ctx);
    }
    return 1;
  }
  int du = 1, dv = 1;
  // A raw slab outside an encoding pass goes slice by slice. A slab with a codebook moves by whole
  // blocks even when it is only fetched or written.
  if (!(entry & LF_DF_BLOCKS) && !sh->vq) {
    lfState(ctx).step_units = 1;
    lfVerbose("dataflow %d: slice [%d, %d, %d]...\n", ctx->flags, slab->index, ctx->cur_u,
              ctx->cur_v);
  } else {
    lfVerbose("dataflow 0x%x: block [%d, %d, %d]...\n", ctx->flags, slab->index, ctx->cur_u,
              ctx->cur_v);
    du = 1 << ub;
    dv = 1 << vb;
  }
  // v moves fastest. With nu and nv 16 and tiles of 4, the cursor visits (0,0), (0,4), (0,8),
  // (0,12), (4,0) and so on up to (12,12), 16 steps, before the next slab begins.
  ctx->cur_v += dv;
  if (ctx->cur_v >= sh->nv) {
    ctx->cur_v = 0;
    ctx->cur_u += du;
    if (ctx->cur_u >= sh->nu) {
      ctx->cur_u = 0;
      nextSlab(ctx);
    }
  }
  return 1;
}
