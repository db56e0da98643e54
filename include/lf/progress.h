// Progress of a batch: the engine reports each pass's phase and the slices it has done,
// so a caller can draw a bar without knowing how the passes are scheduled.
#pragma once

#include <cstdint>

// What a pass does.
constexpr int LF_PHASE_STREAM = 0; // reads, creates, copies or writes slices
constexpr int LF_PHASE_SAMPLE = 1; // gathers the training sample of a codebook
constexpr int LF_PHASE_TRAIN = 2;  // trains a codebook, in steps (splits and refinements)
constexpr int LF_PHASE_ENCODE = 3; // encodes blocks with the trained codebook
constexpr int LF_PHASE_DRAW = 4;   // draws slabs into a frame
constexpr int LF_PHASE_DEPTH = 5;  // estimates depth (lfEstimateDepth, lf/depth.h), by views

struct LFProgress {
  int phase;        // LF_PHASE_*
  int pass;         // passes begun in this batch: 1 for the first; a new value is a new pass
  int64_t done;     // units of the pass done so far
  int64_t total;    // units the pass covers (0 while not known); done == total in its last report
  const char *unit; // what a unit is: "slices", "steps" (of training), "slabs" or "views"
};

// When set, `report` is called on the caller's thread once when each pass begins
// (done 0) and after every step of it (the last with done == total); a training pass
// reports each step of the trainer. Null turns it off. The setting is the calling
// thread's: it reports the batches that thread runs. A report may call lfCancel (lf/status.h)
// to stop the work it reports on.
void lfSetProgress(void (*report)(const LFProgress *progress, void *user), void *user);
