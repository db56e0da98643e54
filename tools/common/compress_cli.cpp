// The compressing conversion: header first (for the automatic training fraction), then
// the batch, then the comparison of the written file with the input.
#include "tools/common/compress_cli.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <vector>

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

int64_t fileSize(const std::string &path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : int64_t(size);
}

} // namespace

double autoTrainFraction(int64_t tiles, int codewords) {
  if (tiles <= 0)
    return 1.0;
  return std::min(1.0, double(LF_TRAIN_TILES_PER_CODEWORD) * codewords / double(tiles));
}

int runCompress(const CompressOptions &opts) {
  if (const std::string problem = writeProblem(opts.out); !problem.empty()) {
    cliError("%s: cannot write: %s", opts.out.c_str(), problem.c_str());
    return 1;
  }
  const LFQuietErrors quiet; // failures are told in one line
  lfClearFailureReason();
  std::vector<std::array<int, 4>> slabs;
  if (!slabSamples(opts.in.c_str(), &slabs)) {
    cliError("%s: %s", opts.in.c_str(), readProblem(opts.in, lfFailureReason()).c_str());
    return 1;
  }
  if (const std::string problem = tileFitProblem(opts.tile, slabs); !problem.empty())
    return cliUsageError("%s", problem.c_str());
  double frac = opts.train_frac;
  if (frac <= 0) {
    int64_t samples = 0;
    for (const std::array<int, 4> &n : slabs)
      samples += int64_t(n[0]) * n[1] * n[2] * n[3];
    const int64_t per_tile = int64_t(opts.tile[0]) * opts.tile[1] * opts.tile[2] * opts.tile[3];
    frac = autoTrainFraction(samples / per_tile, opts.codewords);
  }

  lfInit();
  Progress bar;
  bar.pass_label = "reading";
  if (!opts.quiet)
    lfSetProgress(progressLibraryCallback, &bar);
  const double end[] = {LF_ATTR_END};
  const double attrs[] = {LF_ATTR_TILE_SIZE,
                          double(opts.tile[0]),
                          double(opts.tile[1]),
                          double(opts.tile[2]),
                          double(opts.tile[3]),
                          LF_ATTR_CODEWORDS,
                          double(opts.codewords),
                          LF_ATTR_TRAIN_FRAC,
                          frac,
                          LF_ATTR_END};
  lfBegin(LF_ALL_SLABS, nullptr);
  lfReadFile(end, opts.in.c_str());
  lfCompress(LF_METHOD_COMPRESS_VQ, attrs);
  lfWrite(LF_METHOD_WRITE_LIF, end, opts.out.c_str());
  const int status = lfEndStatus();
  lfSetProgress(nullptr, nullptr);
  progressEnd(bar);
  int tiles = 0;
  for (int n = 0; n < LF_MAX_SLABS; n++) // streamed: the slabs hold no samples now
    tiles = std::max(tiles, lfSlabCodewords(lfDescribedSlab(n)));
  if (status != 0)
    reportBatchFailure(opts.in, opts.out);
  lfInit();
  if (status != 0)
    return 1;

  const int64_t in_size = fileSize(opts.in), out_size = fileSize(opts.out);
  std::printf("input:  %s, %" PRId64 " bytes\n", opts.in.c_str(), in_size);
  std::printf("output: %s, %" PRId64 " bytes (%d x %d x %d x %d tiles, training fraction %.4g)\n",
              opts.out.c_str(), out_size, opts.tile[0], opts.tile[1], opts.tile[2], opts.tile[3],
              frac);
  if (in_size > 0 && out_size > 0)
    std::printf("compression ratio: %.2f : 1\n", double(in_size) / double(out_size));
  FieldDifference diff;
  std::string error;
  if (!compareFiles(opts.in, opts.out, &diff, &error)) {
    cliError("%s", error.c_str());
    return 1;
  }
  std::printf("codebook: %d codewords\n", tiles);
  std::printf("PSNR: %s, largest error %d\n", psnrText(diff.psnr()).c_str(), diff.max_error);
  return 0;
}
