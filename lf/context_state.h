// The library's private state of a context, kept behind LFContext::state: the engine's
// bookkeeping of the running batch and pass, the batch's progress, and the records the
// operators keep with the context from one batch to the next (buffers, the settings of a
// running draw), so that none of it lives in file-level globals.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "lf/lf.h"
#include "lf/progress.h"

// Base of a record an operator keeps with a context (lfOpState).
struct LFOpState {
  virtual ~LFOpState() = default;
};

struct LFContextState {
  int status = 0;                  // exit status of the running batch's first failure, 0 when none
  std::atomic<bool> cancel{false}; // lfCancel asked the running (or next) work to stop
  int keep_going = 0;              // lfEndStatus calls under way: failures are kept, never fatal
  bool batch_running = false;      // lfEnd is running a batch
  // A draw batch's own callbacks and plane view (lfRenderView), used instead of the
  // process's lf_graphics and plane_view; null and -1 when there are none.
  LFGraphicsCallbacks *graphics = nullptr;
  int plane_view = -1;
  int setup_cnt = 0;           // stages of the running pass whose setup succeeded
  int64_t chain_size = 0;      // bytes of chain_mem
  uint8_t *step_out = nullptr; // where the last stage's output of the current step began
  int64_t step_units = 0;      // slices of the step lfStep prepared last
  LFProgress progress{};       // the running batch's progress (lf/progress_report.h)
  // Slabs a read stage's setup has read whole, by slab number (malloc'd, filled_size
  // bytes): the pass takes each as that slab's chain memory instead of making its own,
  // and frees what it did not take when it ends.
  uint8_t *filled[LF_MAX_SLABS] = {};
  int64_t filled_size[LF_MAX_SLABS] = {};
  bool takes_filled = false; // the running pass can take them: a read stage alone, each
                             // slab's units in order into its chain memory (a plain load)
  // The operators' records, by the address of their type's key (lfOpState).
  std::vector<std::pair<const void *, std::unique_ptr<LFOpState>>> op_states;
};

// The state of `ctx`: the one lfInit made (a context made otherwise, as a test may, gets
// one on first use). Released with the context (lfReleaseContext).
LFContextState &lfState(LFContext *ctx);

// One key per record type: the address of this variable's instance for T.
template <typename T> inline constexpr char kLFOpStateKey = 0;

// The record of type T (an LFOpState, default-constructed) that `ctx` keeps for an
// operator, made on first use and kept until the context is released.
template <typename T> T &lfOpState(LFContext *ctx) {
  auto &states = lfState(ctx).op_states;
  for (auto &[key, state] : states)
    if (key == &kLFOpStateKey<T>)
      return static_cast<T &>(*state);
  states.emplace_back(&kLFOpStateKey<T>, std::make_unique<T>());
  return static_cast<T &>(*states.back().second);
}
