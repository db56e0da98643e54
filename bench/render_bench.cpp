// Draw batch speed: whole frames through lfDraw at the viewer's frame sizes (384 x 384
// while dragging, 768 x 768 refined), for each filter, on a raw slab, a vector-quantised
// slab and an eight-slab field: single-threaded at every instruction-set level of the
// kernels, and on one and two threads at the level the CPU chooses. Counters: frames and
// megapixels per second, nanoseconds per frame pixel and per drawn pixel (the pixels the
// field covers), and, single-threaded, the frame's cost per pixel as a multiple of
// pixman's bilinear scaling per output pixel (x_pixman).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_fields.h"
#include "bench/pixman_peer.h"
#include "lf/draw.h"
#include "lf/filter.h"
#include "lf/lf.h"

namespace {

using benchfields::Field;

// Argument `simd` of the benchmark: a level, or this for the one the CPU chooses.
constexpr int kDefaultLevel = -1;

void BM_Draw(benchmark::State &state) {
  const int size = int(state.range(0));
  const int interp = int(state.range(1));
  const Field field = Field(state.range(2));
  const int threads = int(state.range(3));
  const int level = int(state.range(4));
  if (level != kDefaultLevel && !lfSimdSupported(level)) {
    static std::string message; // kept: the report may read it after this returns
    message = std::string("this CPU cannot run the ") + lfSimdName(level) + " kernels";
    state.SkipWithError(message.c_str());
    return;
  }
  const int banner = lfSetDrawBanner(0);
  if (!benchfields::loadField(field, size, size)) {
    lfSetDrawBanner(banner);
    state.SkipWithError("cannot make the field");
    return;
  }
  lfSetSimdLevel(level);
  lfSetRenderThreads(threads);
  for (auto _ : state) {
    benchfields::drawFrame(interp);
    benchmark::DoNotOptimize(benchfields::lastFrame()[size * size * 2 + 1]);
  }
  const double covered = benchfields::coveredPixels(interp);
  lfSetRenderThreads(0);
  lfSetSimdLevel(kDefaultLevel);
  lfSetDrawBanner(banner);

  const double pixels = double(size) * size, frames = double(state.iterations());
  using benchmark::Counter;
  state.counters["fps"] = Counter(frames, Counter::kIsRate);
  state.counters["Mpx/s"] = Counter(frames * pixels / 1e6, Counter::kIsRate);
  state.counters["ns/px"] = Counter(frames * pixels / 1e9, Counter::kIsRate | Counter::kInvert);
  if (covered > 0)
    state.counters["ns/drawn"] =
        Counter(frames * covered / 1e9, Counter::kIsRate | Counter::kInvert);
  if (threads == 1) {
    if (const double peer = pixmanBilinearNsPerPixel(); peer > 0)
      state.counters["x_pixman"] =
          Counter(frames * pixels * peer / 1e9, Counter::kIsRate | Counter::kInvert);
  }
  state.SetLabel(std::string(benchfields::fieldName(field)) + " " + lfFilterName(interp) + " " +
                 (level == kDefaultLevel ? "default" : lfSimdName(level)));
}

const std::vector<std::string> kArgNames = {"size", "interp", "field", "threads", "simd"};

// Every level, single-threaded, at the refined frame size.
BENCHMARK(BM_Draw)
    ->ArgsProduct({{768},
                   {0, 1, 2, 3},
                   {0, 1, 2},
                   {1},
                   {LF_SIMD_SCALAR, LF_SIMD_SSE2, LF_SIMD_AVX2, LF_SIMD_AVX512}})
    ->ArgNames(kArgNames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The level the CPU chooses, on one and two threads, at both frame sizes.
BENCHMARK(BM_Draw)
    ->ArgsProduct({{384, 768}, {0, 1, 2, 3}, {0, 1, 2}, {1, 2}, {kDefaultLevel}})
    ->ArgNames(kArgNames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
