// Progress of the running batch: the record in the context's state (LFContextState),
// reported through the callback of lfSetProgress (lf/progress.h). The engine fills it pass
// by pass; stages that work in steps of their own (lfStageProgress) and work
// outside the engine (the depth estimator) report through here too.
#pragma once

#include <cstdint>

#include "lf/lf.h"

// For a stage that does the work of its pass in steps of its own (training a codebook):
// the pass's progress becomes `done` of `total` such steps, reported at once through
// lfSetProgress's callback (lf/progress.h). Call on the caller's thread.
void lfStageProgress(int64_t done, int64_t total);

// Hands the progress record of `ctx` to lfSetProgress's callback, if one is set.
void lfReportProgress(LFContext *ctx);

// Begins a pass of `phase` over `total` units called `unit` (a constant string) and
// reports it with done 0; `first` starts the count of passes again at 1. Call on the
// caller's thread; without a context nothing is reported.
void lfProgressBegin(int phase, int64_t total, const char *unit, bool first);
// Reports `done` units of the pass begun last.
void lfProgressDone(int64_t done);
