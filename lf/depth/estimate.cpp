// Depth estimation of whole slabs: the range of the sweep, the views shared out among
// threads, progress, and the result as the slab's depth.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "lf/base/depth_geometry.h"
#include "lf/base/thread_pool.h"
#include "lf/context.h"
#include "lf/depth.h"
#include "lf/depth/sweep.h"
#include "lf/depth/views.h"
#include "lf/depth_record.h"
#include "lf/progress.h"
#include "lf/progress_report.h"

namespace {

constexpr double kDefaultStep = 0.125; // disparity between hypotheses
constexpr int kMaxHypotheses = 96;     // the step widens beyond this many
constexpr int kDefaultRadius = 4;
constexpr int kMaxRadius = 64;
constexpr double kRangeStep = 0.5; // of the coarse sweep that finds the range (in its own samples)
constexpr float kRangeConfidence = 0.02f; // the least confidence it counts

// The neighbours of view (u, v) among nu x nv views: one and two steps along +-u, +-v.
struct Neighbourhood {
  int count[lf::LF_SWEEP_DIRECTIONS] = {0, 0, 0, 0};
  int a[lf::LF_SWEEP_DIRECTIONS][lf::LF_SWEEP_PER_DIRECTION];
  int b[lf::LF_SWEEP_DIRECTIONS][lf::LF_SWEEP_PER_DIRECTION];
  Neighbourhood(int u, int v, int nu, int nv) {
    const int du[4] = {1, -1, 0, 0}, dv[4] = {0, 0, 1, -1};
    for (int d = 0; d < 4; d++)
      for (int k = 1; k <= lf::LF_SWEEP_PER_DIRECTION; k++) {
        const int uu = u + k * du[d], vv = v + k * dv[d];
        if (uu < 0 || uu >= nu || vv < 0 || vv >= nv)
          continue;
        a[d][count[d]] = k * du[d];
        b[d][count[d]] = k * dv[d];
        count[d]++;
      }
  }
};

// Decoded views of one thread, the most recent few kept: neighbouring references share
// most of their neighbours.
struct ViewCache {
  struct Entry {
    int u = -1, v = -1;
    unsigned used = 0;
    lf::LFViewPlanes planes;
  };
  // Larger than the views of one reference (itself and 8 neighbours), so none of those is
  // evicted while the sweep holds pointers to them.
  static constexpr int kSize = 12;
  static_assert(kSize > 1 + lf::LF_SWEEP_DIRECTIONS * lf::LF_SWEEP_PER_DIRECTION);
  Entry entries[kSize];
  unsigned clock = 0;
  const lf::LFViewPlanes &get(const LFSlab *slab, int u, int v, int factor) {
    Entry *oldest = &entries[0];
    for (Entry &e : entries) {
      if (e.u == u && e.v == v) {
        e.used = ++clock;
        return e.planes;
      }
      if (e.used < oldest->used)
        oldest = &e;
    }
    lf::decodeView(slab, u, v, factor, &oldest->planes);
    oldest->u = u, oldest->v = v, oldest->used = ++clock;
    return oldest->planes;
  }
};

// Sweeps view (u, v) at `factor` (2: half the samples each way) into disparity and
// confidence, ns / factor x nt / factor values each.
void sweepOne(const LFSlab *slab, const lf::LFSweepSetup &setup, int u, int v, int factor,
              ViewCache *cache, lf::LFSweepScratch *scratch, float *disparity, float *confidence) {
  const LFShared *sh = slab->shared;
  const Neighbourhood hood(u, v, sh->nu, sh->nv);
  lf::LFSweepViews views;
  views.ref = &cache->get(slab, u, v, factor);
  for (int d = 0; d < lf::LF_SWEEP_DIRECTIONS; d++)
    for (int k = 0; k < hood.count[d]; k++) {
      views.n[d][k] = {&cache->get(slab, u + hood.a[d][k], v + hood.b[d][k], factor), hood.a[d][k],
                       hood.b[d][k]};
      views.count[d] = k + 1;
    }
  lf::sweepView(setup, views, scratch, disparity, confidence);
}

// The range of disparities the field shows: a coarse sweep of the middle view at half
// size over every disparity whose rays stay on the views, then the 2nd to 98th percentile
// of the confident estimates, widened by a quarter (at least one ST sample per UV step)
// each way. False when the view tells nothing.
bool findRange(const LFSlab *slab, const lf::LFDepthGeometry &g, const LFDepthOptions &opt,
               double *lo, double *hi) {
  const LFShared *sh = slab->shared;
  const int factor = std::min(sh->ns, sh->nt) >= 128 ? 2 : 1;
  const double reach = std::min(sh->ns, sh->nt) / 4.0; // the farthest shift of the ST views
  const double top = std::min(reach, g.kappa);         // nothing lies beyond infinity
  lf::LFSweepSetup setup;
  std::memcpy(setup.m, g.m, sizeof setup.m);
  setup.first = -reach / factor;
  setup.step = kRangeStep;
  setup.count = int(std::floor((top + reach) / (kRangeStep * factor))) + 1;
  setup.radius = std::max(1, (opt.radius > 0 ? opt.radius : kDefaultRadius) / factor);
  ViewCache cache;
  lf::LFSweepScratch scratch;
  const int ns = std::max(1, sh->ns / factor), nt = std::max(1, sh->nt / factor);
  std::vector<float> disparity(size_t(ns) * nt), confidence(size_t(ns) * nt);
  sweepOne(slab, setup, sh->nu / 2, sh->nv / 2, factor, &cache, &scratch, disparity.data(),
           confidence.data());
  // The samples that tell anything (a plain background does not).
  std::vector<float> seen;
  for (size_t i = 0; i < disparity.size(); i++)
    if (confidence[i] > kRangeConfidence)
      seen.push_back(disparity[i] * float(factor));
  if (seen.size() < std::max<size_t>(16, disparity.size() / 100))
    return false;
  std::sort(seen.begin(), seen.end());
  const double p_lo = seen[seen.size() * 2 / 100], p_hi = seen[seen.size() * 98 / 100];
  const double margin = std::max(1.0, 0.25 * (p_hi - p_lo));
  *lo = std::max(-reach, p_lo - margin);
  *hi = std::min(top, p_hi + margin);
  return *lo < *hi;
}

struct SlabJob {
  const LFSlab *slab;
  lf::LFSweepSetup setup;
  LFDepth *depth;
  int views;
  std::atomic<int> next{0}, done{0};
  std::atomic<bool> failed{false};
};

void sweepPart(int part, int, void *user) {
  SlabJob &job = *static_cast<SlabJob *>(user);
  const LFShared *sh = job.slab->shared;
  const size_t n = size_t(sh->ns) * sh->nt;
  try {
    ViewCache cache;
    lf::LFSweepScratch scratch;
    std::vector<float> disparity(n), confidence(n);
    const double inv_scale = 1 / job.depth->scale;
    for (int i; !job.failed && !lfCancelRequested() && (i = job.next.fetch_add(1)) < job.views;) {
      const int u = i / sh->nv, v = i % sh->nv;
      sweepOne(job.slab, job.setup, u, v, 1, &cache, &scratch, disparity.data(), confidence.data());
      const size_t at = size_t(i) * n;
      for (size_t k = 0; k < n; k++) {
        const double q = std::round((disparity[k] - job.depth->offset) * inv_scale);
        job.depth->disparity[at + k] = uint16_t(std::clamp(q, 0.0, 65535.0));
        job.depth->confidence[at + k] = uint8_t(std::lround(confidence[k] * 255));
      }
      const int done = job.done.fetch_add(1) + 1;
      if (part == 0) // progress goes to the caller's thread only
        lfProgressDone(done);
    }
  } catch (const std::bad_alloc &) {
    job.failed = true;
  }
}

int estimateSlab(LFSlab *slab, const LFDepthOptions &opt, bool first) {
  const LFShared *sh = slab->shared;
  const int n = slab->index;
  const int views = sh->nu * sh->nv;
  lfProgressBegin(LF_PHASE_DEPTH, views, "views", first);
  if (sh->nu < 2 && sh->nv < 2) {
    lfError("lfEstimateDepth: slab %d has a single view: its depth cannot be seen\n", n);
    return 1;
  }
  const lf::LFDepthGeometry g = lf::depthGeometry(slab);
  if (!g.valid) {
    lfError("lfEstimateDepth: the planes of slab %d give no disparity\n", n);
    return 1;
  }
  double lo = opt.min_disparity, hi = opt.max_disparity;
  if (lo == 0 && hi == 0) {
    try {
      if (!findRange(slab, g, opt, &lo, &hi)) {
        lo = -std::min(sh->ns, sh->nt) / 4.0;
        hi = std::min(-lo, g.kappa);
      }
    } catch (const std::bad_alloc &) {
      lfError("lfEstimateDepth: slab %d: out of memory\n", n);
      return 1;
    }
  }
  auto job = std::make_unique<SlabJob>();
  job->slab = slab;
  job->views = views;
  lf::LFSweepSetup &setup = job->setup;
  std::memcpy(setup.m, g.m, sizeof setup.m);
  setup.step = opt.step > 0 ? opt.step : std::max(kDefaultStep, (hi - lo) / (kMaxHypotheses - 1));
  setup.count = std::clamp(int(std::ceil((hi - lo) / setup.step - 1e-9)) + 1, 1, 4096);
  setup.first = lo;
  setup.radius = opt.radius > 0 ? opt.radius : kDefaultRadius;

  // Sub-sample refinement stays within half a step of the ends.
  LFDepth *depth = lfNewDepth(sh->nu, sh->nv, sh->ns, sh->nt, true);
  if (!depth) {
    lfError("lfEstimateDepth: slab %d: out of memory for its depth\n", n);
    return 1;
  }
  depth->offset = setup.first - setup.step;
  depth->scale = (setup.count + 1) * setup.step / 65535.0;
  job->depth = depth;
  const int threads = opt.threads > 0 ? opt.threads : lfRenderThreads();
  // The sweep's instruction-set level is chosen (and a refused LUMAREL_SIMD reported) here,
  // on the caller's thread.
  lf::simdLevel();
  lfRunParts(std::clamp(threads, 1, std::min(views, LF_MAX_RENDER_THREADS)), sweepPart, job.get());
  if (lfCancelRequested()) {
    lfFreeDepth(depth);
    lfError("cancelled\n");
    return LF_STATUS_CANCELLED;
  }
  if (job->failed) {
    lfFreeDepth(depth);
    lfError("lfEstimateDepth: slab %d: out of memory\n", n);
    return 1;
  }
  lfProgressDone(views);
  lfDepthFindRange(depth);
  lfFreeDepth(slab->depth);
  slab->depth = depth;
  return 0;
}

bool optionsValid(const LFDepthOptions &o) {
  const bool range =
      std::isfinite(o.min_disparity) && std::isfinite(o.max_disparity) &&
      ((o.min_disparity == 0 && o.max_disparity == 0) || o.min_disparity < o.max_disparity) &&
      std::fabs(o.min_disparity) <= LF_MAX_DISPARITY &&
      std::fabs(o.max_disparity) <= LF_MAX_DISPARITY;
  return o.method == LF_DEPTH_SWEEP && range && std::isfinite(o.step) && o.step >= 0 &&
         o.radius >= 0 && o.radius <= kMaxRadius && o.threads >= 0;
}

} // namespace

