// A terminal progress bar for the tools: units done, rate and time left, redrawn in
// place on standard error. Silent when standard error is not a terminal, so logs and
// pipes see nothing.
//
//     Progress bar;
//     progressBegin(bar, "encoding", total_slices, "slices");
//     ... progressUpdate(bar, done) ...
//     progressEnd(bar);
//
// progressLibraryCallback follows the passes of a library batch through lfSetProgress:
// one bar per pass (sampling, training, encoding, estimating depth, or the caller's label
// for a plain pass), counted in the units the library reports.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lf/lf.h"

struct Progress {
  std::string label;        // what is being done ("encoding")
  std::string unit;         // what is counted ("slices")
  int64_t total = 0;        // units expected; 0 when unknown
  int64_t done = 0;         // units done so far
  int64_t shown = -1;       // units the last drawn line showed
  std::string drawn;        // the last line drawn (a line is never drawn twice)
  bool active = false;      // between progressBegin and progressEnd
  bool enabled = false;     // drawing at all (a terminal, or forced)
  std::FILE *out = nullptr; // where the bar goes (standard error)
  std::chrono::steady_clock::time_point start, last_draw;
  // Library-batch tracking (progressLibraryCallback).
  std::string pass_label; // label of a pass that is neither sampling, training nor encoding
  std::string prefix;     // put before every pass's label ("dragon: ")
  int pass = 0;           // the library's number of the pass being shown, 0 before the first
};

// Starts a bar; draws only when `out` (default standard error) is a terminal or `force`.
void progressBegin(Progress &bar, const char *label, int64_t total, const char *unit,
                   std::FILE *out = stderr, bool force = false);
// Sets the units done; redraws at most about ten times a second (and at the end). A
// line is cut to the terminal's width, so that it never wraps (a wrapped line would be
// redrawn below itself), and a line the same as the one on screen is not drawn again.
void progressUpdate(Progress &bar, int64_t done);
// Draws the final state and ends the line; does nothing for a bar that is not active.
void progressEnd(Progress &bar);

// The text of one bar, without the carriage return: label, bar of `width` cells,
// "done/total unit", rate per second and time left ("--:--" while unknown).
std::string progressLine(const std::string &label, int64_t done, int64_t total,
                         const std::string &unit, double elapsed_seconds, int width = 24);
// "m:ss", or "h:mm:ss" from an hour on; "--:--" for a negative or absurd value.
std::string progressClock(double seconds);

// Progress callback for lfSetProgress with a Progress as user data (its pass_label names
// plain passes, e.g. "writing"); draw passes are not shown, a training pass counts the
// trainer's steps. Call progressEnd after lfEnd.
void progressLibraryCallback(const LFProgress *progress, void *user);
