// Failures as values: how a caller keeps the process alive when a batch fails, reads
// the failure's status and reason, and keeps a light field while trying to load another.
//
// By default a failure inside a batch (an unreadable file, a bad index table, an unknown
// dataflow mode) ends the process with its status, as the viewer's command line expects.
// With exit-on-failure off the library instead records the status, abandons the rest of
// the batch cleanly, and lfStatus() returns it after lfEnd (0 when the batch succeeded).
#pragma once

struct LFContext;

// Sets exit-on-failure (on by default) for the whole process; returns the previous
// setting. Prefer lfEndStatus or LFKeepGoing, which restore it.
int lfSetExitOnFailure(int on);
// The status of the last batch's first failure, 0 when it succeeded (or no context).
int lfStatus();

// Runs the queued batch as lfEnd does, but a failure of this batch never ends the process
// (the process's setting, which other threads' batches use, is left as it is). Returns
// 0, or the status of the batch's first failure.
int lfEndStatus();

// Keeps exit-on-failure off for its lifetime and then restores the earlier setting.
struct LFKeepGoing {
  LFKeepGoing() : previous(lfSetExitOnFailure(0)) {}
  ~LFKeepGoing() { lfSetExitOnFailure(previous); }
  LFKeepGoing(const LFKeepGoing &) = delete;
  LFKeepGoing &operator=(const LFKeepGoing &) = delete;
  int previous;
};

// Fails the running batch with `status` (1 when 0 is given): for callbacks (generators,
// get_view) that cannot go on. With exit-on-failure on the process ends at once.
void lfFailBatch(int status);

// Status of a batch stopped by lfCancel (the shell's status of a process ended by SIGINT).
constexpr int LF_STATUS_CANCELLED = 130;

// Asks the work running on `ctx` (a batch, lfEstimateDepth, lfAutofocus) to stop: at its
// next check (between slices, row bands of a frame, views of a depth estimate and steps of
// a codebook's training, well within a tenth of a second on fields of benchmark size) it
// fails with LF_STATUS_CANCELLED and the reason "cancelled", leaving the context as a
// failed batch of that kind leaves it (a load keeps the slabs as they were, a write
// leaves the target untouched). It may be called from any thread and from a signal
// handler (it only sets a flag). A request made while nothing runs stops the next batch
// at its first check; each batch forgets the request when it returns. Null is allowed;
// a context made by lfInit is needed (any other is left alone).
void lfCancel(LFContext *ctx);
// True once lfCancel asked the current context to stop and the running work has not yet
// returned; for generators and callbacks that loop long on their own.
bool lfCancelRequested();

// The first error message the calling thread's calls reported since its last batch
// began (or since lfClearFailureReason), without the "Error: " prefix and the trailing
// newlines; "" when there was none. Reports made by the pool's workers for a call count
// as the caller's. Valid until the next library call on this thread that reports or
// clears.
const char *lfFailureReason();
void lfClearFailureReason();

// Every report since then (the first LF_KEPT_REPORTS of them), cleaned in the same way:
// the warnings of a batch that succeeded (a reader that met a wrong keyword and went on)
// as well as a failure's reports. lfReportText gives "" for i outside 0..count - 1; the
// text is valid as lfFailureReason's is.
constexpr int LF_KEPT_REPORTS = 32;
int lfReportCount();
const char *lfReportText(int i);

// Writes lfError's reports to standard error (on, the default), or only keeps them for
// lfFailureReason (off): for callers that tell the user about a failure in their own
// words. The setting is the process's; returns the previous one.
int lfSetErrorOutput(int on);
// The same for the calling thread's calls alone (and the parts of them the pool's workers
// run): reports go to standard error only when both settings are on and no LFQuietErrors
// of the thread (or of a part of its calls) is alive. Returns the thread's previous
// setting.
int lfSetThreadErrorOutput(int on);

// Keeps the calling thread's reports off standard error for its lifetime (scopes nest,
// in the parts of one job too).
void lfQuietErrorsEnter();
void lfQuietErrorsLeave();
struct LFQuietErrors {
  LFQuietErrors() { lfQuietErrorsEnter(); }
  ~LFQuietErrors() { lfQuietErrorsLeave(); }
  LFQuietErrors(const LFQuietErrors &) = delete;
  LFQuietErrors &operator=(const LFQuietErrors &) = delete;
};

// Warnings: reports that fail nothing, such as a header keyword other than the one the
// reader expected (it reports it and reads on: "expected token \"datasize\", got
// \"garbage\"."). By default they are written to standard error exactly as errors are
// ("Error: Error: expected token ..."). With keeping on they are kept instead, for the
// caller to show as warnings in its own words (the tools print "Warning: FILE: ...",
// Python raises LIFWarning). Either way the first of a batch's reports, warning or error,
// is its lfFailureReason when the batch then fails, as it always was.
//
//     const LFKeepWarnings keep;
//     int status = lfLoadFile(path);
//     for (int i = 0; i < lfWarningCount(); i++)
//       std::fprintf(stderr, "Warning: %s: %s\n", path, lfWarningText(i));
//
// Sets keeping (off by default) for the calling thread's calls (and the parts of them the
// pool's workers run), whose kept warnings these functions then give; returns the
// thread's previous setting. Kept warnings are among lfReportText's reports too.
int lfSetWarningKeeping(int on);
// Warnings kept since lfClearWarnings (at most LF_MAX_KEPT_WARNINGS; later ones are counted
// by lfWarningsDropped only).
int lfWarningCount();
int lfWarningsDropped();
constexpr int LF_MAX_KEPT_WARNINGS = 100;
// Kept warning i (0 .. lfWarningCount() - 1) without its "Error: " prefixes and trailing
// newlines; "" for any other i. Valid until the next lfClearWarnings.
const char *lfWarningText(int i);
void lfClearWarnings();

// Keeps warnings for its lifetime, from an empty list; then restores the earlier setting
// (the kept warnings stay readable until cleared).
struct LFKeepWarnings {
  LFKeepWarnings() : previous(lfSetWarningKeeping(1)) { lfClearWarnings(); }
  ~LFKeepWarnings() { lfSetWarningKeeping(previous); }
  LFKeepWarnings(const LFKeepWarnings &) = delete;
  LFKeepWarnings &operator=(const LFKeepWarnings &) = delete;
  int previous;
};

// Context switching for callers that must keep a light field when loading another
// fails: lfDetachContext hands over the current context (ops becomes null);
// lfRestoreContext releases the current context, if any, and makes `ctx` current.
LFContext *lfDetachContext();
void lfRestoreContext(LFContext *ctx);
void lfFreeContext(LFContext *ctx); // releases a detached context; null is allowed
