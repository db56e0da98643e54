// Depth for the tools: estimation into a file, PFM export.
#include "tools/common/depth_cli.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "image/pfm.h"
#include "lf/field.h"
#include "lf/lf.h"
#include "lf/load.h"
#include "lf/status.h"
#include "tools/common/cli.h"
#include "tools/common/file_check.h"
#include "tools/common/progress.h"

// Works on the field already in the library's current context; `in` serves just to name the file
// in the error.
int depthEstimateLoaded(const std::string &in, const LFDepthOptions &options, bool quiet) {
  const LFQuietErrors quiet_errors; // a failure is told in one line
  lfClearFailureReason();
  Progress bar;
  if (!quiet)
    lfSetProgress(progressLibraryCallback, &bar);
  const int status = lfEstimateDepth(LF_ALL_SLABS, &options);
  // Unregistered on success and failure alike, before `bar`, which the library points to, goes out
  // of scope.
  lfSetProgress(nullptr, nullptr);
  progressEnd(bar);
  if (status == 0)
    return 0;
  cliError("%s: cannot estimate its depth: %s", in.c_str(), lfFailureReason());
  return 1;
}

int depthEstimateFile(const std::string &in, const std::string &out, const LFDepthOptions &options,
                      bool quiet, const FieldWriteOptions &write) {
  if (const std::string problem = lightFieldWriteProblem(out); !problem.empty()) {
    cliError("%s: cannot write: %s", out.c_str(), problem.c_str());
    return 1;
  }
  lfInit();
  // Both calls report their own failure, and the second is skipped when the load fails, so one
  // error line is printed.
  if (loadFieldOrReport(in) != 0 || depthEstimateLoaded(in, options, quiet) != 0)
    return 1;
  const LFQuietErrors quiet_errors;
  // Forgets earlier reasons so that reportBatchFailure sees the one from the write.
  lfClearFailureReason();
  if (writeCurrentField(out, write) == 0)
    return 0;
  reportBatchFailure(in, out);
  return 1;
}

// Stops at the first folder or file that fails; maps written before it stay on disk.
int depthExport(const std::string &dir, int view_u, int view_v, std::string *error) {
  std::vector<const LFSlab *> slabs;
  for (int n = 0; n < LF_MAX_SLABS; n++)
    if (lfSlabDepth(lfSlab(n)))
      slabs.push_back(lfSlab(n));
  int files = 0;
  for (const LFSlab *slab : slabs) {
    const std::string folder =
        slabs.size() == 1 ? dir : dir + "/slab_" + std::to_string(lfSlabNumber(slab));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      *error = folder + ": " + ec.message();
      return -1;
    }
    const LFDepth *d = lfSlabDepth(slab);
    // Image column s, row t: the values of a view are stored s-major, so transpose.
    std::vector<float> map(size_t(d->ns) * d->nt);
    for (int u = 0; u < d->nu; u++)
      for (int v = 0; v < d->nv; v++) {
        // A negative view_u selects every view. A view outside the slab matches none, so that slab
        // adds no files to the count.
        if (view_u >= 0 && (u != view_u || v != view_v))
          continue;
        // Values run in the order u, v, s, t. With nv = 3, ns = 4 and nt = 5, view (1, 2) starts
        // at (1 * 3 + 2) * 4 * 5 = 100, and its sample (1, 2) is value 107, stored in the map at 2
        // * 4 + 1 = 9.
        const int64_t first = (int64_t(u) * d->nv + v) * d->ns * d->nt;
        for (int s = 0; s < d->ns; s++)
          for (int t = 0; t < d->nt; t++)
            map[size_t(t) * d->ns + s] = -float(lfDepthAt(d, first + int64_t(s) * d->nt + t));
        const std::string path =
            folder + "/disp_" + std::to_string(u) + "_" + std::to_string(v) + ".pfm";
        if (!pfmWrite(path, map.data(), d->ns, d->nt, error))
          return -1;
        files++;
      }
  }
  return files;
}
