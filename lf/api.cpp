// The public operations: the context, the operator queue and the batch entry points.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lf/attrs.h"
#include "lf/base/alloc.h"
#include "lf/base/assert.h"
#include "lf/context.h"
#include "lf/context_state.h"
#include "lf/dataflow.h"
#include "lf/draw.h"
#include "lf/lf.h"

namespace {

// Each thread has its own switch, so turning the banner off through lfSetDrawBanner silences the
// calling thread only.
thread_local bool draw_banner = true;

// LF_TILE holds four integers, the log2 tile sizes of raw sample arrays; anything
// else (unset, fewer than four numbers) gives all zeros.
void readTileEnvironment(LFDrawState &draw) {
  const char *value = std::getenv("LF_TILE");
  int t[4] = {0, 0, 0, 0};
  // Parsing goes into t first because sscanf may fill part of it: "2 2 1" returns 3 with three
  // values stored, and the draw state still gets four zeros.
  if (value && std::sscanf(value, "%d%d%d%d", &t[0], &t[1], &t[2], &t[3]) == 4)
    std::memcpy(draw.tile, t, sizeof t);
  else
    std::memset(draw.tile, 0, sizeof draw.tile);
}

// Queued file names are copied because they are used only at lfEnd, when the caller's string may
// be gone. releaseQueue frees the copy; a null name stays null, which std::free accepts.
char *copyString(const char *text) {
  if (!text)
    return nullptr;
  size_t n = std::strlen(text) + 1;
  char *copy = static_cast<char *>(lfAllocBytes(n, "Api"));
  std::memcpy(copy, text, n);
  return copy;
}

// Appends to the batch. The attribute list is copied, but arg is kept as the bare pointer, so a
// draw argument or generator must stay valid until lfEnd returns.
void addOp(int type, int method, const double *attrs, void *arg) {
  LF_ASSERT(ops->op_cnt < LF_MAX_OPS, "Api");
  LFOp &op = ops->op[ops->op_cnt++];
  op.type = type;
  op.method = method;
  op.attrs = attrs ? lfCopyAttrs(attrs) : nullptr;
  op.arg = arg;
}

// Releases what the queued operators own once their batch has run.
void releaseQueue() {
  for (int i = 0; i < ops->op_cnt; i++) {
    LFOp &op = ops->op[i];
    delete[] op.attrs;
    // Only reads and writes own their arg, the copied file name. For other types it belongs to the
    // caller and must not be freed here.
    if (op.type == LF_OP_READ || op.type == LF_OP_WRITE)
      std::free(op.arg);
    op = LFOp{};
  }
  ops->op_cnt = 0;
}

} // namespace

// Queues without checking the method. For a read or write, arg must come from malloc, since
// releaseQueue passes it to std::free.
void lfQueueOp(int type, int method, const double *attrs, void *arg) {
  addOp(type, method, attrs, arg);
}

void lfInit() {
  // The current context is released here, so a caller that wants to keep it must call
  // lfDetachContext first.
  lfFreeContext(ops);
  ops = lfNewRecord<LFContext>("Api");
  ops->state = new LFContextState;
  readTileEnvironment(ops->draw);
  ops->draw.pixel_size = 4;
  ops->draw.interp = 1;
  LFField *field = lfNewRecord<LFField>("Api");
  field->id = 0;
  ops->cur_field = field;
  ops->field_list = field;
}

LFContext *lfDetachContext() {
  LFContext *ctx = ops;
  ops = nullptr;
  return ctx;
}

void lfRestoreContext(LFContext *ctx) {
  // Restoring the context that is already current must not release it, or ops would point at freed
  // memory.
  if (ctx != ops)
    lfFreeContext(ops);
  ops = ctx;
}

void lfFreeContext(LFContext *ctx) {
  if (ctx)
    lfReleaseContext(ctx);
}

void lfBegin(int mask, const double *attrs) {
  // A new batch may begin only once the previous queue has been run and emptied by lfEnd.
  LF_ASSERT(ops->op_cnt == 0, "Api");
  ops->slab_cnt = 0;
  if (mask > 0x3fffffff) {
    lfError("Illegal slab mask 0x%08x\n", static_cast<unsigned>(mask));
    return;
  }
  for (int i = 0; i < LF_MAX_SLABS; i++) {
    if (!(mask & (1 << i)))
      continue;
    // The reference stores a new record in the field itself, so later batches find the same slab.
    // Selected slabs are packed in index order: mask 5 puts slabs 0 and 2 into slabs[0] and
    // slabs[1], with slab_cnt 2.
    LFSlab *&slab = ops->cur_field->slab[i];
    if (!slab) {
      slab = lfNewRecord<LFSlab>("Api");
      slab->index = i;
    }
    ops->slabs[ops->slab_cnt++] = slab;
  }
  delete[] ops->slab_attrs;
  ops->slab_attrs = attrs ? lfCopyAttrs(attrs) : nullptr;
}

void lfRead(int method, const double *attrs, const char *file_name) {
  if (method != LF_METHOD_READ_LIF && method != LF_METHOD_READ_OTHER) {
    lfError("Unknown read method %d\n", method);
    return;
  }
  addOp(LF_OP_READ, method, attrs, copyString(file_name));
}

