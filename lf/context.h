// Internal helpers over the library context: failure reporting, record release and
// the reference checks that keep a shared record from being released twice.
#pragma once

#include "lf/lf.h"

// Records a failure of the running batch. With exit-on-failure (the default) the
// process ends at once with `status`; otherwise the first status is kept in the
// context's state (lfState(ops).status) and the engine abandons the rest of the batch.
void lfFail(int status);

// Keeps failures of the current context's work from ending the process for its lifetime
// (they are kept as its status), whatever the process's exit-on-failure setting, and
// without touching that setting, which other threads' batches keep using.
class LFKeepContextGoing {
public:
  LFKeepContextGoing();
  ~LFKeepContextGoing();
  LFKeepContextGoing(const LFKeepContextGoing &) = delete;
  LFKeepContextGoing &operator=(const LFKeepContextGoing &) = delete;

private:
  LFContext *ctx_;
};

// A point where running work may stop: true when lfCancel asked the current context to
// stop, after failing its running batch (once) with LF_STATUS_CANCELLED and the reason
// "cancelled". Work outside a batch (lfEstimateDepth) stops and reports on its own.
bool lfCancelPoint();
// Forgets a cancel request: when the work it was meant for returns.
void lfForgetCancel(LFContext *ctx);

// Queues an operator on the open batch (for queue calls outside the core, such as the
// read sources of lf/load.h). The queue keeps a private copy of attrs; a read's or a
// write's arg becomes the queue's and is released with std::free after the batch.
void lfQueueOp(int type, int method, const double *attrs, void *arg);

// Name of an operator type as the engine prints it ("draw", "create", ...), or "?".
const char *lfOpName(int type);

// True when some slab of any light field of the context (other than those in
// `except`, the first `except_cnt` entries) refers to the record.
bool lfSharedInUse(const LFContext *ctx, const LFShared *shared, LFSlab *const *except,
                   int except_cnt);
bool lfVQInUse(const LFContext *ctx, const LFVQ *vq, LFSlab *const *except, int except_cnt);

// Releases a codebook record and whatever its codebook holds (codewords or a trained
// codebook object). Null is allowed.
void lfReleaseVQ(LFVQ *vq);
// Releases a sample description and its index tables (not its vq record).
void lfReleaseShared(LFShared *shared);
// Takes the samples, descriptions and depth away from `n` slabs: frees their samples and
// depth, clears `shared` and `sample_size`, and releases each old description and
// codebook once no slab of the context refers to it any more.
void lfDropSlabData(LFContext *ctx, LFSlab *const *slabs, int n);
// Releases a context and everything reachable from it, each shared record once.
void lfReleaseContext(LFContext *ctx);
