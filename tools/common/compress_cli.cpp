// The compressing conversion: the settings (given, or planned for a quality), the
// batches, then the comparison of the written file with the input.
#include "tools/common/compress_cli.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "lf/checked_size.h"
#include "lf/container.h"
#include "lf/field.h"
#include "lf/lf.h"
#include "lf/lif_info.h"
#include "lf/load.h"
#include "lf/status.h"
#include "tools/common/cli.h"
#include "tools/common/compare.h"
#include "tools/common/file_check.h"
#include "tools/common/progress.h"
#include "tools/common/tile_fit.h"

namespace {

// Samples of the slabs of `mask` in the file, from its header; -1 when it cannot be
// parsed (reported).
int64_t fieldSamples(const char *path, int mask = LF_ALL_SLABS) {
  LFLIFInfo info;
  if (lfDescribeLIF(path, &info) != 0)
    return -1;
  // The sum stops at INT64_MAX instead of overflowing: a slab's product is first compared with the
  // room left, INT64_MAX - total. The -1 of a failed parse thus stays distinct from every count.
  int64_t total = 0;
  for (int i = 0; i < info.slab_count; i++) {
    const int *n = info.slabs[i].samples;
    if (mask & (1 << info.slabs[i].number))
      total = lfSaturatedProduct({n[0], n[1], n[2], n[3]}) > INT64_MAX - total
                  ? INT64_MAX
                  : total + lfSaturatedProduct({n[0], n[1], n[2], n[3]});
  }
  return total;
}

// The u, v, s, t sample counts of every slab of the file, from its header; false when it
// cannot be parsed (reported).
bool slabSamples(const char *path, std::vector<std::array<int, 4>> *slabs) {
  LFLIFInfo info;
  if (lfDescribeLIF(path, &info) != 0)
    return false;
  for (int i = 0; i < info.slab_count; i++) {
    const int *n = info.slabs[i].samples;
    slabs->push_back({n[0], n[1], n[2], n[3]});
  }
  return true;
}

// Gives a group without a training fraction the automatic one for its slabs' tiles.
bool resolveTraining(const std::string &in, LFVQGroup *g) {
  // A fraction above 0 was given by the user or worked out by a plan and is kept, without reading
  // the header.
  if (g->settings.train_frac > 0)
    return true;
  const int64_t samples = fieldSamples(in.c_str(), g->mask);
  if (samples < 0) {
    cliError("%s: %s", in.c_str(), readProblem(in, lfFailureReason()).c_str());
    return false;
  }
  const int *t = g->settings.tile;
  // The number of tiles is the samples of all the group's slabs over the samples of one tile: 16 x
  // 16 x 256 x 256 samples in 2 x 2 x 4 x 4 tiles are 16777216 / 64 = 262144 tiles. The tile sides
  // must not be 0, since their product divides.
  g->settings.train_frac = lfVQTrainFraction(samples / lfSaturatedProduct({t[0], t[1], t[2], t[3]}),
                                             g->settings.codewords);
  return true;
}

// Returns -1 when the size cannot be had; the error_code overload reports that without throwing.
int64_t fileSize(const std::string &path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : int64_t(size);
}

// Bit n of the mask stands for slab n, so mask 3 gives "0, 1".
std::string slabList(int mask) {
  std::string list;
  for (int n = 0; n < LF_MAX_SLABS; n++)
    if (mask & (1 << n))
      list += (list.empty() ? "" : ", ") + std::to_string(n);
  return list;
}

// Clearing the lowest set bit with mask & (mask - 1) leaves something when several slabs are
// named: 6 & 5 is 4, hence "slabs", while 4 & 3 is 0, hence "slab".
void printTrial(const LFVQTrial &t, void *) {
  const LFVQSettings &s = t.settings;
  std::fprintf(stderr,
               "  slab%s %s: %d x %d x %d x %d tiles, %d codewords: %.2f dB, %" PRId64 " bytes\n",
               (t.mask & (t.mask - 1)) ? "s" : "", slabList(t.mask).c_str(), s.tile[0], s.tile[1],
               s.tile[2], s.tile[3], s.codewords, t.psnr, t.bytes);
}

// The groups to compress: planned for the quality, or one group of every slab with the
// settings given (the automatic training fraction worked out). False after a report.
bool chooseGroups(const CompressOptions &opts, std::vector<LFVQGroup> *groups) {
  // Groups chosen before win over a quality, and a quality wins over opts.vq. runCompress checks
  // the tile under the same conditions, so the two must change together.
  if (!opts.groups.empty()) {
    *groups = opts.groups;
    for (LFVQGroup &g : *groups)
      if (!resolveTraining(opts.in, &g))
        return false;
    return true;
  }
  if (opts.quality > 0) {
    LFVQPlanOptions plan_options;
    if (!opts.quiet) {
      plan_options.trial = printTrial;
      std::fprintf(stderr, "choosing tiles and codebooks for %s dB:\n",
                   cliNumber(opts.quality).c_str());
    }
    LFVQPlan plan;
    if (lfPlanVQ(opts.in.c_str(), opts.quality, &plan_options, &plan) != 0) {
      cliError("%s: %s", opts.in.c_str(), readProblem(opts.in, lfFailureReason()).c_str());
      return false;
    }
    // Missing the quality is told but is not a failure: the best plan found goes on to be written.
    if (!plan.reached)
      cliError("%s: no codebook reaches %s dB; writing the best found, %.2f dB", opts.in.c_str(),
               cliNumber(opts.quality).c_str(), plan.psnr);
    groups->assign(plan.groups, plan.groups + plan.group_count);
    return true;
  }
  LFVQGroup g{LF_ALL_SLABS, opts.vq, 0, 0};
  if (!resolveTraining(opts.in, &g))
    return false;
  groups->push_back(g);
  return true;
}

} // namespace

