// The library context's failure state and the release of its records. One shared or vq
// record may be referred to by several slabs, so records are collected first and each is
// released once.
#include "lf/context.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "lf/context_state.h"
#include "lf/depth.h"
#include "lf/vq.h"

namespace {

// The setting is shared by the whole process and may be read by batches on other threads, hence
// the atomic.
std::atomic<bool> exit_on_failure{true};

// Slabs are compared by address. With a count of 0 the list is not read, so callers may pass null
// for it.
bool isExcepted(const LFSlab *slab, LFSlab *const *except, int except_cnt) {
  for (int i = 0; i < except_cnt; i++)
    if (except[i] == slab)
      return true;
  return false;
}

// Walks the slabs of each light field in the context, not just the current one, and stops at the
// first that satisfies pred. Empty slab places are skipped, so pred gets a non-null slab, though
// its shared pointer may be null.
template <typename Pred>
bool anySlab(const LFContext *ctx, LFSlab *const *except, int except_cnt, Pred pred) {
  for (const LFField *f = ctx->field_list; f; f = f->next)
    for (const LFSlab *slab : f->slab)
      if (slab && !isExcepted(slab, except, except_cnt) && pred(slab))
        return true;
  return false;
}

} // namespace

// Returns the previous setting as 1 or 0, so that a caller can put it back later.
int lfSetExitOnFailure(int on) { return exit_on_failure.exchange(on != 0) ? 1 : 0; }

LFContextState &lfState(LFContext *ctx) {
  if (!ctx->state)
    ctx->state = new LFContextState;
  return *ctx->state;
}

int lfStatus() { return ops ? lfState(ops).status : 0; }

void lfFail(int status) {
  // A count above zero means that some LFKeepContextGoing is alive for this context, which
  // overrides the process setting.
  const bool kept = ops && ops->state && ops->state->keep_going > 0;
  if (exit_on_failure && !kept) {
    std::fflush(stdout);
    std::exit(status);
  }
  // Only the first failure is kept. A status of 0 is stored as 1, because 0 in the state means
  // that nothing failed.
  if (ops && lfState(ops).status == 0)
    lfState(ops).status = status ? status : 1;
}

void lfFailBatch(int status) { lfFail(status); }

// The context is remembered, so the destructor lowers the same counter even if ops has changed
// meanwhile. Counting instead of setting a flag lets these objects nest.
LFKeepContextGoing::LFKeepContextGoing() : ctx_(ops) {
  if (ctx_)
    lfState(ctx_).keep_going++;
}

LFKeepContextGoing::~LFKeepContextGoing() {
  if (ctx_)
    lfState(ctx_).keep_going--;
}

// This only raises a flag; the work stops when it next asks. Relaxed order is enough, as no other
// data is handed over with the flag.
void lfCancel(LFContext *ctx) {
  if (ctx && ctx->state)
    ctx->state->cancel.store(true, std::memory_order_relaxed);
}

bool lfCancelRequested() {
  return ops && ops->state && ops->state->cancel.load(std::memory_order_relaxed);
}

bool lfCancelPoint() {
  if (!lfCancelRequested())
    return false;
  // The status test makes the report happen once: later points in the same batch still return true
  // but add no message.
  if (lfState(ops).batch_running && lfState(ops).status == 0) {
    lfError("cancelled\n");
    lfFail(LF_STATUS_CANCELLED);
  }
  return true;
}

void lfForgetCancel(LFContext *ctx) {
  if (ctx && ctx->state)
    ctx->state->cancel.store(false, std::memory_order_relaxed);
}

const char *lfOpName(int type) {
  static const char *const names[] = {"draw", "create", "compress", "write", "read"};
  return type >= 0 && type <= LF_OP_READ ? names[type] : "?";
}

bool lfSharedInUse(const LFContext *ctx, const LFShared *shared, LFSlab *const *except,
                   int except_cnt) {
  return anySlab(ctx, except, except_cnt, [&](const LFSlab *s) { return s->shared == shared; });
}

