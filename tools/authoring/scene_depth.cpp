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

namespace {

// Spreads the disparities of one view's rays that meet a surface over the rays within
// `reach` samples that meet none (`known` marks the first), the nearest surface (the
// smallest disparity) winning where several reach.
void fillBackground(float *disparity, std::vector<uint8_t> &known, int ns, int nt, int reach) {
  for (int pass = 0; pass < reach; pass++) {
    std::vector<uint8_t> next = known;
    for (int s = 0; s < ns; s++)
      for (int t = 0; t < nt; t++) {
        const size_t k = size_t(s) * size_t(nt) + size_t(t);
        if (known[k])
          continue;
        float nearest = INFINITY;
        for (int a = std::max(0, s - 1); a <= std::min(ns - 1, s + 1); a++)
          for (int b = std::max(0, t - 1); b <= std::min(nt - 1, t + 1); b++)
            if (const size_t m = size_t(a) * size_t(nt) + size_t(b); known[m])
              nearest = std::min(nearest, disparity[m]);
        if (nearest < INFINITY) {
          disparity[k] = nearest;
          next[k] = 1;
        }
      }
    known.swap(next);
  }
}

} // namespace

bool sceneDepth(const Scene &scene, const LFSlab *slab, int threads, std::vector<float> *disparity,
                std::vector<float> *confidence, int fill_reach) {
  int count[4];
  lfSlabSampleCounts(slab, count);
  const int nv = count[1], ns = count[2], nt = count[3];
  const double infinity = lfDisparityUnit(slab);
  if (!(infinity > 0))
    return false;
  const size_t slice = size_t(ns) * nt;
  const int views = count[0] * nv;
  disparity->assign(slice * size_t(views), float(infinity));
  confidence->assign(slice * size_t(views), 0.0f);
  std::atomic<int> next{0};
  std::atomic<bool> ok{true};
  auto work = [&] {
    for (int i; (i = next.fetch_add(1)) < views;) {
      const int u = i / nv, v = i % nv;
      for (int s = 0; s < ns; s++)
        for (int t = 0; t < nt; t++) {
          Vec3 origin, direction;
          if (!slabRay(slab, u, v, s, t, &origin, &direction)) {
            ok = false;
            return;
          }
          const float reach = length(direction);
          const float hit = sceneTrace(scene, origin, direction * (1 / reach), 0.0f, 1e30f);
          if (hit < 0)
            continue;
          const size_t k = size_t(i) * slice + size_t(s) * nt + t;
          (*disparity)[k] = float(lfDisparityOfFraction(slab, double(hit) / reach));
          (*confidence)[k] = 1.0f;
        }
      if (fill_reach > 0) {
        std::vector<uint8_t> known(slice);
        for (size_t k = 0; k < slice; k++)
          known[k] = (*confidence)[size_t(i) * slice + k] > 0;
        fillBackground(disparity->data() + size_t(i) * slice, known, ns, nt, fill_reach);
      }
    }
  };
  const int n = std::clamp(threads > 0 ? threads : lfRenderThreads(), 1, std::max(1, views));
  std::vector<std::thread> pool;
  for (int k = 1; k < n; k++)
    pool.emplace_back(work);
  work();
  for (std::thread &th : pool)
    th.join();
  return ok;
}

int addSceneDepth(const Scene &scene, const char *path, const char *out, int threads,
                  const FieldWriteOptions &write, int fill_reach) {
  lfInit();
  if (int status = lfLoadFile(path))
    return status;
  for (int n = 0; n < LF_MAX_SLABS; n++) {
    LFSlab *slab = lfSlab(n);
    if (!slab)
      continue;
    std::vector<float> disparity, confidence;
    if (!sceneDepth(scene, slab, threads, &disparity, &confidence, fill_reach)) {
      std::fprintf(stderr, "lumarel-make: %s: the planes of slab %d give no disparity\n", path, n);
      return 1;
    }
    if (lfSetDepth(slab, disparity.data(), confidence.data()) != 0)
      return 1;
  }
  return writeCurrentField(out, write);
}
