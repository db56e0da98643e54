// Depth from the light field: lfEstimateDepth on a 17 x 17 x 256 x 256 grid (the knights
// when their photographs are present, else the test scene ray cast at that size) and on the
// textured scene at 9 x 9 x 512 x 512, every view and the middle view alone (view:1), on 1
// and 4 threads; whole 768 x 768 depth-corrected
// frames (radius 0) of the raw and the vector-quantised bench field with its estimated
// depth on 1 and 2 threads, drawn by the one-pixel loop (sse2) and eight pixels a step (avx2).
// Counters: views per second of the estimate; frames per second
// and the frame's time as a multiple of LF_METHOD_DRAW's quadrilinear (uvst) frame of the
// same field, size and threads, measured in the same process just before (x_uvst).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_fields.h"
#include "lf/depth.h"
#include "lf/draw.h"
#include "lf/field.h"
#include "lf/focus.h"
#include "lf/lf.h"
#include "lf/load.h"
#include "tools/authoring/authoring.h"
#include "tools/authoring/grid_import.h"
#include "tools/authoring/ray_generator.h"
#include "tools/authoring/textured_scene.h"

namespace {

using benchfields::Field;
namespace fs = std::filesystem;

constexpr int kSize = 768;

std::string tempPath(const char *name) {
  return (fs::temp_directory_path() / (std::string("lumarel-depth-bench-") + name)).string();
}

// The test scene ray cast at nu x nv x ns x nt into a LIF file; "" when it cannot be made.
std::string sceneFile(int nu, int nv, int ns, int nt) {
  const std::string path =
      tempPath(("test-" + std::to_string(nu) + "x" + std::to_string(ns) + ".lif").c_str());
  BuiltinScene scene;
  if (!builtinScene("test", &scene))
    return "";
  AuthorJob job;
  job.out_path = path;
  job.slabs = scene.slabs;
  job.nu = nu, job.nv = nv, job.ns = ns, job.nt = nt;
  RayGenerator rg;
  rayGeneratorInit(rg, &scene.scene, 0);
  job.generator = &rg.gen;
  job.progress = false;
  return authorLightField(job) == 0 ? path : "";
}

// The knights' 17 x 17 photographs as a LIF file, as the README's lumarel-make grid makes
// it; "" when they are absent.
std::string knightsFile() {
#ifdef LUMAREL_SHARED_DATA_DIR
  std::vector<std::string> images;
  std::error_code ec;
  for (const auto &e :
       fs::directory_iterator(std::string(LUMAREL_SHARED_DATA_DIR) + "/knights", ec))
    if (e.path().extension() == ".jpg")
      images.push_back(e.path().string());
  std::sort(images.begin(), images.end());
  if (images.size() != 17 * 17)
    return "";
  GridOptions opts;
  opts.cols = opts.rows = 17;
  opts.flip_rows = opts.flip_cols = true;
  const std::string path = tempPath("knights.lif");
  return importGrid(path, images, opts, VQSettings{}, true) == 0 ? path : "";
#else
  return "";
#endif
}

// Field 0: the 17 x 17 x 256 x 256 grid; 1: the textured scene, 9 x 9 x 512 x 512. Made
// once.
const std::string &estimateField(int field, std::string *label) {
  // The files go when the program ends.
  static struct Made : std::map<int, std::pair<std::string, std::string>> {
    ~Made() {
      for (const auto &f : *this)
        if (!f.second.first.empty()) {
          std::error_code ec;
          fs::remove(f.second.first, ec);
        }
    }
  } made;
  auto it = made.find(field);
  if (it == made.end()) {
    std::pair<std::string, std::string> f;
    if (field == 0) {
      f.first = knightsFile();
      f.second = "knights 17x17x256x256";
      if (f.first.empty())
        f = {sceneFile(17, 17, 256, 256), "test scene 17x17x256x256"};
    } else {
      BuiltinScene scene;
      const std::string path = tempPath("textured.lif");
      const bool ok = builtinScene("textured", &scene) &&
                      makeTexturedScene(path, scene.slabs[0], 9, 9, 512, 512, VQSettings{}, false,
                                        0, true) == 0;
      f = {ok ? path : "", "textured scene 9x9x512x512"};
    }
    it = made.emplace(field, f).first;
  }
  *label = it->second.second;
  return it->second.first;
}

void BM_DepthEstimate(benchmark::State &state) {
  std::string label;
  const std::string &path = estimateField(int(state.range(0)), &label);
  lfInit();
  if (path.empty() || lfLoadFile(path.c_str()) != 0) {
    state.SkipWithError("cannot make the field");
    return;
  }
  int count[4];
  lfSlabSampleCounts(lfSlab(0), count);
  LFDepthOptions options;
  options.threads = int(state.range(1));
  if (state.range(2)) // the middle view alone, as depth benchmarks score it
    options.view_u = count[0] / 2, options.view_v = count[1] / 2;
  const double views = state.range(2) ? 1.0 : double(count[0]) * count[1];
  for (auto _ : state)
    if (lfEstimateDepth(LF_ALL_SLABS, &options) != 0)
      state.SkipWithError("the estimate failed");
  using benchmark::Counter;
  state.counters["views_per_s"] = Counter(views * double(state.iterations()), Counter::kIsRate);
  state.SetLabel(label + (state.range(2) ? ", middle view, " : ", every view, ") +
                 std::to_string(options.threads) + (options.threads == 1 ? " thread" : " threads"));
}

BENCHMARK(BM_DepthEstimate)
    ->ArgsProduct({{0, 1}, {1, 4}, {0, 1}})
    ->ArgNames({"field", "threads", "view"})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

void drawFrame(const double *attrs) {
  lfBegin(LF_ALL_SLABS, nullptr);
  lfDraw(LF_METHOD_DRAW_FOCUS, attrs, nullptr);
  lfEnd();
}

void BM_DrawDepthCorrected(benchmark::State &state) {
  const Field field = Field(state.range(0));
  const int threads = int(state.range(1));
  const int level = int(state.range(2));
  if (!lfSimdSupported(level)) {
    state.SkipWithError("this CPU cannot run that level");
    return;
  }
  const int banner = lfSetDrawBanner(0);
  if (!benchfields::loadField(field, kSize, kSize)) {
    lfSetDrawBanner(banner);
    state.SkipWithError("cannot make the field");
    return;
  }
  if (!benchfields::setEstimatedDepth(field)) {
    lfSetDrawBanner(banner);
    state.SkipWithError("no depth for the field");
    return;
  }
  lfSetRenderThreads(threads);
  const double uvst_ms = benchfields::uvstMilliseconds();
  const double attrs[] = {double(LF_DEPTH_CORRECT), 1, LF_ATTR_END};
  lfSetSimdLevel(level);
  for (auto _ : state) {
    drawFrame(attrs);
    benchmark::DoNotOptimize(benchfields::lastFrame()[kSize * kSize * 2 + 1]);
  }
  lfSetSimdLevel(-1);
  lfSetDrawBanner(banner);
  lfSetRenderThreads(0);
  const double frames = double(state.iterations());
  using benchmark::Counter;
  state.counters["fps"] = Counter(frames, Counter::kIsRate);
  state.counters["uvst_ms"] = uvst_ms;
  state.counters["x_uvst"] = Counter(frames * uvst_ms / 1000, Counter::kIsRate | Counter::kInvert);
  state.SetLabel(std::string(benchfields::fieldName(field)) + ", depth-corrected at " +
                 lfSimdName(level));
}

// simd: the level of the depth-corrected frame (sse2: the one-pixel loop; avx2: eight
// pixels a step); the quadrilinear frame is drawn at the best level the CPU has.
BENCHMARK(BM_DrawDepthCorrected)
    ->ArgsProduct({{0, 1}, {1, 2}, {LF_SIMD_SSE2, LF_SIMD_AVX2}})
    ->ArgNames({"field", "threads", "simd"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