void lfWrite(int method, const double *attrs, const char *file_name) {
  if (method != LF_METHOD_WRITE_LIF) {
    lfError("Unknown write method %d\n", method);
    return;
  }
  addOp(LF_OP_WRITE, method, attrs, copyString(file_name));
}

void lfCompress(int method, const double *attrs) {
  if (method != LF_METHOD_COMPRESS_VQ) {
    lfError("Unknown compression method %d\n", method);
    return;
  }
  addOp(LF_OP_COMPRESS, method, attrs, nullptr);
}

void lfDraw(int method, const double *attrs, void *arg) {
  if (method != LF_METHOD_DRAW && method != LF_METHOD_DRAW_FOCUS) {
    lfError("Unknown draw method %d\n", method);
    return;
  }
  // The banner appears when the draw is queued, before anything is drawn.
  if (draw_banner)
    std::fputs("*************************************************\n", stdout);
  addOp(LF_OP_DRAW, method, attrs, arg);
}

int lfSetDrawBanner(int on) {
  const int previous = draw_banner;
  draw_banner = on != 0;
  return previous;
}

void lfCreate() { lfError("lfCreate: not completed yet\n"); }

void lfGenerate(int method, const double *attrs, LFGenerator *generator) {
  addOp(LF_OP_CREATE, method, attrs, generator);
}

void lfEnd() {
  // An empty queue leaves the last batch's status and any pending cancel request untouched.
  if (ops->op_cnt == 0)
    return;
  LFContextState &state = lfState(ops);
  state.status = 0;
  // This also drops reports made while queueing, such as a refused read method.
  lfClearFailureReason();
  state.batch_running = true;
  lfDataflowAnalysis(ops);
  state.batch_running = false;
  // The operators' attributes and names must outlive the run, so they are released only now; this
  // also empties the queue for the next lfBegin.
  releaseQueue();
  lfForgetCancel(ops);
}

int lfEndStatus() {
  if (!ops || ops->op_cnt == 0)
    return 0;
  // Failures are kept for this context's batch alone: another thread's batches keep the
  // process's setting.
  {
    const LFKeepContextGoing keep_going;
    lfEnd();
  }
  return lfState(ops).status;
}

void lfSetParameters(int operation, const double *attrs) {
  if (operation < 0 || operation > LF_OP_READ) {
    lfError("lfSetParameters: unknown operation %d\n", operation);
    return;
  }
  if (operation != LF_OP_DRAW || !attrs)
    return;
  // This reader stops at any element whose truncated value has its low 32 bits set:
  // the terminator or -1.0. A value slot holding the terminator ends the list too.
  for (const double *a = attrs; lfAttrInt(*a) != -1; a++) {
    // An unrecognised code advances by one element only, so the value after it is read as a code
    // too.
    int code = lfAttrInt(*a);
    if (code == LF_PARAM_INTERP) {
      if (lfIsAttrEnd(a[1]))
        break;
      // Steps onto the value, and the loop's a++ then moves to the next code.
      ops->draw.interp = lfAttrInt(*++a);
    } else if (code == LF_PARAM_STATS) {
      lfError("Need to compile with -DSTATS\n");
      break;
    }
  }
}

void lfStatistics(int operation, int what, int) {
  if (operation < 0 || operation > LF_OP_READ) {
    lfError("lfSetParameters: unknown operation %d\n", operation);
    return;
  }
  if (operation == LF_OP_DRAW && (what == 2 || what == 3))
    lfError("Need to compile with -DSTATS\n");
}

void lfStartTimer() { lfError("lfStartTimer: Need to compile with -DSTATS\n"); }

double lfStopTimer() { return 0.0; }

// Slabs already chosen by lfBegin stay those of the earlier field; the switch takes effect at the
// next lfBegin.
void lfSelectField(int id) {
  if (ops->cur_field->id == id)
    return;
  for (LFField *f = ops->field_list; f; f = f->next) {
    if (f->id == id) {
      ops->cur_field = f;
      return;
    }
  }
  LFField *field = lfNewRecord<LFField>("Api");
  field->id = id;
  field->next = ops->field_list;
  ops->field_list = field;
  ops->cur_field = field;
}

// Takes effect at once rather than at lfEnd, giving every slab selected by the last lfBegin the
// same quad. values holds 24 numbers, six per corner: x, y, z, w and two plane coordinates, so
// corner 2 starts at values[12].
void lfSlabGeometry(int name, const double *values) {
  if (ops->slab_cnt == 0)
    return;
  if (name != LF_UV_PLANE && name != LF_ST_PLANE) {
    lfError("Unknown attribute name %d\n", name);
    return;
  }
  for (int i = 0; i < ops->slab_cnt; i++) {
    LFVertex *quad = name == LF_UV_PLANE ? ops->slabs[i]->uv_quad : ops->slabs[i]->st_quad;
    for (int k = 0; k < 4; k++) {
      const double *v = values + 6 * k;
      quad[k].x = v[0];
      quad[k].y = v[1];
      quad[k].z = v[2];
      quad[k].w = v[3];
      quad[k].coord[0] = v[4];
      quad[k].coord[1] = v[5];
    }
  }
}
