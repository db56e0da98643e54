// Draw batch speed: whole frames through lfDraw at the viewer's frame sizes (384 x 384
// while dragging, 768 x 768 refined), for each filter, on a raw slab, a vector-quantised
// slab and an eight-slab field, single-threaded and on the pool. Counters: frames and
// megapixels per second, nanoseconds per frame pixel and per drawn pixel (the pixels the
// field covers), and, single-threaded, the frame's cost as a multiple of pixman's
// bilinear scaling per output pixel (x_pixman).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_fields.h"
#include "bench/pixman_peer.h"
#include "lf/draw.h"
#include "lf/lf.h"

namespace {

using benchfields::Field;

const char *const kFilterNames[] = {"point", "uv", "st", "uvst"};

// Pixels of the presented frame that some slab painted (any colour byte set).
double drawnPixels(int width, int height) {
  const uint8_t *frame = ops->draw.frame;
  double drawn = 0;
  for (size_t i = 0; i < size_t(width) * size_t(height); i++)
    drawn += (frame[4 * i + 1] | frame[4 * i + 2] | frame[4 * i + 3]) != 0;
  return drawn;
}

void BM_Draw(benchmark::State &state) {
  const int size = int(state.range(0));
  const int interp = int(state.range(1));
  const Field field = Field(state.range(2));
  const int threads = int(state.range(3));
  const int banner = lfSetDrawBanner(0);
  if (!benchfields::loadField(field, size, size)) {
    lfSetDrawBanner(banner);
    state.SkipWithError("cannot make the field");
    return;
  }
  lfSetRenderThreads(threads);
  for (auto _ : state) {
    benchfields::drawFrame(interp);
    benchmark::DoNotOptimize(ops->draw.frame[size * size * 2 + 1]);
  }
  lfSetDrawBanner(banner);
  lfSetRenderThreads(0);
  const double pixels = double(size) * size, drawn = drawnPixels(size, size);
  const double frames = double(state.iterations());
  using benchmark::Counter;
  state.counters["fps"] = Counter(frames, Counter::kIsRate);
  state.counters["Mpx/s"] = Counter(frames * pixels / 1e6, Counter::kIsRate);
  state.counters["ns/px"] = Counter(frames * pixels / 1e9, Counter::kIsRate | Counter::kInvert);
  if (drawn > 0)
    state.counters["ns/drawn"] = Counter(frames * drawn / 1e9, Counter::kIsRate | Counter::kInvert);
  if (threads == 1) {
    if (const double peer = pixmanBilinearNsPerPixel(); peer > 0)
      state.counters["x_pixman"] =
          Counter(frames * pixels * peer / 1e9, Counter::kIsRate | Counter::kInvert);
  }
  state.SetLabel(std::string(benchfields::fieldName(field)) + " " + kFilterNames[interp]);
}

BENCHMARK(BM_Draw)
    ->ArgsProduct({{384, 768}, {0, 1, 2, 3}, {0, 1, 2}, {1, 2}})
    ->ArgNames({"size", "interp", "field", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
