// Scoring the depth in memory against the truth with the measures of light-field depth
// benchmarks: the truth the depth of a LIF file (every slab) or one view's disparity as a
// PFM file in the benchmarks' sign.
#pragma once

#include <string>

// Depth edges for the scores reported apart: neighbouring samples whose true disparities
// differ by more than LF_EDGE_JUMP ST samples per UV step, and the samples within
// LF_EDGE_BAND of them.
constexpr double LF_EDGE_JUMP = 0.25;
constexpr int LF_EDGE_BAND = 5;

struct DepthCompareRequest {
  std::string truth;            // TRUTH.lif or TRUTH.pfm
  int view_u = -1, view_v = -1; // the view scored; -1: the middle view of each slab
  int border = 0;               // samples left out along every side of the view
};

// Scores view (view_u, view_v) (or the middle one) of every slab of the current light field
// that has depth against the truth, and prints three lines per slab:
//   slab N, view U V: S samples, MSE x 100 M, bad pixels > 0.07 A%, > 0.03 B%, > 0.01 C%
//   slab N, view U V, near depth edges: ...
//   slab N, view U V, elsewhere: ...
// A PFM truth (ns columns by nt rows, column s, row t, disparity positive nearer than the
// ST plane) scores the one slab of a field that has a single slab with depth. Loads the
// truth in a fresh library context (the current one is given up). Returns 0, or 1 after a
// one-line report naming the file at fault.
int depthCompare(const DepthCompareRequest &request);
