// lumarel-info: a readable summary of a LIF file (plain, .lif.gz or .lif.zst), each slab's
// depth included, then a check of all its data through the read operator; with
// --compare A B, the PSNR and the largest error between two light fields of the same
// shape. Exit status 0 when the file is sound, 1 with the error otherwise, 2 for usage
// errors.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lf/container.h"
#include "lf/lf.h"
#include "lf/lif_info.h"
#include "lf/load.h"
#include "lf/status.h"
#include "tools/common/cli.h"
#include "tools/common/compare.h"
#include "tools/common/file_check.h"

namespace {

std::string jsonString(const std::string &s) {
  std::string out = "\"";
  // The bytes are read as unsigned: where char is signed, a byte of 0x80 or more would be
  // negative, pass the test for values under 0x20 and be escaped as a control character.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      // An escape takes six characters and the terminating null, so eight bytes are enough.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// JSON has no infinities or NaNs: a header that holds one gives null.
std::string jsonNumber(double v) { return std::isfinite(v) ? cliNumber(v) : "null"; }

// The type goes through jsonString() for its quotes and escapes. Offset and size are written as
// whole integers, so large values are not rounded as they could be through a floating-point
// format.
std::string channelJSON(const LFLIFChannelInfo &c) {
  return "{\"type\": " + jsonString(c.type) + ", \"offset\": " + std::to_string(c.offset) +
         ", \"size\": " + std::to_string(c.size) + "}";
}

// Formats one corner of a plane as six numbers: x, y, z, w and the two plane coordinates. Text
// output sets the coordinates apart with a semicolon, as in (1, 1, 0, 1; 0, 1), while JSON gives
// one flat array of six in which a number that is not finite becomes null.
std::string corner(const LFVertex &v, bool json) {
  const double x[6] = {v.x, v.y, v.z, v.w, v.coord[0], v.coord[1]};
  std::string out = json ? "[" : "(";
  for (int i = 0; i < 6; i++) {
    if (i)
      out += json ? ", " : (i == 4 ? "; " : ", ");
    out += json ? jsonNumber(x[i]) : cliNumber(x[i]);
  }
  return out + (json ? "]" : ")");
}

// Prints what the header says and nothing about the data. runSummary() calls it before the full
// load, so these lines also appear for a file whose data is refused afterwards.
void printText(const std::string &path, const LFLIFInfo &info) {
  const char *container = info.container == LF_CONTAINER_GZIP   ? " (gzip-compressed)"
                          : info.container == LF_CONTAINER_ZSTD ? " (Zstandard-compressed)"
                                                                : "";
  std::printf("file: %s%s\n", path.c_str(), container);
  std::printf("size: %" PRId64 " bytes; header %" PRId64 " bytes; datasize %" PRId64 "\n",
              info.file_size, info.header_length, info.datasize);
  std::printf("slabs: %d; codebooks: %d\n", info.slab_count, info.codebook_count);
  for (int i = 0; i < info.slab_count; i++) {
    const LFLIFSlabInfo &s = info.slabs[i];
    std::printf("slab %d: %s", s.number, s.storage);
    // A negative codebook number means that the slab uses none; the JSON form writes null for the
    // same case.
    if (s.codebook >= 0)
      std::printf(" with codebook %d", s.codebook);
    std::printf(", %d x %d x %d x %d samples (u x v x s x t)\n", s.samples[0], s.samples[1],
                s.samples[2], s.samples[3]);
    // The first letter of the plane's name picks both the quad and the coordinate labels, so a
    // name added to this list that does not start with u would be shown with the ST quad.
    for (const char *plane : {"uv", "st"}) {
      const LFVertex *q = plane[0] == 'u' ? s.uv_quad : s.st_quad;
      std::printf("  %s plane (x, y, z, w; %s):", plane, plane[0] == 'u' ? "u, v" : "s, t");
      for (int k = 0; k < 4; k++)
        std::printf(" %s", corner(q[k], false).c_str());
      std::printf("\n");
    }
    std::printf("  channel: %s, offset %" PRId64 ", %" PRId64 " bytes\n", s.channel.type,
                s.channel.offset, s.channel.size);
    // Packed depth has a single code channel to report, whereas unpacked depth has a disparity
    // channel and perhaps a confidence channel.
    if (s.depth.present && s.depth.packed) {
      const LFLIFDepthInfo &d = s.depth;
      std::printf("  depth: disparity = %s + %s x value (ST samples per UV step); packed, "
                  "offset %" PRId64 ", %" PRId64 " bytes\n",
                  cliNumber(d.offset).c_str(), cliNumber(d.scale).c_str(), d.code.offset,
                  d.code.size);
    } else if (s.depth.present) {
      // The two numbers let a reader turn stored values into disparities: with offset -1 and scale
      // 0.5, a stored value of 4 means -1 + 0.5 x 4 = 1 ST sample per UV step.
      const LFLIFDepthInfo &d = s.depth;
      std::printf("  depth: disparity = %s + %s x value (ST samples per UV step); disparity "
                  "%s, offset %" PRId64 ", %" PRId64 " bytes",
                  cliNumber(d.offset).c_str(), cliNumber(d.scale).c_str(), d.disparity.type,
                  d.disparity.offset, d.disparity.size);
      // A size of 0 marks a slab that stores no confidence, so this part is left out and the line
      // ends after the disparity channel.
      if (d.confidence.size > 0)
        std::printf("; confidence %s, offset %" PRId64 ", %" PRId64 " bytes", d.confidence.type,
                    d.confidence.offset, d.confidence.size);
      std::printf("\n");
    }
  }
  for (int i = 0; i < info.codebook_count; i++) {
    const LFLIFCodebookInfo &c = info.codebooks[i];
    std::printf("codebook %d: %d codewords of %d x %d x %d x %d samples, %s\n", c.number, c.tiles,
                c.tile_size[0], c.tile_size[1], c.tile_size[2], c.tile_size[3], c.format);
    std::printf("  channel: %s, offset %" PRId64 ", %" PRId64 " bytes\n", c.channel.type,
                c.channel.offset, c.channel.size);
  }
}

// Builds the whole object in one string and writes it at the end. When the header could not be
// read, the keys from size to codebooks are absent, leaving file, gzip, container and valid, so a
// consumer must not count on finding the slabs.
void printJSON(const std::string &path, const LFLIFInfo &info, bool header_read, bool valid) {
  std::string out = "{\n  \"file\": " + jsonString(path) +
                    ",\n  \"gzip\": " + (info.gzip ? "true" : "false") + ",\n  \"container\": " +
                    jsonString(lfContainerName(LFContainer(
                        info.container == LF_CONTAINER_NONE ? LF_CONTAINER_LIF : info.container)));
  if (header_read) {
    out += ",\n  \"size\": " + std::to_string(info.file_size) +
           ",\n  \"header_length\": " + std::to_string(info.header_length) +
           ",\n  \"datasize\": " + std::to_string(info.datasize) + ",\n  \"slabs\": [";
    for (int i = 0; i < info.slab_count; i++) {
      const LFLIFSlabInfo &s = info.slabs[i];
      // The comma is written in front of an element, except the first, so the list never ends in a
      // trailing comma, which JSON forbids. The corners and codebooks are joined in the same way.
      out += std::string(i ? "," : "") + "\n    {\"number\": " + std::to_string(s.number) +
             ", \"storage\": " + jsonString(s.storage) +
             ", \"codebook\": " + (s.codebook >= 0 ? std::to_string(s.codebook) : "null") +
             ", \"samples\": [" + std::to_string(s.samples[0]) + ", " +
             std::to_string(s.samples[1]) + ", " + std::to_string(s.samples[2]) + ", " +
             std::to_string(s.samples[3]) + "]";
      for (const char *plane : {"uv", "st"}) {
        const LFVertex *q = plane[0] == 'u' ? s.uv_quad : s.st_quad;
        out += std::string(", \"") + plane + "\": [";
        for (int k = 0; k < 4; k++)
          out += (k ? ", " : "") + corner(q[k], true);
        out += "]";
      }
      out += ", \"channel\": " + channelJSON(s.channel);
      // A slab without depth has no depth key at all. Where the key exists, its confidence and
      // packed entries are always there and hold null when they do not apply.
      if (s.depth.present) {
        const LFLIFDepthInfo &d = s.depth;
        out += ", \"depth\": {\"samples\": [" + std::to_string(d.samples[0]) + ", " +
               std::to_string(d.samples[1]) + ", " + std::to_string(d.samples[2]) + ", " +
               std::to_string(d.samples[3]) + "], \"scale\": " + cliNumber(d.scale) +
               ", \"offset\": " + cliNumber(d.offset) +
               ", \"disparity\": " + channelJSON(d.disparity) + ", \"confidence\": " +
               (d.confidence.size > 0 ? channelJSON(d.confidence) : std::string("null")) +
               ", \"packed\": " + (d.packed ? channelJSON(d.code) : std::string("null")) + "}";
      }
      out += "}";
    }
    // An empty list closes on the line it opened on, as []; a filled one puts its bracket on a
    // line of its own. The difference is in the layout alone.
    out += info.slab_count == 0 ? "],\n  \"codebooks\": [" : "\n  ],\n  \"codebooks\": [";
    for (int i = 0; i < info.codebook_count; i++) {
      const LFLIFCodebookInfo &c = info.codebooks[i];
      out += std::string(i ? "," : "") + "\n    {\"number\": " + std::to_string(c.number) +
             ", \"tiles\": " + std::to_string(c.tiles) + ", \"tilesize\": [" +
             std::to_string(c.tile_size[0]) + ", " + std::to_string(c.tile_size[1]) + ", " +
             std::to_string(c.tile_size[2]) + ", " + std::to_string(c.tile_size[3]) +
             "], \"format\": " + jsonString(c.format) +
             ", \"channel\": {\"type\": " + jsonString(c.channel.type) +
             ", \"offset\": " + std::to_string(c.channel.offset) +
             ", \"size\": " + std::to_string(c.channel.size) + "}}";
    }
    out += info.codebook_count == 0 ? "]" : "\n  ]";
  }
  // The valid key is written in both cases, after the header's keys if there are any, and closes
  // the object.
  out += std::string(",\n  \"valid\": ") + (valid ? "true" : "false") + "\n}\n";
  std::fputs(out.c_str(), stdout);
}

struct SummaryOptions {
  std::string file;
  bool json = false;
};

// The default subcommand: summary, then a full load of the data. A file that is not a
// LIF file, or whose header or data the library refuses, is reported in one line.
int runSummary(const SummaryOptions &opts) {
  // Both objects last until the function returns, so they cover the header read, the full load and
  // the reports that follow.
  const LFQuietErrors quiet;
  const LFKeepWarnings keep;
  // The reason is cleared before the header is read and again before the load, so the text that
  // readProblem() gets below belongs to this file and to the stage that failed.
  lfClearFailureReason();
  LFLIFInfo info;
  const bool header_read = lfDescribeLIF(opts.file.c_str(), &info) == 0;
  bool valid = false;
  std::string problem;
  if (header_read) {
    if (!opts.json) {
      printText(opts.file, info);
      // Pushes the summary out before the load starts, so it is visible while a large file is
      // checked and comes ahead of messages on stderr when both streams share a terminal.
      std::fflush(stdout);
    }
    lfInit();
    lfClearFailureReason();
    // The load goes through the library's normal reader, so the file is judged by the same rules
    // as when it is opened for use. Without a readable header it is not tried, and valid stays
    // false.
    valid = lfLoadFile(opts.file.c_str()) == 0;
  }
  if (valid)
    showWarnings(opts.file); // a refusal is one line
  // Taken before anything is printed, because both the data line and the final error use this
  // text.
  if (!valid)
    problem = readProblem(opts.file, lfFailureReason());
  // If the header could not be read, text mode prints nothing on stdout and leaves the report to
  // cliError() below. JSON mode still prints its object, with valid false, so a script gets
  // something to parse in either case.
  if (opts.json)
    printJSON(opts.file, info, header_read, valid);
  else if (header_read)
    std::printf("data: %s\n", valid ? "sound" : ("refused: " + problem).c_str());
  if (!valid)
    cliError("%s: %s", opts.file.c_str(), problem.c_str());
  return valid ? 0 : 1;
}

// --compare: PSNR and largest error of B against A, per slab and overall.
int runCompare(const std::string &a, const std::string &b) {
  // compareFiles() supplies the figures by slab and for the whole field. When it fails, error
  // holds the full message and no figures are printed.
  FieldDifference diff;
  std::string error;
  if (!compareFiles(a, b, &diff, &error)) {
    cliError("%s", error.c_str());
    return 1;
  }
  for (const SlabDifference &d : diff.slabs) {
    // A slab's record has the sums but is not a FieldDifference, so they are copied into a
    // temporary one to get the slab's PSNR from the same psnr() as the overall figure.
    FieldDifference one;
    one.bytes = d.bytes;
    one.squared_error = d.squared_error;
    std::printf("slab %d: PSNR %s, largest error %d\n", d.slab, psnrText(one.psnr()).c_str(),
                d.max_error);
  }
  // The overall PSNR comes from the difference of the whole fields, not from an average of the
  // slab values, which would weigh a small slab as much as a large one.
  std::printf("PSNR: %s\nlargest error: %d\n", psnrText(diff.psnr()).c_str(), diff.max_error);
  return 0;
}

// The command line: one file to describe, or two fields to compare.
struct InfoOptions {
  // An empty compare list means that a file is to be summarised; run() has no other sign to choose
  // by.
  SummaryOptions summary;
  std::vector<std::string> compare;
};

void addOptions(CLI::App &app, InfoOptions &o) {
  // The pointer is kept so that --compare can exclude FILE below. FILE is not marked as required,
  // because then --compare could not be used without it.
  CLI::Option *file = app.add_option("FILE", o.summary.file, "LIF file to describe");
  app.add_flag("--json", o.summary.json, "Print the summary as JSON");
  app.add_option("--compare", o.compare,
                 "Compare two light fields of the same shape (A B): PSNR and largest error, "
                 "per slab and overall")
      ->expected(2)
      ->type_name("A B")
      ->excludes(file);
}

// Returns -1, or LF_EXIT_USAGE after a report.
int validate(const InfoOptions &o) {
  // The parser already refuses FILE together with --compare, which leaves the case where neither
  // was given to be caught here.
  if (o.compare.empty() && o.summary.file.empty())
    return cliUsageError(
        "FILE is missing: LIF file to describe (or --compare A B) (see lumarel-info --help)");
  return -1;
}

int run(const InfoOptions &o) {
  // Both indexes exist whenever the list is not empty, because the option was declared to expect
  // exactly two values.
  return o.compare.empty() ? runSummary(o.summary) : runCompare(o.compare[0], o.compare[1]);
}

} // namespace

int main(int argc, char **argv) {
  CLI::App app{"Summarise a LIF light-field file (plain, .lif.gz or .lif.zst) and check all its "
               "data.\nExit status: 0 sound, 1 unreadable or damaged, 2 usage error."};
  cliSetVersion(app, "lumarel-info");
  InfoOptions options;
  addOptions(app, options);
  // Parsing and validation share one convention: 0 or more is an exit status to return at once,
  // and a negative value means carry on.
  if (const int status = cliParse(app, argc, argv); status >= 0)
    return status;
  if (const int status = validate(options); status >= 0)
    return status;
  return run(options);
}
