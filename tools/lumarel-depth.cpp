// lumarel-depth: estimates the depth of a light field (lfEstimateDepth) and writes the
// field with it; exports every view's disparity as PFM files; scores an estimate against
// the truth with the measures of light-field depth benchmarks. Exit status 0 on success,
// 1 when reading, estimating or writing failed, 2 for usage errors.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "lf/depth.h"
#include "lf/draw.h"
#include "lf/lf.h"
#include "tools/common/cli.h"
#include "tools/common/depth_cli.h"
#include "tools/common/file_check.h"

namespace {

struct Options {
  std::string in, out, export_dir, truth, range, method = "sweep", view;
  bool estimate = false, quiet = false;
  LFDepthOptions depth;
};

bool parseRange(const std::string &text, double *lo, double *hi) {
  char end;
  return std::sscanf(text.c_str(), "%lf,%lf%c", lo, hi, &end) == 2;
}

// Loads the input and estimates its depth where --estimate asks or a slab has none.
int loadWithDepth(const Options &o) {
  lfInit();
  if (loadFieldOrReport(o.in) != 0)
    return 1;
  bool all = true;
  for (const LFSlab *slab : ops->cur_field->slab)
    if (slab && slab->samples && !slab->depth)
      all = false;
  if (all && !o.estimate)
    return 0;
  if (!o.estimate && !o.quiet)
    std::fprintf(stderr, "%s holds no depth: estimating it\n", o.in.c_str());
  return depthEstimateLoaded(o.in, o.depth, o.quiet);
}

// Scores the depth in memory against the truth's, the middle view of every slab.
int compare(const std::string &truth_path) {
  struct Estimate {
    int slab;
    LFDepth *depth;
  };
  std::vector<Estimate> estimates;
  for (const LFSlab *slab : ops->cur_field->slab)
    if (slab && slab->samples && slab->depth)
      estimates.push_back({slab->index, lfCopyDepth(slab->depth)});
  lfInit();
  int status = loadFieldOrReport(truth_path);
  for (const Estimate &e : estimates) {
    const LFSlab *truth = status == 0 ? ops->cur_field->slab[e.slab] : nullptr;
    if (status != 0) {
      // reported by the load
    } else if (!e.depth || !truth || !truth->samples || !truth->depth) {
      cliError("%s: slab %d has no depth to compare with", truth_path.c_str(), e.slab);
      status = 1;
    } else {
      const int u = e.depth->nu / 2, v = e.depth->nv / 2;
      LFDepthScores scores;
      if (lfScoreDepth(e.depth, truth->depth, u, v, &scores) != 0) {
        status = 1;
      } else {
        std::printf("slab %d, view %d %d: %lld samples, MSE x 100 %.4f, bad pixels > 0.07 "
                    "%.2f%%, > 0.03 %.2f%%, > 0.01 %.2f%%\n",
                    e.slab, u, v, static_cast<long long>(scores.samples), scores.mse100,
                    100 * scores.bad[0], 100 * scores.bad[1], 100 * scores.bad[2]);
      }
    }
    lfFreeDepth(e.depth);
  }
  return status;
}

} // namespace

int main(int argc, char **argv) {
  CLI::App app{"Estimate the depth of a light field (LIF or gzip LIF) and write the field with "
               "it, export every view's disparity (PFM), or score an estimate against the "
               "truth.\nDisparity: ST samples per UV sample step, positive beyond the ST plane "
               ".\nExit status: 0 done, 1 failed, 2 usage error."};
  cliSetVersion(app, "lumarel-depth");
  Options o;
  app.add_option("IN", o.in, "Light field to read")->required();
  app.add_option("OUT", o.out, "LIF file to write the field to, with the estimated depth");
  app.add_option("--export", o.export_dir,
                 "Write every view's disparity as DIR/disp_U_V.pfm (DIR/slab_N/... for fields "
                 "of several slabs): the depth IN holds, or an estimate when it holds none");
  app.add_option("--compare", o.truth,
                 "Score the depth (as for --export) against the depth of TRUTH.lif, the middle "
                 "view of each slab: MSE x 100 and the fractions off by more than 0.07, 0.03 "
                 "and 0.01");
  app.add_flag("--estimate", o.estimate, "Estimate the depth even when IN holds one");
  app.add_option("--range", o.range,
                 "Disparities MIN,MAX to sweep (default: found from the middle view)");
  app.add_option("--step", o.depth.step, "Disparity between hypotheses (default: automatic)")
      ->check(cliRealRange(0.0, 1000.0, false, false, "ST samples"));
  app.add_option("--radius", o.depth.radius,
                 "Radius of the guided filter's window in ST samples (default 4)")
      ->check(cliIntRange(0, 64, "ST samples"));
  app.add_option("--threads", o.depth.threads, "Threads (default: one per core)")
      ->check(cliIntRange(0, LF_MAX_RENDER_THREADS));
  app.add_option("--method", o.method, "sweep or occlusion")
      ->check(CLI::IsMember({"sweep", "occlusion"}));
  app.add_option("--view", o.view, "Estimate view U,V only");
  app.add_flag("-q,--quiet", o.quiet, "No progress bar");
  if (int status = cliParse(app, argc, argv); status >= 0)
    return status;
  if (o.out.empty() && o.export_dir.empty() && o.truth.empty()) {
    cliError("nothing to do: give OUT, --export DIR or --compare TRUTH");
    return LF_EXIT_USAGE;
  }
  if (!o.range.empty()) {
    double lo = 0, hi = 0;
    if (!parseRange(o.range, &lo, &hi) || !(lo < hi) || lo < -LF_MAX_DISPARITY ||
        hi > LF_MAX_DISPARITY) {
      cliError("--range %s: give MIN,MAX with MIN < MAX, both within -%s..%s", o.range.c_str(),
               cliNumber(LF_MAX_DISPARITY).c_str(), cliNumber(LF_MAX_DISPARITY).c_str());
      return LF_EXIT_USAGE;
    }
    o.depth.min_disparity = lo;
    o.depth.max_disparity = hi;
  }

  o.depth.method = o.method == "occlusion" ? LF_DEPTH_OCCLUSION : LF_DEPTH_SWEEP;
  if (!o.view.empty() &&
      std::sscanf(o.view.c_str(), "%d,%d", &o.depth.view_u, &o.depth.view_v) != 2)
    return LF_EXIT_USAGE;
  int status = o.out.empty() ? loadWithDepth(o) : depthEstimateFile(o.in, o.out, o.depth, o.quiet);
  if (status != 0)
    return 1;
  if (!o.export_dir.empty()) {
    std::string error;
    const int files = depthExport(o.export_dir, &error);
    if (files < 0) {
      cliError("%s", error.c_str());
      return 1;
    }
    if (!o.quiet)
      std::printf("%s: %d disparity maps\n", o.export_dir.c_str(), files);
  }
  if (!o.truth.empty() && compare(o.truth) != 0)
    return 1;
  return 0;
}
