// Draw batch speed: whole frames at the viewer's frame sizes (384 x 384 while dragging,
// 768 x 768 refined), for each filter, on a raw slab, a vector-quantised slab and an
// eight-slab field, single-threaded and on the pool. Counters: frames and megapixels
// per second, nanoseconds per frame pixel and, single-threaded, that cost as a multiple
// of pixman's bilinear scaling per output pixel (x_pixman).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_fields.h"
#include "bench/pixman_peer.h"
#include "lf/context.h"
#include "lf/lf.h"
#include "lf/render/draw_op.h"
#include "lf/render/draw_state.h"
#include "lf/render/row_pool.h"

namespace {

using benchfields::Field;

const char *const kFilterNames[] = {"point", "uv", "st", "uvst"};

void BM_Draw(benchmark::State &state) {
  const int size = int(state.range(0));
  const int interp = int(state.range(1));
  const Field field = Field(state.range(2));
  const int threads = int(state.range(3));
  if (!benchfields::loadField(field, size, size)) {
    state.SkipWithError("cannot make the field");
    return;
  }
  lfSetRenderThreads(threads);
  ops->draw.interp = interp;
  for (auto _ : state) {
    lf::clearFrame();
    for (int i = 0; i < ops->slab_cnt; i++)
      lf::renderSlab(ops->slabs[i]);
    benchmark::DoNotOptimize(ops->draw.frame[size * size * 2 + 1]);
  }
  lfSetRenderThreads(0);
  const double pixels = double(size) * size;
  state.counters["fps"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["Mpx/s"] =
      benchmark::Counter(double(state.iterations()) * pixels / 1e6, benchmark::Counter::kIsRate);
  state.counters["ns/px"] =
      benchmark::Counter(double(state.iterations()) * pixels / 1e9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (threads == 1) {
    if (const double peer = pixmanBilinearNsPerPixel(); peer > 0)
      state.counters["x_pixman"] =
          benchmark::Counter(double(state.iterations()) * pixels * peer / 1e9,
                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }
  state.SetLabel(std::string(benchfields::fieldName(field)) + " " + kFilterNames[interp]);
}

BENCHMARK(BM_Draw)
    ->ArgsProduct({{384, 768}, {0, 1, 2, 3}, {0, 1, 2}, {1, 2}})
    ->ArgNames({"size", "interp", "field", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
