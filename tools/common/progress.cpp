// The terminal progress bar.
#include "tools/common/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace {

// Keeps one terminal line in step with a Progress. progressBegin resets the bar and draws it,
// progressUpdate stores the count and decides whether a redraw is due, and progressEnd draws a
// count not yet shown and ends the line. All three draw through draw, which lets progressLine
// build the text and then fits it to the terminal. progressLibraryCallback drives the same calls
// from the library's reports and starts a new bar when the pass number changes.
constexpr int kBarWidth = 24; // cells of the bar on a terminal wide enough

double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Columns of the terminal `out` is, 80 when it cannot tell.
int terminalColumns(std::FILE *out) {
  struct winsize size;
  if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    return size.ws_col;
  return 80;
}

void draw(Progress &bar) {
  if (!bar.enabled)
    return;
  const double elapsed = secondsSince(bar.start);
  std::string line = progressLine(bar.label, bar.done, bar.total, bar.unit, elapsed);
  // One column short of the width: a line that filled the last column would leave some
  // terminals about to wrap. A narrow terminal gets a shorter bar first, then a cut line.
  const int width = std::max(1, terminalColumns(bar.out) - 1);
  const int excess = int(line.size()) - width;
  if (excess > 0 && bar.total > 0)
    line = progressLine(bar.label, bar.done, bar.total, bar.unit, elapsed,
                        std::max(4, kBarWidth - excess));
  if (int(line.size()) > width)
    line.resize(size_t(width));
  // Noted even when the text turns out unchanged, so that the redraw interval restarts and
  // progressEnd sees the count as shown.
  bar.last_draw = std::chrono::steady_clock::now();
  bar.shown = bar.done;
  if (line == bar.drawn)
    return;
  // Carriage return, the line, then clear what a longer earlier line left behind.
  std::fprintf(bar.out, "\r%s\x1b[K", line.c_str());
  std::fflush(bar.out);
  bar.drawn = line;
}

} // namespace

std::string progressClock(double seconds) {
  // The negated test also catches NaN, and progressLine passes -1 for an unknown time. The upper
  // limit keeps the value within what lround can return.
  if (!(seconds >= 0) || seconds > 1e7)
    return "--:--";
  // Rounding comes before the split into fields, so 59.6 seconds give "1:00" and not "0:60".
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
    // Held within 0 to 1, so neither string length below can be negative. 3 of 8 units in 24 cells
    // fill 9 and leave 15.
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
    // Stays negative, shown as "--:--", until there is a rate. 30 of 120 units after 10 seconds
    // run at 3 per second, which leaves 90 / 3 = 30 seconds.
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
  bar.shown = -1;
  bar.drawn.clear();
  bar.out = out;
  bar.enabled = out && (force || isatty(fileno(out)));
  bar.active = true;
  bar.start = bar.last_draw = std::chrono::steady_clock::now();
  draw(bar);
}

void progressUpdate(Progress &bar, int64_t done) {
  // Both have to match: with 5 on screen and 7 stored but not drawn, a return to 5 must still
  // replace the 7.
  if (!bar.active || (done == bar.shown && done == bar.done))
    return; // nothing moved since the line on screen
  bar.done = done;
  // Reaching the total skips the wait, so the finished line appears at once.
  if (bar.enabled && (secondsSince(bar.last_draw) >= 0.1 || (bar.total > 0 && done >= bar.total)))
    draw(bar);
}

void progressEnd(Progress &bar) {
  if (!bar.active)
    return;
  if (bar.shown != bar.done)
    draw(bar);
  if (bar.enabled)
    std::fputc('\n', bar.out);
  bar.active = false;
  bar.pass = 0;
}

void progressLibraryCallback(const LFProgress *progress, void *user) {
  Progress &bar = *static_cast<Progress *>(user);
  if (progress->phase == LF_PHASE_DRAW)
    return;
  if (progress->pass != bar.pass || !bar.active) {
    const char *label = progress->phase == LF_PHASE_TRAIN    ? "training"
                        : progress->phase == LF_PHASE_SAMPLE ? "sampling"
                        : progress->phase == LF_PHASE_ENCODE ? "encoding"
                        : progress->phase == LF_PHASE_DEPTH  ? "estimating depth"
                        : bar.pass_label.empty()             ? "working"
                                                             : bar.pass_label.c_str();
    progressBegin(bar, (bar.prefix + label).c_str(), progress->total, progress->unit,
                  bar.out ? bar.out : stderr, bar.enabled);
    // Set after progressBegin, which ends a running bar and so clears the pass. Set earlier, it
    // would be lost and the next report would start yet another bar.
    bar.pass = progress->pass;
  }
  bar.total = progress->total; // a training pass learns its steps once it has begun
  progressUpdate(bar, progress->done);
}
