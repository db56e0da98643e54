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
#include "lf/field.h"
#include "lf/lf.h"
#include "tools/common/cli.h"
#include "tools/common/depth_cli.h"
#include "tools/common/depth_compare.h"
#include "tools/common/file_check.h"
#include "tools/common/write_options.h"

namespace {

// Values as the command line gives them. CLI11 fills the fields, then validate() turns the text in
// range and view into numbers in depth and compare, so run() must not get this object before
// validate() has returned -1.
struct Options {
  std::string in, out, export_dir, range, view;
  // An estimate is written as exactly as it was computed unless --depth-error asks for less:
  // its scores are in hundredths of an ST sample.
  FieldWriteOptions write{0.0};
  bool estimate = false, quiet = false;
  LFDepthOptions depth;
  DepthCompareRequest compare;
};

// Loads the input and estimates its depth where --estimate asks or a slab has none.
int loadWithDepth(const Options &o) {
  // The loaded field is state inside the library: the slab loop below, and later depthExport() and
  // depthCompare() in run(), work on it without being handed it.
  lfInit();
  if (loadFieldOrReport(o.in) != 0)
    return 1;
  // One slab without depth is enough to estimate: with slabs 0 and 1 loaded and depth in slab 0
  // alone, all becomes false. Slab numbers that hold nothing are skipped and do not count as
  // missing depth.
  bool all = true;
  for (int n = 0; n < LF_MAX_SLABS; n++)
    if (lfSlab(n) && !lfSlabDepth(lfSlab(n)))
      all = false;
  if (all && !o.estimate)
    return 0;
  // The notice is for an estimate the user did not ask for. It goes to stderr, apart from the
  // export line that run() prints on stdout.
  if (!o.estimate && !o.quiet)
    std::fprintf(stderr, "%s holds no depth: estimating it\n", o.in.c_str());
  return depthEstimateLoaded(o.in, o.depth, o.quiet);
}

// The options are bound to fields of o by reference, so o must outlive the parsing. Numeric limits
// are checked while parsing, whereas --range and --view are stored as text and checked in
// validate().
void addOptions(CLI::App &app, Options &o) {
  app.add_option("IN", o.in, "Light field to read")->required();
  app.add_option("OUT", o.out,
                 "LIF file to write the field to, with the estimated depth (.lif, .lif.gz or "
                 ".lif.zst; the depth packed within --depth-error)");
  app.add_option("--export", o.export_dir,
                 "Write every view's disparity as DIR/disp_U_V.pfm (DIR/slab_N/... for fields "
                 "of several slabs): the depth IN holds, or an estimate when it holds none");
  app.add_option("--compare", o.compare.truth,
                 "Score the depth (as for --export) against the truth: the depth of TRUTH.lif, "
                 "or TRUTH.pfm, one view's disparity in the sign --export writes; the middle "
                 "view of each slab, or --view's: MSE x 100 and the fractions off by more than "
                 "0.07, 0.03 and 0.01, over the whole view, near its depth edges (within 5 "
                 "samples of a jump of 0.25) and elsewhere");
  app.add_option("--border", o.compare.border,
                 "Samples left out of --compare's scores along every side of the view")
      ->check(cliIntRange(0, 65536, "samples"));
  app.add_flag("--estimate", o.estimate, "Estimate the depth even when IN holds one");
  app.add_option("--range", o.range,
                 "Disparities MIN,MAX the hypotheses cover (default: found from the middle "
                 "view)");
  app.add_option("--step", o.depth.step, "Disparity between hypotheses (default: automatic)")
      ->check(cliRealRange(0.0, 1000.0, false, false, "ST samples"));
  app.add_option("--threads", o.depth.threads,
                 "Threads (default: the CPUs this process may run on)")
      ->check(cliIntRange(0, LF_MAX_RENDER_THREADS));
  app.add_option("--view", o.view,
                 "Estimate view U,V only (the others keep confidence 0); --export writes it "
                 "alone and --compare scores it");
  app.add_flag("-q,--quiet", o.quiet, "No progress bar");
  addFieldWriteOptions(&app, o.write);
}

// Something to do, the range of hypotheses and the view. Returns -1, or LF_EXIT_USAGE after a
// report.
int validate(Options *o) {
  // One of the three outputs is enough. --estimate alone is refused, because its result would be
  // neither written, exported nor scored.
  if (o->out.empty() && o->export_dir.empty() && o->compare.truth.empty())
    return cliUsageError("nothing to do: give OUT, --export DIR or --compare TRUTH");
  if (!o->view.empty()) {
    // Catches text after the second number. "3,4" converts two items and passes, "3,4x" converts
    // three and "3" converts one, so both of those are refused.
    char end;
    int u = -1, v = -1;
    if (std::sscanf(o->view.c_str(), "%d,%d%c", &u, &v, &end) != 2 || u < 0 || v < 0)
      return cliUsageError("--view %s: give U,V, two whole numbers from 0", o->view.c_str());
    // The estimator and the comparison must name the same view, since the other views are left
    // without an estimate to score.
    o->depth.view_u = o->compare.view_u = u;
    o->depth.view_v = o->compare.view_v = v;
  }
  if (o->range.empty())
    return -1;
  double lo = 0, hi = 0;
  // The limits themselves are accepted. Without --range this point is not reached, and the
  // hypotheses keep the defaults of LFDepthOptions.
  if (!cliParseRange(o->range, &lo, &hi) || lo < -LF_MAX_DISPARITY || hi > LF_MAX_DISPARITY)
    return cliUsageError("--range %s: give MIN,MAX with MIN < MAX, both within -%s..%s",
                         o->range.c_str(), cliNumber(LF_MAX_DISPARITY).c_str(),
                         cliNumber(LF_MAX_DISPARITY).c_str());
  o->depth.min_disparity = lo;
  o->depth.max_disparity = hi;
  return -1;
}

int run(const Options &o) {
  // With OUT, depthEstimateFile() reads, estimates and writes, and --estimate is not consulted.
  // Without it, loadWithDepth() decides whether to estimate. Both paths come before the export and
  // the comparison, which need a field with depth in memory.
  const int status =
      o.out.empty() ? loadWithDepth(o) : depthEstimateFile(o.in, o.out, o.depth, o.quiet, o.write);
  if (status != 0)
    return 1;
  if (!o.export_dir.empty()) {
    std::string error;
    // A negative result means failure, with the reason in error; otherwise it is the number of
    // maps for the summary line.
    const int files = depthExport(o.export_dir, o.depth.view_u, o.depth.view_v, &error);
    if (files < 0) {
      cliError("%s", error.c_str());
      return 1;
    }
    if (!o.quiet)
      std::printf("%s: %d disparity maps\n", o.export_dir.c_str(), files);
  }
  if (!o.compare.truth.empty() && depthCompare(o.compare) != 0)
    return 1;
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  CLI::App app{"Estimate the depth of a light field (.lif, .lif.gz or .lif.zst) and write the "
               "field with it, export every view's disparity (PFM), or score an estimate "
               "against the truth.\nDisparity: ST samples per UV sample step; PFM files hold it "
               "in the sign of light-field depth benchmarks, positive nearer than the ST "
               "plane.\nExit status: 0 done, 1 failed, 2 usage error."};
  cliSetVersion(app, "lumarel-depth");
  Options options;
  addOptions(app, options);
  // A status of 0 or more ends the program with that exit status, and a negative one means carry
  // on. Testing for nonzero instead would stop on the -1 that stands for success.
  if (int status = cliParse(app, argc, argv); status >= 0)
    return status;
  if (int status = validate(&options); status >= 0)
    return status;
  return run(options);
}
