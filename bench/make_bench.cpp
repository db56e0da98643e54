// Authoring speed: rays cast per second for the built-in scenes (one slice of the
// scene's own ST resolution from the centre of the UV plane), and slices per second of
// the camera-grid importer on the real photographs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tools/authoring/grid_import.h"
#include "tools/authoring/ray_generator.h"
#include "tools/authoring/scenes.h"

namespace {

void slabFrom(const SlabGeometry &g, LFSlab *slab) {
  for (int k = 0; k < 4; k++) {
    const double *a = g.uv + 6 * k, *b = g.st + 6 * k;
    slab->uv_quad[k] = {a[0], a[1], a[2], a[3], 0, 0, 0, 0, {a[4], a[5]}};
    slab->st_quad[k] = {b[0], b[1], b[2], b[3], 0, 0, 0, 0, {b[4], b[5]}};
  }
}

void BM_SceneSlice(benchmark::State &state, const char *name) {
  BuiltinScene scene;
  builtinScene(name, &scene);
  LFSlab slab{};
  LFShared sh{};
  sh.nu = scene.nu, sh.nv = scene.nv, sh.ns = scene.ns, sh.nt = scene.nt;
  sh.bytes_per_sample = 3;
  slab.shared = &sh;
  slabFrom(scene.slabs[0], &slab);
  std::vector<uint8_t> out(size_t(sh.ns) * sh.nt * 3);
  const int threads = int(state.range(0));
  for (auto _ : state) {
    rayCastSlice(scene.scene, &slab, sh.nu / 2, sh.nv / 2, 3, out.data(), threads);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["rays/s"] =
      benchmark::Counter(double(state.iterations()) * sh.ns * sh.nt, benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_SceneSlice, dragon, "dragon")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneSlice, body, "body")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneSlice, lion, "lion")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One view decoded, shifted and laid out as a slice, as the importer does per slice.
void BM_GridSlice(benchmark::State &state) {
  const std::string path =
      std::string(LUMAREL_SHARED_DATA_DIR) + "/knights/out_08_08_-451.696411_1034.911865.jpg";
  std::vector<uint8_t> out(256 * 256 * 3);
  const double shift = double(state.range(0)) / 2;
  for (auto _ : state) {
    Image view;
    std::string error;
    if (!imageRead(path, &view, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    gridSlice(view, 3, 5, 17, 17, shift, 3, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GridSlice)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