namespace {

int estimateDepth(int mask, const LFDepthOptions *options) {
  const LFDepthOptions opt = options ? *options : LFDepthOptions{};
  if (!optionsValid(opt)) {
    lfError("lfEstimateDepth: method %d, range %g to %g, step %g, radius %d, threads %d: the "
            "method is LF_DEPTH_SWEEP, the range two ordered disparities within +-%g (or 0 "
            "and 0), the step and threads not negative, the radius 0 to %d\n",
            opt.method, opt.min_disparity, opt.max_disparity, opt.step, opt.radius, opt.threads,
            LF_MAX_DISPARITY, kMaxRadius);
    return 1;
  }
  if (opt.step > 0 && (opt.max_disparity - opt.min_disparity) / opt.step > 4096) {
    lfError("lfEstimateDepth: a step of %g over %g to %g makes more than 4096 hypotheses\n",
            opt.step, opt.min_disparity, opt.max_disparity);
    return 1;
  }
  if (!ops || !ops->cur_field)
    return 0;
  bool first = true;
  for (int k = 0; k < LF_MAX_SLABS; k++) {
    LFSlab *slab = ops->cur_field->slab[k];
    if (!(mask & (1 << k)) || !slab || !lf::viewsReadable(slab))
      continue;
    if (int status = estimateSlab(slab, opt, first))
      return status;
    first = false;
  }
  return 0;
}

} // namespace

int lfEstimateDepth(int mask, const LFDepthOptions *options) {
  const int status = estimateDepth(mask, options);
  lfForgetCancel(ops);
  return status;
}
