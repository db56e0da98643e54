// Field comparison: each file is loaded into a context of its own, then the two are
// walked slab by slab, one (u, v) slice at a time.
#include "tools/common/compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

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

// The context is detached and handed to `out` before the status is checked, so ~Loaded frees it
// after a failed load too, and the second file never loads on top of the first. On failure `error`
// gets the path followed by readProblem's reason.
bool load(const std::string &path, Loaded *out, std::string *error) {
  const LFQuietErrors quiet;
  lfInit();
  lfClearFailureReason();
  const int status = lfLoadFile(path.c_str());
  out->ctx = lfDetachContext();
  if (status != 0) {
    *error = path + ": " + readProblem(path, lfFailureReason());
    return false;
  }
  return true;
}

// A slab that is absent, has no samples or has no shared part gives null, so the caller handles
// all three as "no slab".
const LFSlab *loadedSlab(const LFContext *ctx, int n) {
  const LFSlab *s = ctx->cur_field ? ctx->cur_field->slab[n] : nullptr;
  return s && s->samples && s->shared ? s : nullptr;
}

} // namespace

// Zero error is tested first because mse() would be a divisor of zero; a comparison of no bytes
// ends there too. Example: a squared error of 6502.5 over 100 bytes is an mse of 65.025, and 65025
// / 65.025 = 1000 gives 30 dB.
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
    const LFSlab *sa = loadedSlab(la.ctx, n), *sb = loadedSlab(lb.ctx, n);
    if (!sa && !sb)
      continue;
    // A slab held by one file alone ends the comparison, and the message starts with the file that
    // lacks it.
    if (!sa || !sb) {
      *error =
          (sa ? b : a) + ": has no slab " + std::to_string(n) + " but " + (sa ? a : b) + " has";
      return false;
    }
    LFSlabDifference diff;
    if (!lfCompareSlabs(sa, sb, &diff)) {
      const LFShared *ha = sa->shared, *hb = sb->shared;
      char buf[200];
      std::snprintf(buf, sizeof buf,
                    "slab %d differs in shape: %d x %d x %d x %d of %d bytes against %d x %d x %d "
                    "x %d of %d bytes",
                    n, ha->nu, ha->nv, ha->ns, ha->nt, lfSlabColourBytes(sa), hb->nu, hb->nv,
                    hb->ns, hb->nt, lfSlabColourBytes(sb));
      *error = a + " and " + b + ": " + buf;
      return false;
    }
    SlabDifference d;
    d.slab = n;
    d.bytes = diff.bytes;
    d.squared_error = diff.squared_error;
    d.max_error = diff.max_error;
    // The totals add up raw squared errors and byte counts, so the overall PSNR weighs each slab
    // by its size instead of averaging the slabs' decibels.
    out->bytes += d.bytes;
    out->squared_error += d.squared_error;
    out->max_error = std::max(out->max_error, d.max_error);
    out->slabs.push_back(d);
  }
  // Without this, two files with no usable slab would count as identical, with an infinite PSNR.
  if (out->slabs.empty()) {
    *error = a + " and " + b + ": no slab to compare";
    return false;
  }
  return true;
}
