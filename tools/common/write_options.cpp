// The tools' options for writing a light field and the attributes they give lfWriteFile.
#include "tools/common/write_options.h"

#include "lf/container.h"
#include "lf/lf.h"
#include "lf/status.h"
#include "tools/common/cli.h"

// CLI11 keeps references to the fields of options and fills them while parsing, so options must
// outlive the parse.
void addFieldWriteOptions(CLI::App *app, FieldWriteOptions &options) {
  app->add_option("--depth-error", options.depth_error,
                  "Depth is written packed (each view predicted from its neighbours) with every "
                  "disparity within this many ST samples of the one in memory; 0 keeps it exactly")
      ->check(cliRealRange(0.0, 100.0, false, false, "ST samples"))
      ->capture_default_str();
  // The -1 lies outside the range --depth-error accepts, so it can serve as the mark for plain
  // channels that fieldWriteAttrs tests.
  app->add_flag_callback(
      "--plain-depth", [&options] { options.depth_error = -1; },
      "Depth as two plain channels of 16-bit disparities and 8-bit confidences instead");
  app->add_option("--zstd-level", options.zstd_level,
                  "Zstandard level of a .lif.zst output (default 19)")
      ->check(cliIntRange(1, 22));
}

// Each setting is a name and its value, left out when depth_error is negative or zstd_level is 0.
// With both present the list takes 2 + 2 + 1 = 5 values, which fills out exactly; another pair
// would need a larger array in every caller.
void fieldWriteAttrs(const FieldWriteOptions &options, double out[5]) {
  int n = 0;
  if (options.depth_error >= 0) {
    out[n++] = LF_ATTR_DEPTH_ERROR;
    out[n++] = options.depth_error;
  }
  if (options.zstd_level > 0) {
    out[n++] = LF_ATTR_ZSTD_LEVEL;
    out[n++] = options.zstd_level;
  }
  out[n] = LF_ATTR_END;
}

int writeCurrentField(const std::string &path, const FieldWriteOptions &options) {
  double attrs[5];
  fieldWriteAttrs(options, attrs);
  lfBegin(LF_ALL_SLABS, nullptr);
  lfWriteFile(attrs, path.c_str());
  // The outcome of the write is taken from the batch's status here, not from the lfWriteFile call.
  return lfEndStatus();
}
