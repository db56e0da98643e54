// Slab depth records: the disparity unit, fixed-point storage, copies, the colour map.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lf/base/checked_size.h"
#include "lf/base/depth_geometry.h"
#include "lf/depth.h"
#include "lf/depth_record.h"
#include "lf/limits.h"

namespace {

// A stored value q from 0 to 65535 stands for the disparity offset + scale * q. Being a double,
// this constant keeps the divisions and clamps below in floating point.
constexpr double kLevels = 65535; // the largest fixed-point value

int64_t sampleCount(const LFShared *sh) {
  return lfSaturatedProduct({sh->nu, sh->nv, sh->ns, sh->nt});
}

// The range of the disparities with confidence above 0.
void confidentRange(LFDepth *d) {
  const int64_t n = lfSaturatedProduct({d->nu, d->nv, d->ns, d->nt});
  uint16_t lo = 65535, hi = 0;
  bool any = false;
  for (int64_t i = 0; i < n; i++) {
    if (d->confidence && d->confidence[i] == 0)
      continue;
    lo = std::min(lo, d->disparity[i]);
    hi = std::max(hi, d->disparity[i]);
    any = true;
  }
  d->lo = any ? float(d->offset + d->scale * lo) : 1.0f;
  d->hi = any ? float(d->offset + d->scale * hi) : 0.0f;
}

LFDepth *newDepth(int nu, int nv, int ns, int nt, bool confidence) {
  const int64_t n = lfSaturatedProduct({nu, nv, ns, nt});
  // Checked before n is turned into an allocation size.
  if (n <= 0 || n > LF_MAX_SLAB_SAMPLES)
    return nullptr;
  // Zeroed memory leaves both array pointers null, so lfFreeDepth can release a half-built record,
  // and confidence stays null when it was not asked for.
  LFDepth *d = static_cast<LFDepth *>(std::calloc(1, sizeof(LFDepth)));
  if (!d)
    return nullptr;
  d->nu = nu, d->nv = nv, d->ns = ns, d->nt = nt;
  d->disparity = static_cast<uint16_t *>(std::malloc(size_t(n) * sizeof(uint16_t)));
  if (confidence)
    d->confidence = static_cast<uint8_t *>(std::malloc(size_t(n)));
  if (!d->disparity || (confidence && !d->confidence)) {
    lfFreeDepth(d);
    return nullptr;
  }
  return d;
}

} // namespace

double lfDisparityUnit(const LFSlab *slab) { return lf::depthGeometry(slab).kappa; }

// With unit k, fraction 1 gives disparity 0, 2 gives k / 2 and 0.5 gives -k. Towards 0 the value
// falls without bound, so it is cut at -LF_MAX_DISPARITY; zero, negative and NaN fractions get
// that limit too.
double lfDisparityOfFraction(const LFSlab *slab, double lambda) {
  const double k = lfDisparityUnit(slab);
  if (!(lambda > 0))
    return -LF_MAX_DISPARITY;
  return std::max(-LF_MAX_DISPARITY, k * (1 - 1 / lambda));
}

// Undoes lfDisparityOfFraction where that was not cut: disparity -k gives 1 / (1 + 1) = 0.5. At k
// the divisor would reach zero, so k, anything above it and NaN give infinity.
double lfFractionOfDisparity(const LFSlab *slab, double disparity) {
  const double k = lfDisparityUnit(slab);
  if (!(disparity < k))
    return INFINITY;
  return 1 / (1 - disparity / k);
}

LFDepth *lfNewDepth(int nu, int nv, int ns, int nt, bool confidence) {
  return newDepth(nu, nv, ns, nt, confidence);
}

// The arrays, offset and scale must be filled first, since lfNewDepth leaves the arrays
// uninitialised.
void lfDepthFindRange(LFDepth *depth) { confidentRange(depth); }

