// Depth estimation of whole slabs (lf/depth.h describes the method): the range of the
// hypotheses, one view or every view, the views shared out among threads, progress, and
// the result as the slab's depth.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "lf/depth.h"

#include "lf/base/depth_geometry.h"
#include "lf/base/thread_pool.h"
#include "lf/context.h"
#include "lf/depth/grid_views.h"
#include "lf/depth/view_estimate.h"
#include "lf/depth_record.h"
#include "lf/progress.h"
#include "lf/progress_report.h"

namespace lf {

namespace {

constexpr int kMaxLabels = 160;           // the automatic step widens beyond this many hypotheses
constexpr double kStepAtWidest = 0.5;     // ST samples between hypotheses at the widest baseline
constexpr int kViewsAcross = 9;           // larger grids take every stride-th view
constexpr float kRangeConfidence = 0.02f; // the least confidence the range counts

// The views a reference takes: every stride-th, so that about kViewsAcross span the grid.
int viewStride(int nu, int nv) {
  const int widest = std::max(nu, nv) - 1;
  return std::max(1, (widest + kViewsAcross - 2) / (kViewsAcross - 1));
}

// UV steps from the middle of the grid to its farthest view along u or v.
double halfWidth(int nu, int nv) { return std::max(1.0, (std::max(nu, nv) - 1) / 2.0); }

// The range of disparities the field shows: the middle view estimated (at half size when
// its views are 128 samples or more each way) over every disparity whose reads stay well
// inside the views, then the 0.5th to 99.5th percentile of the confident samples, widened
// by a quarter (at least half an ST sample per UV step) each way. False when the view
// tells nothing.
bool findRange(const LFGridViews &views, const LFDepthGeometry &g, int threads, double *lo,
               double *hi) {
  const int factor = std::min(views.ns, views.nt) >= 128 ? 2 : 1;
  LFGridViews half;
  if (factor == 2)
    gridViewsHalve(views, &half);
  const double widest = halfWidth(views.nu, views.nv) * 2; // from an edge view to the other
  const double reach = std::min(views.ns, views.nt) / (4.0 * halfWidth(views.nu, views.nv));
  const double top = std::min(reach, g.kappa); // nothing lies beyond infinity
  LFViewEstimateParams p;
  std::copy(g.m, g.m + 4, p.m);
  p.ref_u = views.nu / 2, p.ref_v = views.nv / 2;
  // Every other view of those the estimate takes, on grids of 7 or more each way.
  p.stride = viewStride(views.nu, views.nv) * (std::min(views.nu, views.nv) >= 7 ? 2 : 1);
  // In the samples of the views estimated: a factor's worth fewer.
  p.step = std::max(2 * kStepAtWidest / widest, (top + reach) / factor / (LF_MAX_LABELS - 1));
  p.first = -reach / factor;
  p.labels = std::clamp(int(std::floor((top + reach) / factor / p.step)) + 1, 2, LF_MAX_LABELS);
  p.fill = false;
  p.threads = threads;
  LFViewEstimate est;
  estimateView(factor == 2 ? half : views, p, &est);
  std::vector<float> seen;
  for (size_t i = 0; i < est.disparity.size(); i++)
    if (est.confidence[i] > kRangeConfidence)
      seen.push_back(est.disparity[i] * float(factor));
  if (seen.size() < std::max<size_t>(16, est.disparity.size() / 100))
    return false;
  std::sort(seen.begin(), seen.end());
  const double p_lo = seen[seen.size() / 200], p_hi = seen[seen.size() * 199 / 200];
  const double margin = std::max(0.5, 0.25 * (p_hi - p_lo));
  *lo = std::max(-reach, p_lo - margin);
  *hi = std::min(top, p_hi + margin);
  return *lo < *hi;
}

struct SlabJob {
  const LFGridViews *views;
  LFViewEstimateParams params;
  LFDepth *depth;
  std::vector<int> refs; // the views to estimate, u * nv + v
  int inner_threads = 1;
  std::atomic<int> next{0}, done{0};
  std::atomic<bool> failed{false};
};

void store(SlabJob &job, int ref, const LFViewEstimate &est) {
  LFDepth *d = job.depth;
  const size_t n = size_t(d->ns) * d->nt, at = size_t(ref) * n;
  const double inv_scale = 1 / d->scale;
  for (size_t k = 0; k < n; k++) {
    const double q = std::round((est.disparity[k] - d->offset) * inv_scale);
    d->disparity[at + k] = uint16_t(std::clamp(q, 0.0, 65535.0));
    d->confidence[at + k] = uint8_t(std::lround(std::clamp(est.confidence[k], 0.0f, 1.0f) * 255));
  }
}

void viewsPart(int part, int, void *user) {
  SlabJob &job = *static_cast<SlabJob *>(user);
  try {
    LFViewEstimate est;
    for (int i; !job.failed && !lfCancelRequested() &&
                (i = job.next.fetch_add(1)) < int(job.refs.size());) {
      LFViewEstimateParams p = job.params;
      p.ref_u = job.refs[size_t(i)] / job.views->nv;
      p.ref_v = job.refs[size_t(i)] % job.views->nv;
      p.threads = job.inner_threads;
      estimateView(*job.views, p, &est);
      if (lfCancelRequested())
        break; // the estimate stopped part way: nothing to store
      store(job, job.refs[size_t(i)], est);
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
  const bool one = opt.view_u >= 0;
  if (one && (opt.view_u >= sh->nu || opt.view_v < 0 || opt.view_v >= sh->nv)) {
    lfError("lfEstimateDepth: slab %d has no view %d %d (it has %d x %d)\n", n, opt.view_u,
            opt.view_v, sh->nu, sh->nv);
    return 1;
  }
  const int count = one ? 1 : sh->nu * sh->nv;
  lfProgressBegin(LF_PHASE_DEPTH, count, "views", first);
  if (sh->nu < 2 && sh->nv < 2) {
    lfError("lfEstimateDepth: slab %d has a single view: its depth cannot be seen\n", n);
    return 1;
  }
  const LFDepthGeometry g = depthGeometry(slab);
  if (!g.valid) {
    lfError("lfEstimateDepth: the planes of slab %d give no disparity\n", n);
    return 1;
  }
  const int threads =
      std::clamp(opt.threads > 0 ? opt.threads : lfRenderThreads(), 1, LF_MAX_RENDER_THREADS);
  auto job = std::make_unique<SlabJob>();
  LFGridViews views;
  LFDepth *depth = nullptr;
  try {
    gridViewsDecode(slab, &views);
    double lo = opt.min_disparity, hi = opt.max_disparity;
    if (lo == 0 && hi == 0 && !findRange(views, g, threads, &lo, &hi)) {
      lo = -std::min(sh->ns, sh->nt) / (4.0 * halfWidth(sh->nu, sh->nv));
      hi = std::min(-lo, g.kappa);
    }
    LFViewEstimateParams &p = job->params;
    std::copy(g.m, g.m + 4, p.m);
    p.stride = viewStride(sh->nu, sh->nv);
    const double widest = halfWidth(sh->nu, sh->nv); // the middle view's farthest views
    // A step given for a range found widens to keep within LF_MAX_LABELS hypotheses.
    p.step = opt.step > 0 ? std::max(opt.step, (hi - lo) / (LF_MAX_LABELS - 1))
                          : std::max(kStepAtWidest / widest, (hi - lo) / (kMaxLabels - 1));
    p.labels = std::clamp(int(std::ceil((hi - lo) / p.step - 1e-9)) + 1, 2, LF_MAX_LABELS);
    p.first = lo;
    depth = lfNewDepth(sh->nu, sh->nv, sh->ns, sh->nt, true);
    if (!depth)
      throw std::bad_alloc();
    // Refinement stays within half a step of the ends.
    depth->offset = p.first - p.step;
    depth->scale = (p.labels + 1) * p.step / 65535.0;
    const size_t all = size_t(sh->nu) * sh->nv * sh->ns * sh->nt;
    std::fill(depth->disparity, depth->disparity + all, uint16_t(0));
    std::fill(depth->confidence, depth->confidence + all, uint8_t(0));
    job->views = &views;
    job->depth = depth;
    if (one) {
      job->refs = {opt.view_u * sh->nv + opt.view_v};
      job->inner_threads = threads;
      viewsPart(0, 1, job.get());
    } else {
      for (int i = 0; i < count; i++)
        job->refs.push_back(i);
      lfRunParts(std::min(threads, count), viewsPart, job.get());
    }
    if (job->failed)
      throw std::bad_alloc();
  } catch (const std::bad_alloc &) {
    lfFreeDepth(depth);
    lfError("lfEstimateDepth: slab %d: out of memory\n", n);
    return 1;
  }
  if (lfCancelRequested()) { // lfCancel: the slab keeps the depth it had
    lfFreeDepth(depth);
    lfError("cancelled\n");
    return LF_STATUS_CANCELLED;
  }
  lfProgressDone(count);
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
  const bool view = (o.view_u == -1 && o.view_v == -1) || (o.view_u >= 0 && o.view_v >= 0);
  return range && view && std::isfinite(o.step) && o.step >= 0 && o.threads >= 0;
}

} // namespace

} // namespace lf

namespace {

int estimateDepth(int mask, const LFDepthOptions *options) {
  const LFDepthOptions opt = options ? *options : LFDepthOptions{};
  if (!lf::optionsValid(opt)) {
    lfError("lfEstimateDepth: range %g to %g, step %g, threads %d, view %d %d: the range is "
            "two ordered disparities within +-%g (or 0 and 0), the step and threads are not "
            "negative, the view two whole numbers (or -1 and -1 for every view)\n",
            opt.min_disparity, opt.max_disparity, opt.step, opt.threads, opt.view_u, opt.view_v,
            LF_MAX_DISPARITY);
    return 1;
  }
  if (opt.step > 0 &&
      (opt.max_disparity - opt.min_disparity) / opt.step >= LF_DEPTH_MAX_HYPOTHESES) {
    lfError("lfEstimateDepth: a step of %g over %g to %g makes more than %d hypotheses\n", opt.step,
            opt.min_disparity, opt.max_disparity, LF_DEPTH_MAX_HYPOTHESES);
    return 1;
  }
  if (!ops || !ops->cur_field)
    return 0;
  bool first = true;
  for (int k = 0; k < LF_MAX_SLABS; k++) {
    LFSlab *slab = ops->cur_field->slab[k];
    if (!(mask & (1 << k)) || !slab || !lf::gridViewsReadable(slab))
      continue;
    if (int status = lf::estimateSlab(slab, opt, first))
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
