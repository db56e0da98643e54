// The depth of one view from every view of the grid: the occlusion-aware matching cost
// (match_cost.h), semi-global aggregation along eight paths whose penalty for a jump in
// disparity falls across colour edges of the reference, the cheapest hypothesis refined
// to a fraction of a step, a confidence, and the samples of low confidence filled from
// their confident surroundings of like colour.
#pragma once

#include <cstdint>
#include <vector>

#include "lf/depth.h"
#include "lf/depth/grid_views.h"
#include "lf/depth/match_cost.h"

namespace lf {

struct LFViewEstimateParams {
  int ref_u = 0, ref_v = 0;
  double m[4] = {1, 0, 0, 1}; // LFDepthGeometry::m
  int stride = 1;             // every stride-th view along u and v takes part
  double first = 0, step = 0.125;
  int labels = 0;             // hypotheses first + k step, 2 .. LF_MAX_LABELS
  int trunc = 20 * 16;        // a view's matching cost is cut here (1/16 of a level)
  int bias = 6 * LF_COST_ONE; // how much cheaper a half of the grid must be than all of it
  int p1 = 3 * LF_COST_ONE;   // aggregation: the penalty of a step to the next hypothesis
  int p2 = 24 * LF_COST_ONE;  // and of a jump further, on a plain colour (falling across
                              // colour edges)
  bool fill = true;           // fill the samples of low confidence (depth_fill.h)
  bool edges = true;          // put the depth edges on colour edges (depth_edges.h)
  int threads = 1;            // threads of the pool for this view (1: the caller's only)
};

constexpr int LF_MAX_LABELS = LF_DEPTH_MAX_HYPOTHESES;

struct LFViewEstimate {
  std::vector<float> disparity;  // ns * nt, sample (s, t) at s * nt + t
  std::vector<float> confidence; // the same, 0..1
  // The matching cost and the aggregated cost of sample i, hypothesis k at i * lanes + k
  // (lanes: the hypotheses rounded up to 16). Kept so that the next estimate into the same
  // record reuses their memory.
  int lanes = 0;
  std::vector<uint16_t> cost, sum;
};

// Estimates view (ref_u, ref_v) of `views`. Throws std::bad_alloc when memory runs out.
// Returns early, leaving *out unfinished, once lfCancel asks the current context to stop.
void estimateView(const LFGridViews &views, const LFViewEstimateParams &params,
                  LFViewEstimate *out);

} // namespace lf
