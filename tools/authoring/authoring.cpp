// The authoring batch: geometry, then [create, (compress), write].
#include "tools/authoring/authoring.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "lf/checked_size.h"
#include "lf/container.h"
#include "lf/limits.h"
#include "lf/status.h"
#include "tools/common/cli.h"
#include "tools/common/compress_cli.h"
#include "tools/common/file_check.h"
#include "tools/common/progress.h"
#include "tools/common/tile_fit.h"

namespace {

// Clearing the lowest set bit leaves 0 for a power of two: 8 & 7 is 0, 6 & 5 is 4. The test for n
// > 0 comes first because 0 would pass the bit test.
bool powerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

constexpr int kMaxAxis = int(LF_MAX_AXIS_SAMPLES); // what the loader accepts

} // namespace

// Numbers are stored as they are read, so after a false return the first entries of out may
// already be overwritten. With count 2, "16x8" gives 16 and 8, and "16x8x4" fails on the text left
// over.
bool parseDims(const std::string &text, int count, int *out) {
  const char *p = text.c_str();
  for (int i = 0; i < count; i++) {
    if (i > 0) {
      if (*p != 'x' && *p != 'X')
        return false;
      p++;
    }
    // strtol by itself would skip blanks and accept a sign; demanding a digit here refuses "4x 4"
    // and "4x+4".
    if (*p < '0' || *p > '9')
      return false;
    char *end = nullptr;
    long v = std::strtol(p, &end, 10);
    // A number too long for a long comes back from strtol as LONG_MAX and is refused here too, so
    // the cast to int below keeps the value. The tighter limit per axis is left to authorCheck.
    if (v < 1 || v > 1000000)
      return false;
    out[i] = int(v);
    p = end;
  }
  return *p == '\0';
}

// The first problem found is the one returned. When quantisation is enabled, the tile and codebook
// of job.vq are checked even if a quality or ready groups will take their place.
std::string authorCheck(const AuthorJob &job) {
  char msg[200];
  const int n[4] = {job.nu, job.nv, job.ns, job.nt};
  const char *axis = "uvst";
  for (int i = 0; i < 4; i++)
    if (n[i] < 1 || n[i] > kMaxAxis) {
      std::snprintf(msg, sizeof msg, "%d samples along %c: lumarel takes 1 to %d", n[i], axis[i],
                    kMaxAxis);
      return msg;
    }
  // The product saturates because the axis limit alone does not bound it: 65536 samples along all
  // four axes would be 2^64, beyond int64_t.
  const int64_t samples = lfSaturatedProduct({job.nu, job.nv, job.ns, job.nt});
  if (samples > LF_MAX_SLAB_SAMPLES ||
      lfSaturatedProduct({samples, job.bytes_per_sample}) > LF_CREATE_MAX_SLAB_BYTES) {
    std::snprintf(msg, sizeof msg,
                  "%d x %d x %d x %d samples per slab are more than a slab can hold (at most "
                  "%lld samples, %lld bytes)",
                  job.nu, job.nv, job.ns, job.nt, (long long)LF_MAX_SLAB_SAMPLES,
                  (long long)LF_CREATE_MAX_SLAB_BYTES);
    return msg;
  }
  if (job.slabs.empty() || job.slabs.size() > size_t(LF_MAX_SLABS))
    return "a light field holds 1 to 30 slabs";
  if (job.bytes_per_sample != 3 && job.bytes_per_sample != 4)
    return "samples are RGB (3 bytes) or RGBA (4 bytes)";
  if (!job.generator || !job.generator->block)
    return "no generator";
  if (job.out_path.empty())
    return "no output file";
  if (job.vq.enabled) {
    for (int i = 0; i < 4; i++)
      if (!powerOfTwo(job.vq.tile[i])) {
        std::snprintf(msg, sizeof msg, "tile size %d along %c is not a power of two",
                      job.vq.tile[i], axis[i]);
        return msg;
      }
    if (job.vq.codewords < 1 || job.vq.codewords > 65536)
      return "the codebook holds 1 to 65536 codewords";
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    if (!(job.vq.train_frac >= 0.0 && job.vq.train_frac <= 1.0))
      return "the training fraction lies in [0, 1] (0: automatic)";
  }
  return "";
}

namespace {

int authorStreamed(const AuthorJob &job);

// A temporary name beside `path` for the raw field, hidden, ending in .lif.
std::string rawTempPath(const std::string &path) {
  // For out/a.lif and process 42 this gives out/.a.lif.42.raw.lif. The process id keeps two
  // processes that write the same output from sharing one temporary file.
  const std::filesystem::path p(path);
  return (p.parent_path() /
          ("." + p.filename().string() + "." + std::to_string(getpid()) + ".raw.lif"))
      .string();
}

// The raw field into a temporary file, then compressed from it into the output.
int authorThroughRaw(const AuthorJob &job) {
  AuthorJob raw = job;
  raw.out_path = rawTempPath(job.out_path);
  // Default settings have enabled false, so authorStreamed runs [create, write] for this copy. The
  // caller's own write options go to the compression step below, which makes the real output.
  raw.vq = VQSettings{};
  raw.write.depth_error = -1;
  int status = authorStreamed(raw);
  if (status == 0) {
    CompressOptions c;
    c.in = raw.out_path;
    c.out = job.out_path;
    c.vq.codewords = job.vq.codewords;
    std::copy(job.vq.tile, job.vq.tile + 4, c.vq.tile);
    c.vq.train_frac = job.vq.train_frac;
    c.quality = job.vq.quality;
    c.groups = job.vq.groups;
    c.write = job.write;
    c.quiet = !job.progress;
    c.report = false;
    status = runCompress(c);
  }
  // The temporary file is removed whether or not the steps above succeeded. The error_code
  // overload reports instead of throwing, and its result is dropped so that the status returned
  // stays that of the work itself.
  std::error_code ignored;
  std::filesystem::remove(raw.out_path, ignored);
  return status;
}

} // namespace