bool lfVQInUse(const LFContext *ctx, const LFVQ *vq, LFSlab *const *except, int except_cnt) {
  // A slab may have no description, so that is tested before its codebook is looked at.
  return anySlab(ctx, except, except_cnt,
                 [&](const LFSlab *s) { return s->shared && s->shared->vq == vq; });
}

void lfReleaseVQ(LFVQ *vq) {
  if (!vq)
    return;
  // A trained codebook is an object with its own release function, while the plain codewords left
  // by lfPrepareCodebook are a single allocation.
  switch (vq->type) {
  case LF_VQ_TREE_VQ: lfVQFreeTree(vq->codebook); break;
  case LF_VQ_LINEAR_VQ: lfVQFreeLinear(vq->codebook); break;
  default: std::free(vq->codebook); break;
  }
  std::free(vq);
}

void lfReleaseShared(LFShared *shared) {
  if (!shared)
    return;
  std::free(shared->hi[0]);
  std::free(shared);
}

// Works in two steps: first detach the data from each slab while noting the shared records, then
// release those records that no slab refers to any longer. Releasing inside the first loop could
// free a record that a later slab in the list still points to.
void lfDropSlabData(LFContext *ctx, LFSlab *const *slabs, int n) {
  std::set<LFShared *> old_shared;
  std::set<LFVQ *> old_vq;
  for (int i = 0; i < n; i++) {
    LFSlab *slab = slabs[i];
    if (slab->shared) {
      old_shared.insert(slab->shared);
      if (slab->shared->vq)
        old_vq.insert(slab->shared->vq);
    }
    std::free(slab->samples);
    slab->samples = nullptr;
    slab->sample_size = 0;
    slab->shared = nullptr;
    lfClearDepth(slab);
  }
  // The given slabs have already let go, so no exceptions are needed. If three slabs share a
  // codebook and two are dropped, it stays until the third is dropped.
  for (LFVQ *vq : old_vq)
    if (!lfVQInUse(ctx, vq, nullptr, 0))
      lfReleaseVQ(vq);
  for (LFShared *sh : old_shared)
    if (!lfSharedInUse(ctx, sh, nullptr, 0))
      lfReleaseShared(sh);
}

void lfReleaseContext(LFContext *ctx) {
  std::set<LFShared *> shared;
  std::set<LFVQ *> vqs;
  for (LFField *f = ctx->field_list; f;) {
    for (LFSlab *slab : f->slab) {
      if (!slab)
        continue;
      // The records are collected before the slab is freed, since the slab holds the pointer that
      // leads to them.
      if (slab->shared) {
        shared.insert(slab->shared);
        if (slab->shared->vq)
          vqs.insert(slab->shared->vq);
      }
      std::free(slab->samples);
      lfFreeDepth(slab->depth);
      std::free(slab);
    }
    LFField *next = f->next;
    std::free(f);
    f = next;
  }
  // With the slabs gone no use check is needed, and the sets ensure that each record is released
  // once.
  for (LFVQ *vq : vqs)
    lfReleaseVQ(vq);
  for (LFShared *s : shared)
    lfReleaseShared(s);
  for (int i = 0; i < ctx->op_cnt; i++) {
    delete[] ctx->op[i].attrs;
    // The queue owns the argument of reads and writes only; for other operators it is left alone
    // here.
    if (ctx->op[i].type == LF_OP_READ || ctx->op[i].type == LF_OP_WRITE)
      std::free(ctx->op[i].arg);
  }
  for (LFStage &stage : ctx->stage)
    std::free(stage.buf);
  delete[] ctx->slab_attrs;
  std::free(ctx->chain_mem);
  std::free(ctx->draw.span_buffer);
  std::free(ctx->draw.frame);
  // Deleting the state also destroys the records that operators keep in it through lfOpState.
  delete ctx->state;
  std::free(ctx);
}
