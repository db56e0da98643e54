// The rows of the performance table (BM_Table, table_bench.cpp) and what main.cpp prints
// of them after a run.
#pragma once

#include <vector>

namespace benchtable {

enum class Kind {
  Uvst,  // LF_METHOD_DRAW's quadrilinear frame, against pixman's bilinear scaling
  Focus, // LF_METHOD_DRAW_FOCUS, against the uvst frame of the same field and level
  Depth, // LF_METHOD_DRAW_FOCUS depth-corrected, likewise
  Load,  // loading the quantised sample, against reading it into fresh memory
};

struct Row {
  const char *name;
  Kind kind;
  bool quantised; // the quantised sample app.lif, else the raw bench field
  bool focus;     // focused at 1.9 in front of the eye, else on each ST plane
  double radius;  // aperture radius in UV steps
  double target;  // the multiple aimed at
};

inline constexpr Row kRows[] = {
    {"raw uvst, x pixman bilinear 384^2 -> 768^2", Kind::Uvst, false, false, 0, 6},
    {"quantised uvst (app.lif), x pixman", Kind::Uvst, true, false, 0, 8},
    {"refocused pinhole, raw, x uvst frame", Kind::Focus, false, true, 0, 1.3},
    {"refocused pinhole, quantised, x uvst frame", Kind::Focus, true, true, 0, 1.3},
    {"aperture radius 2 refocused, raw, x uvst frame", Kind::Focus, false, true, 2, 8},
    {"aperture radius 2 refocused, quantised, x uvst frame", Kind::Focus, true, true, 2, 8},
    {"aperture radius 4 refocused, raw, x uvst frame", Kind::Focus, false, true, 4, 20},
    {"aperture radius 4 refocused, quantised, x uvst frame", Kind::Focus, true, true, 4, 20},
    {"depth-corrected radius 0, raw, x uvst frame", Kind::Depth, false, false, 0, 2},
    {"depth-corrected radius 0, quantised, x uvst frame", Kind::Depth, true, false, 0, 2},
    {"VQ load of app.lif / reading it into fresh memory", Kind::Load, true, false, 0, 2},
};
inline constexpr int kRowCount = int(sizeof kRows / sizeof kRows[0]);

// One measured cell: the fastest frame (or load) and its reference, in milliseconds.
struct Result {
  int level, row;
  double ms, reference_ms;
};

// The cells measured so far in this process (a cell measured more than once, as with
// --benchmark_repetitions, appears once per run).
const std::vector<Result> &tableResults();

// The uvst frame of the quantised sample on `threads` threads with the process narrowed to
// that many CPUs, and on one thread on one CPU (BM_TableThreads), in milliseconds.
struct ThreadResult {
  int threads;
  double ms, one_ms;
};
const std::vector<ThreadResult> &threadResults();

} // namespace benchtable
