// The focus-and-aperture draw method: whole 768 x 768 frames through lfDraw at aperture
// radii 0, 1, 2 and 4 UV steps, with each slab's ST plane as the focus and with a focus
// distance in front of it, on a raw and a vector-quantised slab, on 1 and 2 threads.
// Counters: frames per second and the frame's time as a multiple of
// LF_METHOD_DRAW's quadrilinear (uvst) frame of the same field, size and threads, measured in
// the same process just before (x_uvst).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/bench_fields.h"
#include "lf/draw.h"
#include "lf/lf.h"

namespace {

using benchfields::Field;

constexpr int kSize = 768;
constexpr double kFocus = 1.9; // in front of the ST plane, seen from the bench camera at 2.1

void BM_DrawFocus(benchmark::State &state) {
  const double radius = double(state.range(0));
  const Field field = Field(state.range(1));
  const int threads = int(state.range(2));
  const double focus = state.range(3) ? kFocus : 0.0;
  const int banner = lfSetDrawBanner(0);
  if (!benchfields::loadField(field, kSize, kSize)) {
    lfSetDrawBanner(banner);
    state.SkipWithError("cannot make the field");
    return;
  }
  lfSetRenderThreads(threads);
  const double uvst_ms = benchfields::uvstMilliseconds();
  for (auto _ : state) {
    benchfields::drawFocusFrame(focus, radius);
    benchmark::DoNotOptimize(benchfields::lastFrame()[kSize * kSize * 2 + 1]);
  }
  lfSetDrawBanner(banner);
  lfSetRenderThreads(0);
  const double frames = double(state.iterations());
  using benchmark::Counter;
  state.counters["fps"] = Counter(frames, Counter::kIsRate);
  state.counters["uvst_ms"] = uvst_ms;
  state.counters["x_uvst"] = Counter(frames * uvst_ms / 1000, Counter::kIsRate | Counter::kInvert);
  state.SetLabel(std::string(benchfields::fieldName(field)) +
                 (focus > 0 ? " focus 1.9" : " st plane"));
}

BENCHMARK(BM_DrawFocus)
    ->ArgsProduct({{0, 1, 2, 4}, {0, 1}, {1, 2}, {0, 1}})
    ->ArgNames({"radius", "field", "threads", "focus"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
