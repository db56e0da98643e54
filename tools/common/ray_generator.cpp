// Ray casting slices of a slab on several threads.
#include "tools/common/ray_generator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Fills slices of a slab, one (u, v) at a time, by shading a ray from the UV plane through each ST
// sample. rayGeneratorInit installs generateSlice as the block callback, which checks the buffer
// and passes it to rayCastSlice. slabRay gives a single ray by the same coordinates. Sample i of n
// lies at i / (n - 1), so the ends fall on 0 and 1, and a lone sample on 0.
double sampleCoord(int i, int n) { return n > 1 ? double(i) / double(n - 1) : 0.0; }

uint8_t toByte(float c) { return uint8_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }

int generateSlice(const LFSlab *slab, const LFPosition *pos, uint8_t *out, int out_size,
                  void *user) {
  RayGenerator &rg = *static_cast<RayGenerator *>(user);
  const LFShared *sh = slab->shared;
  const int bps = sh->bytes_per_sample;
  // The buffer must hold exactly one slice. The product is formed in 64 bits, so it cannot wrap
  // round to a matching size.
  if ((bps != 3 && bps != 4) || int64_t(out_size) != int64_t(bps) * sh->ns * sh->nt)
    return 0;
  if (!rayCastSlice(*rg.scene, slab, pos->pos_u, pos->pos_v, bps, out, rg.threads))
    return 0;
  rg.slices++;
  return 1;
}

Vec3 toVec(double x, double y, double z) { return {float(x), float(y), float(z)}; }

Vec3 cornerPoint(const LFVertex &c) {
  // Corners are homogeneous; a w of 0 is taken as 1 to avoid dividing by zero.
  const double w = c.w != 0 ? c.w : 1.0;
  return toVec(c.x / w, c.y / w, c.z / w);
}

} // namespace

// Writes (a, b) as corner 0 plus alpha and beta times the edges to corners 1 and 3, solved by
// Cramer's rule in plane coordinates, then applies both to the 3D corners. Corner 2 is not used,
// so the quad counts as a parallelogram. Fails when the edges are parallel or nearly so.
bool slabPlanePoint(const LFVertex quad[4], double a, double b, Vec3 *point) {
  const LFVertex &c0 = quad[0], &c1 = quad[1], &c3 = quad[3];
  const double e1a = c1.coord[0] - c0.coord[0], e1b = c1.coord[1] - c0.coord[1];
  const double e3a = c3.coord[0] - c0.coord[0], e3b = c3.coord[1] - c0.coord[1];
  const double det = e1a * e3b - e3a * e1b;
  if (std::fabs(det) < 1e-12)
    return false;
  const double da = a - c0.coord[0], db = b - c0.coord[1];
  const double alpha = (da * e3b - e3a * db) / det;
  const double beta = (e1a * db - da * e1b) / det;
  const Vec3 p0 = cornerPoint(c0);
  *point = p0 + (cornerPoint(c1) - p0) * float(alpha) + (cornerPoint(c3) - p0) * float(beta);
  return true;
}

// The direction is not normalised: it reaches from the UV point to the ST point. Coinciding points
// give false.
bool slabRay(const LFSlab *slab, int u, int v, int s, int t, Vec3 *origin, Vec3 *direction) {
  const LFShared *sh = slab->shared;
  Vec3 uv, st;
  if (!slabPlanePoint(slab->uv_quad, sampleCoord(u, sh->nu), sampleCoord(v, sh->nv), &uv) ||
      !slabPlanePoint(slab->st_quad, sampleCoord(s, sh->ns), sampleCoord(t, sh->nt), &st))
    return false;
  *origin = uv;
  *direction = st - uv;
  return length(*direction) > 0;
}

void rayGeneratorInit(RayGenerator &rg, const Scene *scene, int threads) {
  rg.scene = scene;
  rg.threads = threads > 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
  rg.slices = 0;
  rg.gen.block = generateSlice;
  rg.gen.finish = nullptr;
  // The callback finds its state through this pointer, so rg must stay at its address while gen is
  // in use.
  rg.gen.user = &rg;
}

bool rayCastSlice(const Scene &scene, const LFSlab *slab, int u, int v, int bps, uint8_t *out,
                  int threads) {
  const LFShared *sh = slab->shared;
  Vec3 uv, st0, st_ds, st_dt;
  // The ST points of a slice lie on a regular grid: its origin and steps along s, t.
  if (!slabPlanePoint(slab->uv_quad, sampleCoord(u, sh->nu), sampleCoord(v, sh->nv), &uv) ||
      !slabPlanePoint(slab->st_quad, 0, 0, &st0))
    return false;
  Vec3 st_s1 = st0, st_t1 = st0;
  if (sh->ns > 1 && !slabPlanePoint(slab->st_quad, 1, 0, &st_s1))
    return false;
  if (sh->nt > 1 && !slabPlanePoint(slab->st_quad, 0, 1, &st_t1))
    return false;
  st_ds = (st_s1 - st0) * float(sh->ns > 1 ? 1.0 / (sh->ns - 1) : 0.0);
  st_dt = (st_t1 - st0) * float(sh->nt > 1 ? 1.0 / (sh->nt - 1) : 0.0);

  // Rows of constant s are handed out one at a time, so threads that hit the object
  // and threads that see only background finish together.
  std::atomic<int> next_row{0};
  auto work = [&]() {
    // Each row goes to exactly one thread and rows do not overlap in the buffer, so the writes
    // need no lock.
    for (int s; (s = next_row.fetch_add(1)) < sh->ns;) {
      uint8_t *row = out + int64_t(s) * sh->nt * bps;
      for (int t = 0; t < sh->nt; t++) {
        const Vec3 st = st0 + st_ds * float(s) + st_dt * float(t);
        const Vec3 c = sceneShade(scene, uv, st - uv);
        uint8_t *px = row + int64_t(t) * bps;
        px[0] = toByte(c.x), px[1] = toByte(c.y), px[2] = toByte(c.z);
        if (bps == 4)
          px[3] = 255;
      }
    }
  };
  // The calling thread is one of the n, and there are no more threads than rows. The inner max
  // keeps the bounds in order when ns is 0.
  const int n = std::clamp(threads, 1, std::max(1, sh->ns));
  std::vector<std::thread> pool;
  for (int i = 1; i < n; i++)
    pool.emplace_back(work);
  work();
  // The workers use this function's locals by reference, so they must finish before it returns.
  for (std::thread &th : pool)
    th.join();
  return true;
}
