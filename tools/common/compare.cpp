// Field comparison: each file is loaded into a context of its own, then the two are
// walked slab by slab, one (u, v) slice at a time.
#include "tools/common/compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "lf/field.h"
#include "lf/lf.h"
#include "lf/load.h"
#include "lf/samples.h"
#include "lf/status.h"
#include "tools/common/file_check.h"

namespace {

// A context holding one loaded field; released on destruction.
struct Loaded {
  LFContext *ctx = nullptr;
  ~Loaded() { lfFreeContext(ctx); }
};

// Loads into the library's current context, which lfInit starts afresh, then moves that context
// into `out`. The second load therefore leaves the first field untouched.
bool load(const std::string &path, Loaded *out, std::string *error) {
  const LFQuietErrors quiet;
  const LFKeepWarnings keep;
  lfInit();
  lfClearFailureReason();
  const int status = lfLoadFile(path.c_str());
  if (status == 0)
    showWarnings(path);
  // Detached on failure too, and before the early return, so that the caller's Loaded owns
  // whatever was read and its destructor releases it.
  out->ctx = lfDetachContext();
  if (status != 0) {
    *error = path + ": " + readProblem(path, lfFailureReason());
    return false;
  }
  return true;
}

} // namespace

// The zero test keeps mse() from becoming a divisor of 0. A mean squared error of 1 gives 10 *
// log10(65025), about 48.13 dB.
double FieldDifference::psnr() const {
  if (squared_error == 0)
    return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(255.0 * 255.0 / mse());
}

std::string psnrText(double psnr) {
  if (std::isinf(psnr))
    return "inf dB";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f dB", psnr);
  return buf;
}

bool compareFiles(const std::string &a, const std::string &b, FieldDifference *out,
                  std::string *error) {
  *out = FieldDifference{};
  Loaded la, lb;
  if (!load(a, &la, error) || !load(b, &lb, error))
    return false;
  for (int n = 0; n < LF_MAX_SLABS; n++) {
    const LFSlab *sa = lfContextSlab(la.ctx, n), *sb = lfContextSlab(lb.ctx, n);
    if (!sa && !sb)
      continue;
    // The message opens with the file that lacks the slab: `a` when sa is null, otherwise `b`.
    if (!sa || !sb) {
      *error =
          (sa ? b : a) + ": has no slab " + std::to_string(n) + " but " + (sa ? a : b) + " has";
      return false;
    }
    LFSlabDifference diff;
    if (!lfCompareSlabs(sa, sb, &diff)) {
      int ha[4], hb[4];
      lfSlabSampleCounts(sa, ha);
      lfSlabSampleCounts(sb, hb);
      char buf[200];
      std::snprintf(buf, sizeof buf,
                    "slab %d differs in shape: %d x %d x %d x %d of %d bytes against %d x %d x %d "
                    "x %d of %d bytes",
                    n, ha[0], ha[1], ha[2], ha[3], lfSlabColourBytes(sa), hb[0], hb[1], hb[2],
                    hb[3], lfSlabColourBytes(sb));
      *error = a + " and " + b + ": " + buf;
      return false;
    }
    SlabDifference d;
    d.slab = n;
    d.bytes = diff.bytes;
    d.squared_error = diff.squared_error;
    d.max_error = diff.max_error;
    // Sums are accumulated, not per-slab PSNRs, so the overall figure weights slabs by their
    // bytes: 100 bytes with squared error 100 and 300 bytes with 0 give an mse of 0.25.
    out->bytes += d.bytes;
    out->squared_error += d.squared_error;
    out->max_error = std::max(out->max_error, d.max_error);
    out->slabs.push_back(d);
  }
  // Without this, two fields holding no slabs would have a squared error of 0 and pass as
  // identical.
  if (out->slabs.empty()) {
    *error = a + " and " + b + ": no slab to compare";
    return false;
  }
  return true;
}
