// The weighted median of disparity votes, which the edge refinement and the fill of unsure
// samples both take: the smallest vote at which the running weight reaches half the total
// (equal disparities ordered by weight, so the choice does not depend on the order of
// the votes).
#pragma once

#include <algorithm>
#include <vector>

namespace lf {

struct LFDepthVote {
  float disparity, weight;
};

// Sets *median and returns true; false (and *median as it was) when rounding keeps the
// running sum of `votes` below half of `total`, the sum of their weights in their first
// order. Sorts `votes`.
inline bool weightedMedian(std::vector<LFDepthVote> &votes, float total, float *median) {
  std::sort(votes.begin(), votes.end(), [](const LFDepthVote &a, const LFDepthVote &b) {
    return a.disparity < b.disparity || (a.disparity == b.disparity && a.weight < b.weight);
  });
  float run = 0;
  for (const LFDepthVote &v : votes) {
    run += v.weight;
    if (run + run >= total) {
      *median = v.disparity;
      return true;
    }
  }
  return false;
}

} // namespace lf
