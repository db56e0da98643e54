// One view's depth: cost volume, semi-global aggregation, refinement, confidence, fill.
#include "lf/depth/view_estimate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "lf/base/thread_pool.h"
#include "lf/depth/depth_edges.h"
#include "lf/depth/depth_fill.h"
#include "lf/depth/depth_kernels.h"
#include "lf/depth/match_cost.h"

namespace lf {

namespace {

constexpr double kEdgeLevels = 24; // a colour step of this many levels halves the jump penalty
constexpr int kRefineRadius = 2;   // the matching cost summed over 5 x 5 samples for refinement

// The cost volume, sample-major: cost[(s * nt + t) * lanes + k].
struct Volume {
  int ns, nt, labels, lanes; // lanes: labels rounded up to 16
  std::vector<uint16_t> &cost, &sum;
  uint16_t *at(std::vector<uint16_t> &v, int s, int t) {
    return v.data() + (size_t(s) * nt + t) * lanes;
  }
};

struct CostJob {
  const LFGridViews *views;
  const LFMatchSetup *setup;
  Volume *vol;
  std::atomic<int> next{0};
  std::atomic<bool> failed{false}; // a part ran out of memory
};

void costRows(CostJob &job);

// Rows of the cost volume, the next one not yet taken, until none is left. A part of the
// thread pool must not throw: running out of memory is told through job.failed.
void costPart(int, int, void *user) {
  CostJob &job = *static_cast<CostJob *>(user);
  try {
    costRows(job);
  } catch (const std::bad_alloc &) {
    job.failed = true;
  }
}

void costRows(CostJob &job) {
  Volume &vol = *job.vol;
  LFMatchScratch scratch;
  std::vector<uint16_t> rows(size_t(vol.labels) * vol.nt);
  const uint16_t pad = uint16_t(2 * LF_MATCH_MAX_TRUNC * (LF_COST_ONE / 16));
  for (int s; !job.failed && !lfCancelRequested() && (s = job.next.fetch_add(1)) < vol.ns;) {
    matchCostRow(*job.views, *job.setup, s, &scratch, rows.data());
    for (int t = 0; t < vol.nt; t++) {
      uint16_t *c = vol.at(vol.cost, s, t);
      for (int k = 0; k < vol.labels; k++)
        c[k] = rows[size_t(k) * vol.nt + t];
      for (int k = vol.labels; k < vol.lanes; k++)
        c[k] = pad;
    }
  }
}

void runParts(int threads, void (*fn)(int, int, void *), void *user) {
  if (threads > 1)
    lfRunParts(threads, fn, user);
  else
    fn(0, 1, user);
}

// Semi-global aggregation: vol.sum = the sum over eight paths (left, right, up, down and
// the four diagonals) of the path costs.
void aggregate(const LFGridViews &views, const LFViewEstimateParams &p, Volume &vol) {
  const LFDepthKernels &kern = depthKernels();
  const int ns = vol.ns, nt = vol.nt, lanes = vol.lanes;
  const uint16_t p1 = uint16_t(p.p1);
  const int p2_base = p.p2;
  uint16_t p2_of[766];
  for (int d = 0; d < 766; d++)
    p2_of[d] = uint16_t(
        std::max<int>(p1 + 1, int(std::lround(p2_base * kEdgeLevels / (kEdgeLevels + d)))));
  const uint8_t *guide[3];
  for (int c = 0; c < 3; c++)
    guide[c] = views.plane(p.ref_u, p.ref_v, c);
  const int gs = views.stride;
  auto colourStep = [&](int s0, int t0, int s1, int t1) {
    int d = 0;
    for (int c = 0; c < 3; c++)
      d += std::abs(int(guide[c][size_t(s0) * gs + t0]) - int(guide[c][size_t(s1) * gs + t1]));
    return p2_of[d];
  };

  vol.sum.resize(vol.cost.size());
  std::fill(vol.sum.begin(), vol.sum.end(), uint16_t(0));
  const size_t width = size_t(lanes) + 2; // a wall each side
  // Row buffers of the three paths that come from the previous row, and of the one along
  // the row: [path][t][width], and the minimum of each.
  std::vector<uint16_t> prev(3 * nt * width, LF_SGM_WALL), cur(3 * nt * width, LF_SGM_WALL);
  std::vector<uint16_t> prev_min(3 * nt), cur_min(3 * nt);
  std::vector<uint16_t> along(2 * width, LF_SGM_WALL);
  auto cell = [&](std::vector<uint16_t> &b, int path, int t) {
    return b.data() + (size_t(path) * nt + t) * width + 1;
  };
  auto start = [&](const uint16_t *c, uint16_t *out, uint16_t *sum) {
    uint16_t lowest = 0xFFFF;
    for (int k = 0; k < lanes; k++) {
      out[k] = c[k];
      sum[k] = uint16_t(sum[k] + c[k]);
      lowest = std::min(lowest, c[k]);
    }
    return lowest;
  };

  for (int pass = 0; pass < 2; pass++) {
    const int ds = pass == 0 ? 1 : -1; // rows top down, then bottom up
    for (int i = 0; i < ns; i++) {
      if (lfCancelRequested())
        return; // the estimate is dropped (lfCancel)
      const int s = pass == 0 ? i : ns - 1 - i;
      const int sp = s - ds; // the previous row of the paths
      uint16_t along_min = 0;
      for (int j = 0; j < nt; j++) {
        const int t = pass == 0 ? j : nt - 1 - j;
        const int tp = pass == 0 ? t - 1 : t + 1; // the previous sample along the row
        const uint16_t *c = vol.at(vol.cost, s, t);
        uint16_t *sum = vol.at(vol.sum, s, t);
        uint16_t *a_prev = along.data() + (j & 1) * width + 1;
        uint16_t *a_cur = along.data() + ((j + 1) & 1) * width + 1;
        along_min = j == 0 ? start(c, a_cur, sum)
                           : kern.sgm_step(c, a_prev, along_min, p1, colourStep(s, t, s, tp), lanes,
                                           a_cur, sum);
        // Straight down (up), and the two diagonals.
        const int from_t[3] = {t, t - 1, t + 1};
        for (int path = 0; path < 3; path++) {
          const int ft = from_t[path];
          uint16_t *out = cell(cur, path, t);
          if (i == 0 || ft < 0 || ft >= nt)
            cur_min[path * nt + t] = start(c, out, sum);
          else
            cur_min[path * nt + t] =
                kern.sgm_step(c, cell(prev, path, ft), prev_min[path * nt + ft], p1,
                              colourStep(s, t, sp, ft), lanes, out, sum);
        }
      }
      std::swap(prev, cur);
      std::swap(prev_min, cur_min);
    }
  }
}

// The cheapest hypothesis of each sample after aggregation, refined to a fraction of a
// step by the matching cost (the aggregated cost is pulled towards whole steps, where the
// neighbours it agrees with lie): the cost of that hypothesis and its two neighbours
// summed over the samples around, and the vertex of the V through the three (the matching
// cost is a sum of absolute differences, V-shaped about its minimum). The confidence:
// how much more the best matching cost two or more steps away is.
void pick(const Volume &vol, const LFViewEstimateParams &p, LFViewEstimate *out) {
  const int ns = vol.ns, nt = vol.nt;
  const int n = ns * nt, labels = vol.labels, lanes = vol.lanes;
  out->disparity.resize(size_t(n));
  out->confidence.resize(size_t(n));
  std::vector<int> winner(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    const uint16_t *sum = vol.sum.data() + size_t(i) * lanes;
    int best = 0;
    for (int k = 1; k < labels; k++)
      if (sum[k] < sum[best])
        best = k;
    winner[size_t(i)] = best;
  }
  const int r = kRefineRadius;
  for (int s = 0; s < ns; s++)
    for (int t = 0; t < nt; t++) {
      const size_t i = size_t(s) * nt + t;
      const int best = winner[i];
      float offset = 0;
      if (best > 0 && best < labels - 1) {
        uint32_t a = 0, b = 0, c = 0;
        for (int ss = std::max(0, s - r); ss <= std::min(ns - 1, s + r); ss++)
          for (int tt = std::max(0, t - r); tt <= std::min(nt - 1, t + r); tt++) {
            const uint16_t *cost = vol.cost.data() + (size_t(ss) * nt + tt) * lanes;
            a += cost[best - 1], b += cost[best], c += cost[best + 1];
          }
        const float rise = float(std::max(a, c)) - float(b);
        if (rise > 0)
          offset = std::clamp((float(a) - float(c)) / (rise + rise), -0.5f, 0.5f);
      }
      out->disparity[i] = float(p.first + (double(best) + double(offset)) * p.step);
      const uint16_t *cost = vol.cost.data() + i * lanes;
      int other = 0xFFFF;
      for (int k = 0; k < labels; k++)
        if (std::abs(k - best) >= 2 && cost[k] < other)
          other = cost[k];
      const float gap = float(other - int(cost[best]));
      out->confidence[i] =
          other == 0xFFFF ? 0.0f : std::clamp(gap / float(2 * LF_COST_ONE + other), 0.0f, 1.0f);
    }
}

} // namespace

void estimateView(const LFGridViews &views, const LFViewEstimateParams &p, LFViewEstimate *out) {
  LFMatchSetup setup = matchSetup(views.nu, views.nv, views.ns, views.nt, p.m, p.ref_u, p.ref_v,
                                  p.stride, p.first, p.step, p.labels);
  setup.trunc = uint16_t(p.trunc);
  setup.bias = p.bias;
  Volume vol{views.ns, views.nt, p.labels, (p.labels + 15) / 16 * 16, out->cost, out->sum};
  out->lanes = vol.lanes;
  vol.cost.resize(size_t(vol.ns) * vol.nt * vol.lanes);
  CostJob job;
  job.views = &views;
  job.setup = &setup;
  job.vol = &vol;
  runParts(p.threads, costPart, &job);
  if (job.failed)
    throw std::bad_alloc();
  if (lfCancelRequested())
    return; // the estimate is dropped (lfCancel)
  aggregate(views, p, vol);
  if (lfCancelRequested())
    return;
  pick(vol, p, out);
  const uint8_t *rgb[3];
  for (int c = 0; c < 3; c++)
    rgb[c] = views.plane(p.ref_u, p.ref_v, c);
  if (p.fill)
    fillUnsure(rgb, views.stride, views.ns, views.nt, LFDepthFill{}, out->confidence.data(),
               out->disparity.data());
  if (p.edges) {
    edgeMedian(rgb, views.stride, views.ns, views.nt, LFEdgeMedian{}, out->disparity.data());
    removeSpeckles(views.ns, views.nt, LFEdgeMedian{}.jump, out->disparity.data());
  }
}

} // namespace lf
