// Progress reports from library work that runs outside the dataflow engine (the depth
// estimator), through the callback of lfSetProgress (lf/progress.h).
#pragma once

#include <cstdint>

// Begins a pass of `phase` over `total` units called `unit` (a constant string) and
// reports it with done 0; `first` starts the count of passes again at 1. Call on the
// caller's thread.
void lfProgressBegin(int phase, int64_t total, const char *unit, bool first);
// Reports `done` units of the pass begun last.
void lfProgressDone(int64_t done);
