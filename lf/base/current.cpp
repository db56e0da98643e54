// Each thread's current context and report log.
#include "lf/base/current.h"

thread_local LFContext *ops = nullptr;

namespace lf {

namespace {

thread_local LFReportLog own_log;
thread_local LFReportLog *bound_log = nullptr;

} // namespace

// Resolves the log to an address, because a null passed to another thread would select that
// thread's own log.
LFThreadBinding currentBinding() { return {ops, &reportLog()}; }

LFReportLog &reportLog() { return bound_log ? *bound_log : own_log; }

// Saves the raw bound_log, so null comes back as null.
LFBindScope::LFBindScope(const LFThreadBinding &binding) : previous_{ops, bound_log} {
  ops = binding.ctx;
  bound_log = binding.log;
}

LFBindScope::~LFBindScope() {
  ops = previous_.ctx;
  bound_log = previous_.log;
}

} // namespace lf
