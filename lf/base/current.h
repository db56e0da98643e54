// What a thread works on: the library context its calls use (`ops`, lf/lf.h) and where the
// messages of its calls are kept (lfFailureReason and lfReportText, lf/status.h). Every
// thread has its own, so calls on different contexts from different threads do not meet;
// a worker of the pool (thread_pool.h) takes on its caller's for each part it runs, so a
// part works on the caller's context and its reports reach the caller.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "lf/lf.h"

namespace lf {

// Reports kept for one thread's calls since they were last cleared.
struct LFReportLog {
  std::mutex mutex;                 // reports may come from the parts of a job at once
  char first[1024] = {};            // the first report, without "Error: " and the trailing newlines
  std::vector<std::string> all;     // every report so cleaned, the first LF_KEPT_REPORTS of them
  std::atomic<bool> quiet{false};   // the thread keeps its reports off standard error
  std::atomic<int> quiet_scopes{0}; // LFQuietErrors alive for the thread's calls
  bool silent() const { return quiet.load() || quiet_scopes.load() > 0; }
  std::atomic<bool> keep_warnings{false}; // lfWarning keeps instead of writing
  std::vector<std::string> warnings;      // kept warnings, the first LF_MAX_KEPT_WARNINGS
  int warnings_dropped = 0;               // warnings kept beyond them
};

// A thread's context and report log.
struct LFThreadBinding {
  LFContext *ctx = nullptr;
  LFReportLog *log = nullptr; // null: the thread's own
};

// The calling thread's binding (its log made explicit).
LFThreadBinding currentBinding();
// Where the calling thread's reports go.
LFReportLog &reportLog();

// Takes on `binding` for the scope's lifetime, then returns to the thread's own.
class LFBindScope {
public:
  explicit LFBindScope(const LFThreadBinding &binding);
  ~LFBindScope();
  LFBindScope(const LFBindScope &) = delete;
  LFBindScope &operator=(const LFBindScope &) = delete;

private:
  LFThreadBinding previous_;
};

} // namespace lf
