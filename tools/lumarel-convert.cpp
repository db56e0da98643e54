// lumarel-convert: reads a LIF file (or a gzip-compressed one) and writes it again with
// this library's writer, keeping every slab and codebook, in one batch [read, write].
// A file that this writer made comes out byte for byte the same. Exit status 0 on
// success, 1 when reading or writing failed, 2 for usage errors.
#include <string>

#include "lf/io/load_file.h"
#include "lf/lf.h"
#include "tools/common/cli.h"
#include "tools/common/progress.h"

namespace {

struct CopyOptions {
  std::string in, out;
  bool quiet = false;
};

// The default subcommand: a plain copy through the reader and the writer.
int runCopy(const CopyOptions &opts) {
  LFPlainLIF plain;
  if (!lfPlainLIF(opts.in.c_str(), &plain))
    return 1;
  lfInit();
  lfSetExitOnFailure(0);
  Progress bar;
  bar.pass_label = "converting";
  if (!opts.quiet)
    lfSetProgressCallback(progressLibraryCallback, &bar);
  const double end[] = {LF_ATTR_END};
  lfBegin(LF_ALL_SLABS, nullptr);
  lfRead(LF_METHOD_READ_LIF, end, plain.read_path.c_str());
  lfWrite(LF_METHOD_WRITE_LIF, end, opts.out.c_str());
  lfEnd();
  lfSetProgressCallback(nullptr, nullptr);
  progressEnd(bar);
  return lfStatus() == 0 ? 0 : 1;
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
  if (const int status = cliParse(app, argc, argv); status >= 0)
    return status;
  return runCopy(copy);
}
