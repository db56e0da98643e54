// Progress reports of the running batch, from the record in the context's state.
#include "lf/progress_report.h"

#include "lf/context.h"
#include "lf/context_state.h"
#include "lf/progress.h"

namespace {

// The caller's callback: a setting of the calling thread (reports are made on the thread
// that called the library), kept across contexts.
thread_local void (*progress_report)(const LFProgress *, void *) = nullptr;
thread_local void *progress_user = nullptr;

} // namespace

void lfSetProgress(void (*report)(const LFProgress *progress, void *user), void *user) {
  progress_report = report;
  progress_user = user;
}

void lfReportProgress(LFContext *ctx) {
  if (progress_report)
    progress_report(&lfState(ctx).progress, progress_user);
  // A report ends a unit of work: a place to stop when asked to (the callback may ask).
  if (ctx == ops)
    lfCancelPoint();
}

void lfStageProgress(int64_t done, int64_t total) {
  if (!ops)
    return;
  LFProgress &p = lfState(ops).progress;
  p.total = total;
  p.done = done < total ? done : total;
  lfReportProgress(ops);
}

void lfProgressBegin(int phase, int64_t total, const char *unit, bool first) {
  if (!ops)
    return;
  LFProgress &p = lfState(ops).progress;
  p.pass = first ? 1 : p.pass + 1;
  p.phase = phase;
  p.unit = unit;
  p.total = total;
  p.done = 0;
  lfReportProgress(ops);
}

void lfProgressDone(int64_t done) {
  if (!ops)
    return;
  lfState(ops).progress.done = done;
  lfReportProgress(ops);
}
