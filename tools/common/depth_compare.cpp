// Scores of the depth in memory against a LIF or PFM truth.
#include "tools/common/depth_compare.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "image/pfm.h"
#include "lf/depth.h"
#include "lf/field.h"
#include "lf/lf.h"
#include "tools/common/cli.h"
#include "tools/common/file_check.h"

namespace {

// One view of an estimate, as a map (sample (s, t) at s * nt + t).
struct ViewMap {
  // The maps own copies of their disparities because the library context they come from is given
  // up before a LIF truth is loaded.
  int slab, u, v, ns, nt;
  std::vector<float> disparity;
};

bool endsWith(const std::string &s, const std::string &end) {
  // The length test comes first, since size() is unsigned and the subtraction would wrap for a
  // short name.
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The bad-pixel values are fractions, printed as percentages: 0.125 becomes 12.50%.
void printScores(const ViewMap &m, const char *part, const LFDepthScores &sc) {
  std::printf("slab %d, view %d %d%s: %lld samples, MSE x 100 %.4f, bad pixels > 0.07 %.2f%%, > "
              "0.03 %.2f%%, > 0.01 %.2f%%\n",
              m.slab, m.u, m.v, part, static_cast<long long>(sc.samples), sc.mse100,
              100 * sc.bad[0], 100 * sc.bad[1], 100 * sc.bad[2]);
}

// Scores `m` against `truth` (the same layout; `known`: the samples the truth knows, null
// for all), over all of it, near its depth edges and elsewhere.
void score(const ViewMap &m, const std::vector<float> &truth, const std::vector<uint8_t> *known,
           int border) {
  const size_t n = truth.size();
  // The band comes from the truth, not the estimate, so different estimates are split at the same
  // places. `near` and `away` do not overlap and together make up the known samples; an unknown
  // sample is in neither.
  std::vector<uint8_t> band(n), near(n), away(n);
  lfDepthEdgeBand(truth.data(), m.ns, m.nt, LF_EDGE_JUMP, LF_EDGE_BAND, band.data());
  for (size_t i = 0; i < n; i++) {
    const bool in = !known || (*known)[i];
    near[i] = in && band[i];
    away[i] = in && !band[i];
  }
  LFDepthScores sc;
  lfScoreDisparity(m.disparity.data(), truth.data(), known ? known->data() : nullptr, m.ns, m.nt,
                   border, &sc);
  printScores(m, "", sc);
  lfScoreDisparity(m.disparity.data(), truth.data(), near.data(), m.ns, m.nt, border, &sc);
  printScores(m, ", near depth edges", sc);
  lfScoreDisparity(m.disparity.data(), truth.data(), away.data(), m.ns, m.nt, border, &sc);
  printScores(m, ", elsewhere", sc);
}

// The view of `depth` that the request scores, or false after a report.
bool viewOf(const DepthCompareRequest &r, int slab, const LFDepth *depth, ViewMap *m) {
  m->slab = slab;
  // A negative index picks the middle view, on each axis by itself: 9 views give index 4, and 8
  // also give 4.
  m->u = r.view_u >= 0 ? r.view_u : depth->nu / 2;
  m->v = r.view_v >= 0 ? r.view_v : depth->nv / 2;
  m->ns = depth->ns, m->nt = depth->nt;
  // Testing the upper bounds is enough, as negative indices were replaced above.
  if (m->u >= depth->nu || m->v >= depth->nv) {
    cliError("--view %d,%d: slab %d has %d x %d views", m->u, m->v, slab, depth->nu, depth->nv);
    return false;
  }
  const size_t n = size_t(depth->ns) * depth->nt;
  // Views are stored u-major, each as ns * nt values, so a view is one contiguous run that can be
  // copied in order.
  const int64_t first = (int64_t(m->u) * depth->nv + m->v) * int64_t(n);
  m->disparity.resize(n);
  for (size_t i = 0; i < n; i++)
    m->disparity[i] = float(lfDepthAt(depth, first + int64_t(i)));
  return true;
}

int compareWithPfm(const DepthCompareRequest &r, const std::vector<ViewMap> &maps) {
  // A PFM file holds no slab number, so there must be exactly one map to pair it with; a field
  // without depth is refused here too.
  if (maps.size() != 1) {
    cliError("%s: a PFM truth is one view: the field has %zu slabs with depth", r.truth.c_str(),
             maps.size());
    return 1;
  }
  const ViewMap &m = maps[0];
  std::vector<float> pfm;
  int width = 0, height = 0;
  std::string error;
  if (!pfmRead(r.truth, &pfm, &width, &height, &error)) {
    cliError("%s", error.c_str());
    return 1;
  }
  // Columns are s and rows are t, so width pairs with ns and height with nt. The loop below relies
  // on this match to stay inside both arrays.
  if (width != m.ns || height != m.nt) {
    cliError("%s: %d x %d values, but the views have %d x %d samples", r.truth.c_str(), width,
             height, m.ns, m.nt);
    return 1;
  }
  // Column s, row t, the benchmarks' sign: our disparity negated.
  std::vector<float> truth(pfm.size());
  // Transposes as well as negates: with ns = 4 and nt = 3, sample (1, 2) is read from 2 * 4 + 1 =
  // 9 and stored at 1 * 3 + 2 = 5.
  for (int s = 0; s < m.ns; s++)
    for (int t = 0; t < m.nt; t++)
      truth[size_t(s) * m.nt + t] = -pfm[size_t(t) * m.ns + s];
  score(m, truth, nullptr, r.border);
  return 0;
}

int compareWithLif(const DepthCompareRequest &r, const std::vector<ViewMap> &maps) {
  // From here on the estimate's context is gone and lfSlab refers to the truth; the estimate
  // survives in `maps`.
  lfInit();
  if (loadFieldOrReport(r.truth) != 0)
    return 1;
  for (const ViewMap &m : maps) {
    const LFDepth *d = lfSlabDepth(lfSlab(m.slab));
    if (!d) {
      cliError("%s: slab %d has no depth to compare with", r.truth.c_str(), m.slab);
      return 1;
    }
    // The truth may have more views than the estimate as long as it holds the scored one, but the
    // samples within a view must match exactly.
    if (d->nu <= m.u || d->nv <= m.v || d->ns != m.ns || d->nt != m.nt) {
      cliError("%s: slab %d has %d x %d x %d x %d samples, not the estimate's", r.truth.c_str(),
               m.slab, d->nu, d->nv, d->ns, d->nt);
      return 1;
    }
    const size_t n = size_t(m.ns) * m.nt;
    // Uses the truth's own nv, which may differ from the estimate's.
    const int64_t first = (int64_t(m.u) * d->nv + m.v) * int64_t(n);
    std::vector<float> truth(n);
    // Every sample counts as known unless the truth carries confidences; then a confidence of 0
    // leaves the sample out of all three scores.
    std::vector<uint8_t> known(n, 1);
    for (size_t i = 0; i < n; i++) {
      truth[i] = float(lfDepthAt(d, first + int64_t(i)));
      if (d->confidence)
        known[i] = d->confidence[first + int64_t(i)] > 0;
    }
    score(m, truth, &known, r.border);
  }
  return 0;
}

} // namespace

// Copies the scored view of every slab first, so a view out of range is refused before the truth
// is opened. The LFDepth pointers must not be used after that loop, as compareWithLif replaces the
// context.
int depthCompare(const DepthCompareRequest &r) {
  std::vector<ViewMap> maps;
  for (int n = 0; n < LF_MAX_SLABS; n++)
    if (const LFDepth *depth = lfSlabDepth(lfSlab(n))) {
      maps.emplace_back();
      if (!viewOf(r, n, depth, &maps.back()))
        return 1;
    }
  // The name alone decides how the truth is read; whatever does not end in .pfm or .PFM is loaded
  // as a light field.
  return endsWith(r.truth, ".pfm") || endsWith(r.truth, ".PFM") ? compareWithPfm(r, maps)
                                                                : compareWithLif(r, maps);
}
