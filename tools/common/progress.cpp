// The terminal progress bar.
#include "tools/common/progress.h"

#include <unistd.h>

#include <cmath>

#include "lf/dataflow.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void draw(Progress &bar) {
  if (!bar.enabled)
    return;
  std::string line =
      progressLine(bar.label, bar.done, bar.total, bar.unit, secondsSince(bar.start));
  // Carriage return, the line, then clear what a longer earlier line left behind.
  std::fprintf(bar.out, "\r%s\x1b[K", line.c_str());
  std::fflush(bar.out);
  bar.last_draw = std::chrono::steady_clock::now();
}

// Log2 of the tile size along u or v of a slab, 0 for a raw slab.
int vqBits(const LFSlab *slab, int axis) {
  const LFVQ *vq = slab->shared ? slab->shared->vq : nullptr;
  if (!vq)
    return 0;
  return axis == 0 ? vq->ubits : vq->vbits;
}

// Slices one step of the running pass covers for this slab.
int64_t sliceUnit(const LFContext *ctx, const LFSlab *slab) {
  const bool blocks = ctx->flags & (LF_DF_RANDOM | LF_DF_BLOCKS);
  const bool vq = slab->shared && slab->shared->vq;
  if (!blocks && !vq)
    return 1;
  return int64_t(1) << (vqBits(slab, 0) + vqBits(slab, 1));
}

// Slices of the running pass over all active slabs.
int64_t passSlices(const LFContext *ctx) {
  int64_t total = 0;
  for (int i = 0; i < ctx->slab_cnt; i++) {
    const LFSlab *slab = ctx->slabs[i];
    if (!slab->shared)
      continue;
    if (ctx->flags & LF_DF_RANDOM)
      total += lfTrainingSlices(slab);
    else
      total += int64_t(slab->shared->nu) * slab->shared->nv;
  }
  return total;
}

} // namespace

std::string progressClock(double seconds) {
  if (!(seconds >= 0) || seconds > 1e7)
    return "--:--";
  const long s = std::lround(seconds);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

std::string progressLine(const std::string &label, int64_t done, int64_t total,
                         const std::string &unit, double elapsed_seconds, int width) {
  std::string line = label;
  if (total > 0) {
    const double f = done >= total ? 1.0 : done <= 0 ? 0.0 : double(done) / double(total);
    const int filled = int(f * width);
    line += " [" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
  }
  char text[160];
  if (total > 0)
    std::snprintf(text, sizeof text, " %lld/%lld %s", (long long)done, (long long)total,
                  unit.c_str());
  else
    std::snprintf(text, sizeof text, " %lld %s", (long long)done, unit.c_str());
  line += text;
  const double rate = elapsed_seconds > 0 ? double(done) / elapsed_seconds : 0.0;
  if (rate > 0) {
    std::snprintf(text, sizeof text, rate >= 10 ? "  %.0f/s" : "  %.2f/s", rate);
    line += text;
  }
  if (total > 0) {
    double left = -1;
    if (done >= total)
      left = 0;
    else if (rate > 0)
      left = double(total - done) / rate;
    line += done >= total ? "  done in " + progressClock(elapsed_seconds)
                          : "  " + progressClock(left) + " left";
  }
  return line;
}

void progressBegin(Progress &bar, const char *label, int64_t total, const char *unit,
                   std::FILE *out, bool force) {
  if (bar.active)
    progressEnd(bar);
  bar.label = label;
  bar.unit = unit;
  bar.total = total;
  bar.done = 0;
  bar.out = out;
  bar.enabled = out && (force || isatty(fileno(out)));
  bar.active = true;
  bar.start = bar.last_draw = std::chrono::steady_clock::now();
  draw(bar);
}

void progressUpdate(Progress &bar, int64_t done) {
  if (!bar.active)
    return;
  bar.done = done;
  if (bar.enabled && (secondsSince(bar.last_draw) >= 0.1 || (bar.total > 0 && done >= bar.total)))
    draw(bar);
}

void progressEnd(Progress &bar) {
  if (!bar.active)
    return;
  if (bar.total > 0 && bar.done < bar.total && bar.pass_kind >= 0)
    bar.done = bar.total; // the engine reports no step after the last one
  draw(bar);
  if (bar.enabled)
    std::fputc('\n', bar.out);
  bar.active = false;
  bar.pass_kind = -1;
}

void progressLibraryCallback(const LFContext *ctx, void *user) {
  Progress &bar = *static_cast<Progress *>(user);
  const int kind = ctx->flags & (LF_DF_RANDOM | LF_DF_TRAIN | LF_DF_BLOCKS);
  // A new pass: a step of a different kind (sampling, then encoding, of one batch).
  if (kind != bar.pass_kind || !bar.active) {
    const char *label = kind & LF_DF_TRAIN       ? "training"
                        : kind & LF_DF_RANDOM    ? "sampling"
                        : kind & LF_DF_BLOCKS    ? "encoding"
                        : bar.pass_label.empty() ? "working"
                                                 : bar.pass_label.c_str();
    progressBegin(bar, (bar.prefix + label).c_str(), kind & LF_DF_TRAIN ? 1 : passSlices(ctx),
                  kind & LF_DF_TRAIN ? "codebook" : "slices", bar.out ? bar.out : stderr,
                  bar.enabled);
    bar.pass_kind = kind;
    bar.pass_steps = 0;
  }
  bar.pass_steps++;
  if (kind & LF_DF_TRAIN) {
    progressUpdate(bar, 1);
    return;
  }
  // Slices done: every step before the cursor's slab and the slices of this one.
  int64_t done = 0;
  if (kind & LF_DF_RANDOM) {
    const LFSlab *slab = ctx->slabs[0];
    done = bar.pass_steps * sliceUnit(ctx, slab);
  } else {
    for (int i = 0; i < ctx->cur_slab && i < ctx->slab_cnt; i++)
      if (const LFShared *sh = ctx->slabs[i]->shared)
        done += int64_t(sh->nu) * sh->nv;
    if (ctx->cur_slab < ctx->slab_cnt) {
      const LFSlab *slab = ctx->slabs[ctx->cur_slab];
      if (const LFShared *sh = slab->shared)
        done += int64_t(ctx->cur_u) * sh->nv +
                int64_t(ctx->cur_v) * ((sliceUnit(ctx, slab) >> vqBits(slab, 1)));
    }
  }
  progressUpdate(bar, done);
}