// One pass finds the range, a second quantises into a new record. The slab's old record is
// replaced only at the end, so a return of 1 leaves it in place.
int lfSetDepth(LFSlab *slab, const float *disparity, const float *confidence) {
  const LFShared *sh = slab ? slab->shared : nullptr;
  if (!sh || !disparity) {
    lfError("lfSetDepth: a slab with a description and its disparities are needed\n");
    return 1;
  }
  const int64_t n = sampleCount(sh);
  double lo = INFINITY, hi = -INFINITY;
  for (int64_t i = 0; i < n; i++) {
    const double v = disparity[i];
    // An infinity would stretch the range until the finite values lost all resolution.
    if (!std::isfinite(v))
      continue;
    if (std::fabs(v) > LF_MAX_DISPARITY) {
      lfError("lfSetDepth: slab %d: disparity %g is beyond +-%g\n", slab->index, v,
              LF_MAX_DISPARITY);
      return 1;
    }
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  if (lo > hi)
    lo = hi = 0;
  LFDepth *d = newDepth(sh->nu, sh->nv, sh->ns, sh->nt, confidence != nullptr);
  if (!d) {
    lfError("lfSetDepth: slab %d: out of memory for the depth of %lld samples\n", slab->index,
            static_cast<long long>(n));
    return 1;
  }
  d->offset = lo;
  // With lo = -1 and hi = 2, scale is 3 / 65535 and disparity 0 is stored as 21845. A flat slab
  // takes a nonzero scale, as 0 / 0 below would give NaN; its samples are stored as 0.
  d->scale = hi > lo ? (hi - lo) / kLevels : 1.0 / kLevels;
  for (int64_t i = 0; i < n; i++) {
    const double v = disparity[i];
    // Positive infinity takes the top level; negative infinity and NaN take 0.
    const double q = std::isfinite(v) ? std::round((v - lo) / d->scale) : (v > 0 ? kLevels : 0);
    d->disparity[i] = uint16_t(std::clamp(q, 0.0, kLevels));
    if (confidence) {
      // A sample whose disparity or confidence is not finite gets confidence 0, which keeps it out
      // of lo and hi.
      const double c = std::isfinite(v) && std::isfinite(confidence[i]) ? confidence[i] : 0.0;
      d->confidence[i] = uint8_t(std::lround(std::clamp(c, 0.0, 1.0) * 255));
    }
  }
  confidentRange(d);
  lfFreeDepth(slab->depth);
  slab->depth = d;
  return 0;
}

void lfClearDepth(LFSlab *slab) {
  if (!slab)
    return;
  lfFreeDepth(slab->depth);
  slab->depth = nullptr;
}

LFDepth *lfCopyDepth(const LFDepth *depth) {
  if (!depth)
    return nullptr;
  LFDepth *d = newDepth(depth->nu, depth->nv, depth->ns, depth->nt, depth->confidence != nullptr);
  if (!d)
    return nullptr;
  const size_t n = size_t(lfSaturatedProduct({depth->nu, depth->nv, depth->ns, depth->nt}));
  // The struct assignment overwrites d's array pointers with the source's. They are saved here and
  // put back after it; otherwise both records would own, and later free, the same arrays.
  uint16_t *disparity = d->disparity;
  uint8_t *confidence = d->confidence;
  *d = *depth;
  d->disparity = disparity;
  d->confidence = confidence;
  std::memcpy(d->disparity, depth->disparity, n * sizeof(uint16_t));
  if (d->confidence)
    std::memcpy(d->confidence, depth->confidence, n);
  return d;
}

// The caller's pointer is left as it was, so an owner must reset it, as lfClearDepth does.
void lfFreeDepth(LFDepth *depth) {
  if (!depth)
    return;
  std::free(depth->disparity);
  std::free(depth->confidence);
  std::free(depth);
}

void lfDepthColour(double x, uint8_t rgb[3]) {
  // Viridis at nine evenly spaced points, blended linearly between them.
  static const uint8_t stops[9][3] = {{68, 1, 84},    {72, 36, 117},  {59, 82, 139},
                                      {44, 114, 142}, {33, 145, 140}, {40, 174, 128},
                                      {94, 201, 98},  {173, 220, 48}, {253, 231, 37}};
  // Written as a negation so that NaN also becomes 0.
  if (!(x >= 0))
    x = 0;
  const double at = std::min(x, 1.0) * 8;
  // x = 0.3 gives at = 2.4, so i = 2, f = 0.4 and red is 59 + 0.4 * (44 - 59) = 53. The limit of 7
  // makes x = 1 use f = 1 on the last pair instead of reading past the table.
  const int i = std::min(int(at), 7);
  const double f = at - i;
  for (int c = 0; c < 3; c++)
    rgb[c] = uint8_t(std::lround(stops[i][c] + f * (stops[i + 1][c] - stops[i][c])));
}

// Joins the confident ranges of the current field's slabs that have samples. When it returns
// false, *lo and *hi have not been written.
bool lfDepthRange(double *lo, double *hi) {
  if (!ops || !ops->cur_field)
    return false;
  bool any = false;
  for (const LFSlab *slab : ops->cur_field->slab) {
    const LFDepth *d = slab ? slab->depth : nullptr;
    if (!d || !slab->samples || d->lo > d->hi)
      continue;
    *lo = any ? std::min(*lo, double(d->lo)) : d->lo;
    *hi = any ? std::max(*hi, double(d->hi)) : d->hi;
    any = true;
  }
  return any;
}
