// lumarel-make's grid command over the camera-grid importer: its messages and the
// authoring batch.
#include <cmath>
#include <cstdio>

#include "lf/limits.h"
#include "tools/authoring/grid_folder.h"
#include "tools/authoring/grid_import.h"
#include "tools/common/cli.h"

// Turns a set of camera images into a light field of one slab: it checks the options and then the
// images, settles the sample counts and the baseline, and runs the authoring batch with the grid
// generator as its source. The first problem found is printed and returned as LF_EXIT_USAGE before
// any output is made. Otherwise the batch's status is returned, with a summary line on success
// unless quiet.
int importGrid(const std::string &out, const std::vector<std::string> &images,
               const GridOptions &opts, const VQSettings &vq, bool quiet,
               const FieldWriteOptions &write) {
  std::string problem = gridCheckOptions(opts, images.size());
  char msg[120];
  // The negated comparison also refuses NaN; the shift test below does the same.
  if (problem.empty() && !(opts.baseline > 0 && opts.baseline < LF_GRID_MAX_BASELINE)) {
    std::snprintf(msg, sizeof msg,
                  "--baseline: %g is out of range: it must be above 0 and below %g", opts.baseline,
                  LF_GRID_MAX_BASELINE);
    problem = msg;
  }
  if (problem.empty() && !(std::fabs(opts.shift) <= LF_GRID_MAX_SHIFT)) {
    std::snprintf(msg, sizeof msg, "--shift: %g is out of range: it must be -%g to %g pixels",
                  opts.shift, LF_GRID_MAX_SHIFT, LF_GRID_MAX_SHIFT);
    problem = msg;
  }
  int width = 0, height = 0;
  if (problem.empty())
    problem = gridCheckImages(images, &width, &height);
  if (!problem.empty()) {
    cliError("%s", problem.c_str());
    return LF_EXIT_USAGE;
  }
  int ns = opts.width, nt = opts.height;
  // Leaving out either count replaces both, so a lone width or height is not kept.
  if (ns == 0 || nt == 0)
    gridDefaultSize(width, height, &ns, &nt);
  // Only this copy takes the derived baseline, for the slab's planes; the generator is still set
  // up from the caller's options.
  GridOptions geometry = opts;
  if (opts.infinity_disparity > 0)
    geometry.baseline = gridBaselineFor(opts, width, ns, nt, opts.infinity_disparity);

  GridGenerator g;
  gridGeneratorInit(g, &images, opts, ns, nt);
  AuthorJob job;
  job.out_path = out;
  job.slabs = {gridGeometry(geometry, ns, nt)};
  job.nu = opts.cols, job.nv = opts.rows, job.ns = ns, job.nt = nt;
  // The job points into g, for the generator here and its error text below, so g must outlive
  // authorLightField.
  job.generator = &g.gen;
  job.vq = vq;
  job.write = write;
  job.progress = !quiet;
  job.label = "importing";
  job.generator_error = &g.error;
  int status = authorLightField(job);
  if (status == 0 && !quiet)
    std::printf("%s: %d x %d views of %d x %d samples%s\n", out.c_str(), opts.cols, opts.rows, ns,
                nt, vq.enabled ? ", vector-quantised" : "");
  return status;
}
