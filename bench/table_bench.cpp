// The performance table: for every instruction-set level this CPU runs, single-threaded
// 768 x 768 frames as multiples of their reference measured in the same process just
// before (pixman's bilinear scaling per output pixel for LF_METHOD_DRAW's uvst frames,
// that uvst frame of the same field and level for the focus method's frames), and the
// quantised load against reading the file into fresh memory. Each multiple is the ratio
// of the fastest frames (a shared machine only ever makes a frame slower). main.cpp prints
// the table after the run (bench/table.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_fields.h"
#include "bench/pixman_peer.h"
#include "bench/table.h"
#include "lf/depth.h"
#include "lf/draw.h"
#include "lf/focus.h"
#include "lf/lf.h"

namespace benchtable {

namespace {

using benchfields::Field;

constexpr int kSize = 768;
constexpr double kFocus = 1.9; // in front of the ST plane, seen from the bench camera at 2.1

std::vector<Result> &results() {
  static std::vector<Result> r;
  return r;
}

double now() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The fastest of `frames` runs of `draw` after one more, in milliseconds.
template <typename Draw> double fastest(Draw draw, int frames) {
  draw();
  double best = 1e300;
  for (int i = 0; i < frames; i++) {
    const double t0 = now();
    draw();
    best = std::min(best, now() - t0);
  }
  return best;
}

void drawFocus(double focus, double radius, bool depth) {
  const double attrs[] = {
      double(LF_FOCUS),  focus,      double(LF_APERTURE), radius, double(LF_DEPTH_CORRECT),
      depth ? 1.0 : 0.0, LF_ATTR_END};
  lfBegin(LF_ALL_SLABS, nullptr);
  lfDraw(LF_METHOD_DRAW_FOCUS, attrs, nullptr);
  lfEnd();
}

// The quantised sample read into fresh memory and loaded (its colours), the fastest of each.
void loadRow(benchmark::State &state, Result *r) {
  const std::string path = benchfields::samplePath("app.lif");
  if (path.empty()) {
    state.SkipWithError("no app.lif (make samples)");
    return;
  }
  const size_t bytes = size_t(std::filesystem::file_size(path));
  auto fresh = [&] {
    char *whole = static_cast<char *>(std::malloc(bytes));
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
      benchmark::DoNotOptimize(std::fread(whole, 1, bytes, f));
      std::fclose(f);
    }
    benchmark::DoNotOptimize(whole);
    std::free(whole);
  };
  auto load = [&] {
    lfInit();
    benchfields::readField(path);
  };
  // The colours' load: the sample may carry a depth segment, whose decoding is measured
  // apart (BM_LoadCompressed).
  const int depth_was = lfSetDepthReading(0);
  r->reference_ms = fastest(fresh, 20);
  double best = 1e300;
  for (auto _ : state) {
    const double t0 = now();
    load();
    best = std::min(best, now() - t0);
  }
  r->ms = best;
  r->reference_ms = std::min(r->reference_ms, fastest(fresh, 20));
  lfSetDepthReading(depth_was);
  lfInit();
}

void BM_Table(benchmark::State &state) {
  const int level = int(state.range(0));
  const Row &row = kRows[state.range(1)];
  Result r{level, int(state.range(1)), 0, 0};
  if (row.kind == Kind::Load) {
    loadRow(state, &r);
  } else {
    if (!lfSimdSupported(level)) {
      static std::string message; // kept: the report may read it after this returns
      message = std::string("this CPU cannot run the ") + lfSimdName(level) + " kernels";
      state.SkipWithError(message.c_str());
      return;
    }
    const Field field = row.quantised ? Field::VQ : Field::Raw;
    const int banner = lfSetDrawBanner(0);
    if (!benchfields::loadField(field, kSize, kSize) ||
        (row.kind == Kind::Depth && !benchfields::setEstimatedDepth(field))) {
      lfSetDrawBanner(banner);
      state.SkipWithError("cannot make the field");
      return;
    }
    lfSetSimdLevel(level);
    lfSetRenderThreads(1);
    auto frame = [&] {
      switch (row.kind) {
      case Kind::Uvst: benchfields::drawFrame(3); break;
      case Kind::Focus: drawFocus(row.focus ? kFocus : 0, row.radius, false); break;
      default: drawFocus(row.focus ? kFocus : 0, row.radius, true); break;
      }
    };
    auto reference = [&] {
      return row.kind == Kind::Uvst ? pixmanBilinearNsPerPixel() * double(kSize) * kSize / 1e6
                                    : fastest([] { benchfields::drawFrame(3); }, 15);
    };
    r.reference_ms = reference();
    double best = 1e300;
    for (auto _ : state) {
      const double t0 = now();
      frame();
      best = std::min(best, now() - t0);
      benchmark::DoNotOptimize(benchfields::lastFrame()[kSize * kSize * 2 + 1]);
    }
    r.ms = best;
    // The reference again after the frames, the faster kept: the same state of the machine
    // on both sides as far as it can be had.
    r.reference_ms = std::min(r.reference_ms, reference());
    lfSetRenderThreads(0);
    lfSetSimdLevel(-1);
    lfSetDrawBanner(banner);
  }
  if (r.reference_ms > 0 && r.ms > 0) {
    state.counters["ms"] = r.ms;
    state.counters["ref_ms"] = r.reference_ms;
    state.counters["x"] = r.ms / r.reference_ms;
    results().push_back(r);
  }
  state.SetLabel(std::string(row.name) +
                 (row.kind == Kind::Load ? "" : std::string(" at ") + lfSimdName(level)));
}

void tableArgs(benchmark::internal::Benchmark *b) {
  for (int row = 0; row < kRowCount; row++) {
    if (kRows[row].kind == Kind::Load) {
      b->Args({LF_SIMD_SCALAR, row});
      continue;
    }
    for (int level = LF_SIMD_SCALAR; level <= LF_SIMD_AVX512; level++)
      b->Args({level, row});
  }
}

BENCHMARK(BM_Table)
    ->Apply(tableArgs)
    ->ArgNames({"simd", "row"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.3);

} // namespace

const std::vector<Result> &tableResults() { return results(); }

} // namespace benchtable
