// lumarel-convert: reads a LIF file (or a gzip-compressed one) and writes it again with
// this library's writer, keeping every slab and codebook, in one batch [read, write].
// A file that this writer made comes out byte for byte the same. With --vq it compresses
// the field instead (tools/common/compress_cli.h). Exit status 0 on success, 1 when
// reading, compressing or writing failed, 2 for usage errors.
#include <algorithm>
#include <cstdio>
#include <string>

#include "lf/lf.h"
#include "lf/load.h"
#include "lf/status.h"
#include "tools/common/cli.h"
#include "tools/common/compress_cli.h"
#include "tools/common/file_check.h"
#include "tools/common/progress.h"

namespace {

struct CopyOptions {
  std::string in, out;
  bool quiet = false;
};

// The default subcommand: a plain copy through the reader and the writer.
int runCopy(const CopyOptions &opts) {
  if (const std::string problem = writeProblem(opts.out); !problem.empty()) {
    cliError("%s: cannot write: %s", opts.out.c_str(), problem.c_str());
    return 1;
  }
  const LFQuietErrors quiet; // a failure is told in one line
  lfClearFailureReason();
  lfInit();
  Progress bar;
  bar.pass_label = "converting";
  if (!opts.quiet)
    lfSetProgress(progressLibraryCallback, &bar);
  const double end[] = {LF_ATTR_END};
  lfBegin(LF_ALL_SLABS, nullptr);
  lfReadFile(end, opts.in.c_str());
  lfWrite(LF_METHOD_WRITE_LIF, end, opts.out.c_str());
  const int status = lfEndStatus();
  lfSetProgress(nullptr, nullptr);
  progressEnd(bar);
  if (status != 0)
    reportBatchFailure(opts.in, opts.out);
  return status == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  CLI::App app{"Copy a LIF light-field file (or a gzip-compressed one) through lumarel's reader "
               "and writer, keeping every slab and codebook.\nExit status: 0 written, 1 failed "
               "(the output is left as it was), 2 usage error."};
  cliSetVersion(app, "lumarel-convert");
  CopyOptions copy;
  app.add_option("IN", copy.in, "LIF file to read")->required();
  app.add_option("OUT", copy.out, "LIF file to write (replaced only when complete)")->required();
  app.add_flag("-q,--quiet", copy.quiet, "No progress bar");
  CompressOptions vq;
  std::string tile = "2x2x2x2";
  bool use_vq = false;
  CLI::Option *vq_flag = app.add_flag("--vq", use_vq,
                                      "Compress by vector quantisation: one batch [read, "
                                      "compress, write], then the sizes, ratio and PSNR");
  app.add_option("--tile", tile, "Tile size UxVxSxT, powers of two (default 2x2x2x2)")
      ->check(cliDimsValidator())
      ->needs(vq_flag);
  app.add_option("--codewords", vq.codewords, "Codebook size (default 16384)")
      ->check(cliIntRange(1, 65536, "codewords"))
      ->needs(vq_flag);
  app.add_option("--train-frac", vq.train_frac,
                 "Fraction of slices sampled for training (default: about 64 tiles per codeword)")
      ->check(cliRealRange(0.0, 1.0, true, false))
      ->needs(vq_flag);
  if (const int status = cliParse(app, argc, argv); status >= 0)
    return status;
  if (!use_vq)
    return runCopy(copy);
  if (!cliParseDims(tile, vq.tile) ||
      std::any_of(vq.tile, vq.tile + 4, [](int n) { return (n & (n - 1)) != 0; })) {
    cliError("--tile: %s is not four powers of two UxVxSxT (such as 2x2x2x2)", tile.c_str());
    return LF_EXIT_USAGE;
  }
  vq.in = copy.in;
  vq.out = copy.out;
  vq.quiet = copy.quiet;
  return runCompress(vq);
}
