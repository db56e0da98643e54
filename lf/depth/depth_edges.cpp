// The joint weighted median of the disparity at depth edges.
#include "lf/depth/depth_edges.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "lf/depth/weighted_median.h"

namespace lf {

// Two filters that clean a disparity map in place, each reading a copy taken at entry so that
// values already replaced never feed later samples. edgeMedian marks samples beside a disparity
// jump, spreads the marks over the window radius, then gives each marked sample the weightedMedian
// of its window, with votes weighted by likeness of colour. removeSpeckles uses disparity alone
// and replaces samples that stand apart from their neighbours.
void edgeMedian(const uint8_t *const rgb[3], int stride, int ns, int nt, const LFEdgeMedian &opt,
                float *disparity) {
  const int r = std::max(1, opt.radius);
  const size_t n = size_t(ns) * nt;
  const std::vector<float> in(disparity, disparity + n);
  // Which samples are near a depth edge: the range of disparity over their window.
  std::vector<uint8_t> edge(n, 0);
  for (int s = 0; s < ns; s++)
    for (int t = 0; t < nt; t++) {
      const size_t i = size_t(s) * nt + t;
      // dt starts at 1 on the sample's own row and at -1 on the next, giving the offsets (0, 1),
      // (1, -1), (1, 0) and (1, 1). The other four neighbours have this sample among their own
      // forward offsets.
      for (int ds = 0; ds <= 1 && !edge[i]; ds++)
        for (int dt = ds == 0 ? 1 : -1; dt <= 1; dt++) {
          const int s2 = s + ds, t2 = t + dt;
          if (s2 >= ns || t2 < 0 || t2 >= nt)
            continue;
          const size_t j = size_t(s2) * nt + t2;
          if (std::fabs(in[i] - in[j]) > opt.jump) {
            edge[i] = edge[j] = 1;
            break;
          }
        }
    }
  std::vector<uint8_t> near(n, 0);
  for (int s = 0; s < ns; s++)
    for (int t = 0; t < nt; t++)
      if (edge[size_t(s) * nt + t])
        for (int s2 = std::max(0, s - r); s2 <= std::min(ns - 1, s + r); s2++)
          for (int t2 = std::max(0, t - r); t2 <= std::min(nt - 1, t + r); t2++)
            near[size_t(s2) * nt + t2] = 1;

  // d sums three differences of 0 to 255, so it runs from 0 to 765. With colour = 24, d = 24
  // weighs about 0.37 and d = 48 about 0.018.
  float weight_of[766];
  for (int d = 0; d < 766; d++)
    weight_of[d] = std::exp(-float(d) * float(d) / (opt.colour * opt.colour));
  std::vector<LFDepthVote> votes;
  for (int s = 0; s < ns; s++)
    for (int t = 0; t < nt; t++) {
      const size_t i = size_t(s) * nt + t;
      if (!near[i])
        continue;
      votes.clear();
      float total = 0;
      // Colour rows lie stride apart but disparity rows nt apart, so each sample needs two
      // indices.
      const size_t at = size_t(s) * stride + t;
      for (int s2 = std::max(0, s - r); s2 <= std::min(ns - 1, s + r); s2++)
        for (int t2 = std::max(0, t - r); t2 <= std::min(nt - 1, t + r); t2++) {
          const size_t j = size_t(s2) * nt + t2;
          const size_t bt = size_t(s2) * stride + t2;
          int d = 0;
          for (int c = 0; c < 3; c++)
            d += std::abs(int(rgb[c][at]) - int(rgb[c][bt]));
          const float w = weight_of[d];
          votes.push_back({in[j], w});
          total += w;
        }
      if (votes.empty())
        continue;
      weightedMedian(votes, total, &disparity[i]);
    }
}

void removeSpeckles(int ns, int nt, float jump, float *disparity) {
  const std::vector<float> in(disparity, disparity + size_t(ns) * nt);
  for (int s = 1; s + 1 < ns; s++)
    for (int t = 1; t + 1 < nt; t++) {
      const size_t i = size_t(s) * nt + t;
      float around[8];
      int n = 0, agree = 0;
      for (int a = -1; a <= 1; a++)
        for (int b = -1; b <= 1; b++)
          if (a || b) {
            const float d = in[size_t(s + a) * nt + size_t(t + b)];
            agree += std::fabs(d - in[i]) <= jump;
            around[n++] = d;
          }
      if (agree > 1)
        continue;
      // The loops stay one sample inside the view, so all eight entries are filled. The median of
      // an even count is the mean of the middle two: four 1s and four 3s give 2, a value no
      // neighbour holds.
      std::sort(around, around + 8);
      disparity[i] = 0.5f * (around[3] + around[4]);
    }
}

} // namespace lf