// Goes from cheap checks to costly work: the output path, then the tile against the input's
// header, then the planning, the compression itself and last the comparison. An output that cannot
// be written is thus refused before any planning is done.
int runCompress(const CompressOptions &opts) {
  if (const std::string problem = lightFieldWriteProblem(opts.out); !problem.empty()) {
    cliError("%s: cannot write: %s", opts.out.c_str(), problem.c_str());
    return 1;
  }
  const LFQuietErrors quiet; // failures are told in one line
  const LFKeepWarnings keep;
  lfClearFailureReason();
  // Written as !(quality > 0) to be the exact opposite of the test in chooseGroups, so the tile is
  // checked just when opts.vq will be used.
  if (opts.groups.empty() && !(opts.quality > 0)) { // the tile given must fit every slab
    std::vector<std::array<int, 4>> slabs;
    if (!slabSamples(opts.in.c_str(), &slabs)) {
      cliError("%s: %s", opts.in.c_str(), readProblem(opts.in, lfFailureReason()).c_str());
      return 1;
    }
    // A tile that does not fit is a mistake in the options, hence the usage status; an unreadable
    // input above returns 1.
    if (const std::string problem = tileFitProblem(opts.vq.tile, slabs); !problem.empty())
      return cliUsageError("%s", problem.c_str());
  }
  std::vector<LFVQGroup> groups;
  if (!chooseGroups(opts, &groups))
    return 1;

  lfInit();
  Progress bar;
  bar.pass_label = "reading";
  if (!opts.quiet)
    lfSetProgress(progressLibraryCallback, &bar);
  double write_attrs[5];
  fieldWriteAttrs(opts.write, write_attrs);
  const int status = lfCompressFile(opts.in.c_str(), opts.out.c_str(), groups.data(),
                                    int(groups.size()), write_attrs);
  // The library holds a pointer to the local `bar`, so the callback is taken away before the bar
  // is ended and goes out of scope.
  lfSetProgress(nullptr, nullptr);
  progressEnd(bar);
  // Despite its name, holds codeword counts: for each group, the largest codebook among its slabs
  // as the library now describes them. It is filled before the lfInit below starts a fresh
  // context, because the report is printed after that.
  std::vector<int> tiles;
  for (const LFVQGroup &g : groups) {
    int n = 0;
    for (int s = 0; s < LF_MAX_SLABS; s++)
      if (g.mask & (1 << s))
        n = std::max(n, lfSlabCodewords(lfDescribedSlab(s)));
    tiles.push_back(n);
  }
  if (status == 0)
    showWarnings(opts.in);
  // The failure reason is likewise used before lfInit.
  if (status != 0)
    reportBatchFailure(opts.in, opts.out);
  lfInit();
  if (status != 0)
    return 1;
  if (!opts.report)
    return 0;

  const int64_t in_size = fileSize(opts.in), out_size = fileSize(opts.out);
  std::printf("input:  %s, %" PRId64 " bytes\n", opts.in.c_str(), in_size);
  std::printf("output: %s, %" PRId64 " bytes (%s)\n", opts.out.c_str(), out_size,
              lfContainerName(lfContainerOfFile(opts.out.c_str())));
  // Left out when a size is unknown (-1) or 0, which also avoids dividing by 0. 1000 bytes in and
  // 250 out print 4.00 : 1.
  if (in_size > 0 && out_size > 0)
    std::printf("compression ratio: %.2f : 1\n", double(in_size) / double(out_size));
  // tiles[i] belongs to groups[i]; the loop above pushed one entry per group in the same order.
  for (size_t i = 0; i < groups.size(); i++) {
    const LFVQSettings &s = groups[i].settings;
    const int mask = groups[i].mask;
    const std::string who = mask == LF_ALL_SLABS       ? "every slab"
                            : (mask & (mask - 1)) == 0 ? "slab " + slabList(mask)
                                                       : "slabs " + slabList(mask);
    std::printf("codebook: %d codewords of %d x %d x %d x %d tiles for %s (training fraction "
                "%.4g)\n",
                tiles[i], s.tile[0], s.tile[1], s.tile[2], s.tile[3], who.c_str(), s.train_frac);
  }
  FieldDifference diff;
  std::string error;
  // Both files are read again from disk, so the PSNR describes what was really written. A failure
  // here returns 1 with the output left in place.
  if (!compareFiles(opts.in, opts.out, &diff, &error)) {
    cliError("%s", error.c_str());
    return 1;
  }
  std::printf("PSNR: %s, largest error %d\n", psnrText(diff.psnr()).c_str(), diff.max_error);
  return 0;
}