// Refusals come first, then the job takes one of two ways: straight into the output, or through a
// raw temporary file when the settings have to be chosen by quality or come as groups. The tile
// fit is tested only without a quality, since a quality leaves the tiles still to be chosen.
int authorLightField(const AuthorJob &job) {
  if (const std::string problem = authorCheck(job); !problem.empty()) {
    cliError("%s: %s", job.out_path.c_str(), problem.c_str());
    return LF_EXIT_USAGE;
  }
  // Worded as lumarel-convert words it, with the tile that fits: the tile given, or each
  // group's (every slab has the job's counts).
  if (job.vq.enabled && job.vq.quality <= 0) {
    const std::vector<std::array<int, 4>> counts = {{job.nu, job.nv, job.ns, job.nt}};
    std::string problem;
    if (job.vq.groups.empty())
      problem = tileFitProblem(job.vq.tile, counts);
    // The loop keeps the first problem it meets; later groups are skipped once one is set.
    for (const LFVQGroup &g : job.vq.groups)
      if (problem.empty())
        problem = tileFitProblem(g.settings.tile, counts);
    if (!problem.empty())
      return cliUsageError("%s", problem.c_str());
  }
  if (job.vq.enabled && (job.vq.quality > 0 || !job.vq.groups.empty()))
    return authorThroughRaw(job);
  return authorStreamed(job);
}

namespace {

int authorStreamed(const AuthorJob &job) {
  // Tested before lfInit and the generator, so an output that cannot be written costs no work and
  // leaves the current library context as it was.
  if (const std::string problem = lightFieldWriteProblem(job.out_path); !problem.empty()) {
    cliError("%s: cannot write: %s", job.out_path.c_str(), problem.c_str());
    return 1;
  }
  const LFQuietErrors quiet; // a failure is told in one line below
  // Cleared so that the reason read after lfEndStatus cannot be one left by an earlier batch.
  lfClearFailureReason();
  lfInit();

  // Each slab's planes, one slab at a time (lfSlabGeometry sets every active slab).
  for (size_t i = 0; i < job.slabs.size(); i++) {
    lfBegin(1 << i, nullptr);
    lfSlabGeometry(LF_UV_PLANE, job.slabs[i].uv);
    lfSlabGeometry(LF_ST_PLANE, job.slabs[i].st);
    lfEnd();
  }

  // One bit per slab: three slabs give (1 << 3) - 1 = 7. authorCheck's limit of 30 slabs keeps the
  // value within an int.
  const int mask = int((1u << job.slabs.size()) - 1);
  const double create_attrs[] = {
      LF_ATTR_SAMPLES_UV, double(job.nu),
      double(job.nv),     LF_ATTR_SAMPLES_ST,
      double(job.ns),     double(job.nt),
      LF_ATTR_FORMAT,     double(job.bytes_per_sample == 4 ? LF_CREATE_RGBA : LF_CREATE_RGB),
      LF_ATTR_END};
  LFVQSettings vq;
  std::copy(job.vq.tile, job.vq.tile + 4, vq.tile);
  vq.codewords = job.vq.codewords;
  vq.train_frac = job.vq.train_frac;
  const int volume = vq.tile[0] * vq.tile[1] * vq.tile[2] * vq.tile[3];
  double vq_attrs[10];
  // The second argument is the number of tiles over all slabs, which matters when train_frac is 0
  // and the fraction is left to the library. One slab of 16 x 16 x 256 x 256 samples with 2 x 2 x
  // 2 x 2 tiles has 16777216 / 16 = 1048576. The cast comes first so that the whole product is
  // taken in 64 bits.
  lfVQAttributes(vq, int64_t(job.slabs.size()) * job.nu * job.nv * job.ns * job.nt / volume,
                 vq_attrs);
  double write_attrs[5];
  fieldWriteAttrs(job.write, write_attrs);

  Progress bar;
  bar.pass_label = job.label;
  if (job.vq.enabled)
    bar.prefix = std::string(job.label) + ": ";
  if (job.progress)
    lfSetProgress(progressLibraryCallback, &bar);
  lfRestartSampling();
  // The order is that of the data: samples are created, compressed if asked, then written. The
  // result of all three steps is read once, from lfEndStatus.
  lfBegin(mask, nullptr);
  lfGenerate(LF_METHOD_CREATE_SLICE, create_attrs, job.generator);
  if (job.vq.enabled)
    lfCompress(LF_METHOD_COMPRESS_VQ, vq_attrs);
  lfWriteFile(write_attrs, job.out_path.c_str());
  const int status = lfEndStatus();
  // The library holds a pointer to the local bar, so the callback is taken away before the
  // function returns.
  lfSetProgress(nullptr, nullptr);
  progressEnd(bar);
  if (status != 0) {
    // The generator's own message wins when there is one, as it can name the cause, such as an
    // input image, where the library sees just a failed batch.
    const std::string reason = job.generator_error && !job.generator_error->empty()
                                   ? *job.generator_error
                                   : std::string(lfFailureReason());
    if (reason.rfind(job.out_path + ": ", 0) == 0) // the writer's report names the file
      cliError("%s", reason.c_str());
    else
      cliError("%s: %s", job.out_path.c_str(), reason.c_str());
  }
  return status;
}

} // namespace
