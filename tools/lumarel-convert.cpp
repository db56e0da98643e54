// lumarel-convert: reads a LIF file (plain, .lif.gz or .lif.zst) and writes it again with
// this library's writer, keeping every slab and codebook, in one batch [read, write], in
// the container the output's name asks for (.lif, .lif.gz, .lif.zst). A plain file that
// this writer made comes out byte for byte the same. With --vq it compresses the field
// instead (tools/common/compress_cli.h), with --quality choosing how. Exit status 0 on
// success, 1 when reading, compressing or writing failed, 2 for usage errors.
#include <algorithm>
#include <cstdio>
#include <string>

#include "lf/container.h"
#include "lf/lf.h"
#include "lf/lif_info.h"
#include "lf/load.h"
#include "lf/status.h"
#include "tools/common/cli.h"
#include "tools/common/compress_cli.h"
#include "tools/common/file_check.h"
#include "tools/common/progress.h"
#include "tools/common/tile_fit.h"
#include "tools/common/write_options.h"

namespace {

struct CopyOptions {
  std::string in, out;
  FieldWriteOptions write;
  bool depth_given = false; // --depth-error or --plain-depth given
  bool quiet = false;
};

// A copy keeps the input's depth as it is stored unless told otherwise: plain channels
// stay plain, a packed depth is packed again exactly (its values are those read).
void copyDepthAsStored(CopyOptions *o) {
  if (o->depth_given)
    return;
  o->write.depth_error = -1;
  LFLIFInfo info;
  const LFQuietErrors quiet;
  if (lfDescribeLIF(o->in.c_str(), &info) == 0)
    for (int i = 0; i < info.slab_count; i++)
      if (info.slabs[i].depth.packed)
        o->write.depth_error = 0;
}

// The default subcommand: a plain copy through the reader and the writer.
int runCopy(const CopyOptions &opts) {
  if (const std::string problem = lightFieldWriteProblem(opts.out); !problem.empty()) {
    cliError("%s: cannot write: %s", opts.out.c_str(), problem.c_str());
    return 1;
  }
  const LFQuietErrors quiet; // a failure is told in one line
  const LFKeepWarnings keep;
  lfClearFailureReason();
  lfInit();
  Progress bar;
  bar.pass_label = "converting";
  if (!opts.quiet)
    lfSetProgress(progressLibraryCallback, &bar);
  const double end[] = {LF_ATTR_END};
  double write_attrs[5];
  fieldWriteAttrs(opts.write, write_attrs);
  lfBegin(LF_ALL_SLABS, nullptr);
  lfReadFile(end, opts.in.c_str());
  lfWriteFile(write_attrs, opts.out.c_str());
  const int status = lfEndStatus();
  lfSetProgress(nullptr, nullptr);
  progressEnd(bar);
  if (status == 0)
    showWarnings(opts.in);
  else
    reportBatchFailure(opts.in, opts.out);
  return status == 0 ? 0 : 1;
}

// The command line: the copy's files, and the compression's settings with --vq.
struct ConvertOptions {
  CopyOptions copy;
  bool use_vq = false;
  std::string tile = "2x2x2x2";
  CompressOptions vq;
};

void addOptions(CLI::App &app, ConvertOptions &o) {
  app.add_option("IN", o.copy.in, "LIF file to read (.lif, .lif.gz or .lif.zst)")->required();
  app.add_option("OUT", o.copy.out,
                 "LIF file to write: .lif, .lif.gz or .lif.zst, the container the name says "
                 "(replaced only when complete)")
      ->required();
  app.add_flag("-q,--quiet", o.copy.quiet, "No progress bar");
  CLI::Option *vq_flag = app.add_flag("--vq", o.use_vq,
                                      "Compress by vector quantisation: one batch [read, "
                                      "compress, write], then the sizes, ratio and PSNR");
  const LFVQSettings defaults;
  app.add_option("--tile", o.tile, "Tile size UxVxSxT, powers of two (default 2x2x2x2)")
      ->check(cliDimsValidator())
      ->needs(vq_flag);
  CLI::Option *codewords =
      app.add_option("--codewords", o.vq.vq.codewords,
                     "Codebook size (default " + std::to_string(defaults.codewords) + ")")
          ->check(cliIntRange(1, 65536, "codewords"))
          ->needs(vq_flag);
  app.add_option("--train-frac", o.vq.vq.train_frac,
                 "Fraction of slices sampled for training (default: about 64 tiles per codeword)")
      ->check(cliRealRange(0.0, 1.0, true, false))
      ->needs(vq_flag);
  app.add_option("--quality", o.vq.quality,
                 "Choose the tile shape and codebook size (one codebook for all slabs or one "
                 "per slab) whose compressed file is smallest with a PSNR of at least DB")
      ->check(cliRealRange(0.0, 99.0, true, false, "dB"))
      ->needs(vq_flag)
      ->excludes(codewords);
  addFieldWriteOptions(&app, o.copy.write);
}

// The tile of --vq. Returns -1, or LF_EXIT_USAGE after a report.
int validate(ConvertOptions *o) {
  if (!o->use_vq) {
    copyDepthAsStored(&o->copy);
    return -1;
  }
  if (const std::string problem = tileFormProblem(o->tile, o->vq.vq.tile); !problem.empty())
    return cliUsageError("%s", problem.c_str());
  if (o->vq.quality > 0 && o->tile != "2x2x2x2")
    return cliUsageError("--quality chooses the tile itself: leave out --tile");
  o->vq.in = o->copy.in;
  o->vq.out = o->copy.out;
  o->vq.quiet = o->copy.quiet;
  o->vq.write = o->copy.write;
  return -1;
}

int run(const ConvertOptions &o) { return o.use_vq ? runCompress(o.vq) : runCopy(o.copy); }

} // namespace

int main(int argc, char **argv) {
  CLI::App app{"Copy a LIF light-field file (plain, .lif.gz or .lif.zst) through lumarel's "
               "reader and writer, keeping every slab and codebook, into the container the "
               "output's name asks for.\nExit status: 0 written, 1 failed (the output is left "
               "as it was), 2 usage error."};
  cliSetVersion(app, "lumarel-convert");
  ConvertOptions options;
  addOptions(app, options);
  if (const int status = cliParse(app, argc, argv); status >= 0)
    return status;
  options.copy.depth_given = app.count("--depth-error") > 0 || app.count("--plain-depth") > 0;
  if (const int status = validate(&options); status >= 0)
    return status;
  return run(options);
}
