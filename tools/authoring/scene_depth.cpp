// Exact depth of ray-cast scenes: one sphere-traced ray per sample, on several threads.
#include "tools/authoring/scene_depth.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "lf/depth.h"
#include "lf/draw.h"
#include "lf/field.h"
#include "lf/load.h"
#include "tools/authoring/ray_generator.h"

// Turns the distance at which each sample's ray first hits the scene into a disparity, and stores
// the result in a field's slabs. sceneDepth fills flat arrays in sample order, its workers
// claiming whole (u, v) views from a shared counter. addSceneDepth loads a field, runs this on
// every slab present and writes only after all succeed, so a failed slab leaves no output.
bool sceneDepth(const Scene &scene, const LFSlab *slab, int threads, std::vector<float> *disparity,
                std::vector<float> *confidence) {
  int count[4];
  lfSlabSampleCounts(slab, count);
  const int nv = count[1], ns = count[2], nt = count[3];
  const double infinity = lfDisparityUnit(slab);
  // Written as a negation so that NaN is refused too.
  if (!(infinity > 0))
    return false;
  const size_t slice = size_t(ns) * nt;
  const int views = count[0] * nv;
  // Misses are never written later, so they keep these initial values.
  disparity->assign(slice * size_t(views), float(infinity));
  confidence->assign(slice * size_t(views), 0.0f);
  std::atomic<int> next{0};
  std::atomic<bool> ok{true};
  auto work = [&] {
    for (int i; (i = next.fetch_add(1)) < views;) {
      // With nv = 20, view 43 is u = 2, v = 3.
      const int u = i / nv, v = i % nv;
      for (int s = 0; s < ns; s++)
        for (int t = 0; t < nt; t++) {
          Vec3 origin, direction;
          if (!slabRay(slab, u, v, s, t, &origin, &direction)) {
            ok = false;
            return;
          }
          const float reach = length(direction);
          // sceneTrace needs a unit direction; dividing the hit by reach restores the fraction of
          // the UV-to-ST path: reach 1.2 and hit 1.5 give 1.25, beyond the ST plane.
          const float hit = sceneTrace(scene, origin, direction * (1 / reach), 0.0f, 1e30f);
          if (hit < 0)
            continue;
          const size_t k = size_t(i) * slice + size_t(s) * nt + t;
          (*disparity)[k] = float(lfDisparityOfFraction(slab, double(hit) / reach));
          (*confidence)[k] = 1.0f;
        }
    }
  };
  // The inner max keeps the clamp's bounds ordered when there are no views.
  const int n = std::clamp(threads > 0 ? threads : lfRenderThreads(), 1, std::max(1, views));
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread is a worker too.
  for (int k = 1; k < n; k++)
    pool.emplace_back(work);
  work();
  for (std::thread &th : pool)
    th.join();
  return ok;
}

int addSceneDepth(const Scene &scene, const char *path, const char *out, int threads,
                  const FieldWriteOptions &write) {
  lfInit();
  if (int status = lfLoadFile(path))
    return status;
  for (int n = 0; n < LF_MAX_SLABS; n++) {
    LFSlab *slab = lfSlab(n);
    if (!slab)
      continue;
    std::vector<float> disparity, confidence;
    if (!sceneDepth(scene, slab, threads, &disparity, &confidence)) {
      std::fprintf(stderr, "lumarel-make: %s: the planes of slab %d give no disparity\n", path, n);
      return 1;
    }
    if (lfSetDepth(slab, disparity.data(), confidence.data()) != 0)
      return 1;
  }
  return writeCurrentField(out, write);
}
