// Unsure samples kept within the range of their confident surroundings.
#include "lf/depth/depth_fill.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "lf/depth/weighted_median.h"

namespace lf {

namespace {

constexpr int kAcross = 9;       // samples read along each side of a window
constexpr int kMinVotes = 16;    // confident samples a window needs (else it grows)
constexpr float kColour = 24.0f; // colour difference (levels) at which a vote falls to 1/e

} // namespace

void fillUnsure(const uint8_t *const rgb[3], int stride, int ns, int nt, const LFDepthFill &opt,
                const float *confidence, float *disparity) {
  const size_t n = size_t(ns) * nt;
  const std::vector<float> in(disparity, disparity + n);
  float weight_of[766];
  for (int d = 0; d < 766; d++)
    weight_of[d] = std::max(1e-4f, std::exp(-float(d) * float(d) / (kColour * kColour)));
  std::vector<LFDepthVote> votes;
  for (int s = 0; s < ns; s++)
    for (int t = 0; t < nt; t++) {
      const size_t i = size_t(s) * nt + t;
      if (confidence[i] >= opt.unsure)
        continue;
      const size_t at = size_t(s) * stride + t;
      for (int r = std::max(1, opt.radius); r <= opt.max_radius; r *= 2) {
        const int step = std::max(1, 2 * r / (kAcross - 1));
        votes.clear();
        float total = 0, lo = 0, hi = 0;
        for (int s2 = std::max(0, s - r); s2 <= std::min(ns - 1, s + r); s2 += step)
          for (int t2 = std::max(0, t - r); t2 <= std::min(nt - 1, t + r); t2 += step) {
            const size_t j = size_t(s2) * nt + t2;
            if (confidence[j] < opt.unsure)
              continue;
            const size_t bt = size_t(s2) * stride + t2;
            int d = 0;
            for (int c = 0; c < 3; c++)
              d += std::abs(int(rgb[c][at]) - int(rgb[c][bt]));
            const float w = weight_of[d] * confidence[j];
            lo = votes.empty() ? in[j] : std::min(lo, in[j]);
            hi = votes.empty() ? in[j] : std::max(hi, in[j]);
            votes.push_back({in[j], w});
            total += w;
          }
        if (int(votes.size()) < kMinVotes && r * 2 <= opt.max_radius)
          continue; // look further
        if (votes.empty())
          break;
        const float margin = opt.margin + 0.25f * (hi - lo);
        if (in[i] >= lo - margin && in[i] <= hi + margin)
          break; // within what the surroundings show
        weightedMedian(votes, total, &disparity[i]);
        break;
      }
    }
}

} // namespace lf
