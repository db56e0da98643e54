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

// Runs the queued batch as lfEnd does, with exit-on-failure off for its duration: a
// failure never ends the process. Returns 0, or the status of the batch's first failure.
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

// The first error message reported since the last batch began (or since
// lfClearFailureReason), without the "Error: " prefix and the trailing newlines; "" when
// there was none. Valid until the next library call that reports or clears.
const char *lfFailureReason();
void lfClearFailureReason();

// Writes lfError's reports to standard error (on, the default), or only keeps them for
// lfFailureReason (off): for callers that tell the user about a failure in their own
// words. Returns the previous setting. Prefer LFQuietErrors, which restores it.
int lfSetErrorOutput(int on);

// Keeps reports off standard error for its lifetime and then restores the earlier setting.
struct LFQuietErrors {
  LFQuietErrors() : previous(lfSetErrorOutput(0)) {}
  ~LFQuietErrors() { lfSetErrorOutput(previous); }
  LFQuietErrors(const LFQuietErrors &) = delete;
  LFQuietErrors &operator=(const LFQuietErrors &) = delete;
  int previous;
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
// Sets keeping (off by default) for the whole process; returns the previous setting.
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
