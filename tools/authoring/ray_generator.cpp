// Ray casting slices of a slab on several threads.
#include "tools/authoring/ray_generator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "lf/camera.h"
#include "lf/draw.h"
#include "lf/field.h"
#include "lf/samples.h"

namespace {

double sampleCoord(int i, int n) { return n > 1 ? double(i) / double(n - 1) : 0.0; }

uint8_t toByte(float c) { return uint8_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }

int generateSlice(const LFSlab *slab, const LFPosition *pos, uint8_t *out, int out_size,
                  void *user) {
  RayGenerator &rg = *static_cast<RayGenerator *>(user);
  int n[4];
  lfSlabSampleCounts(slab, n);
  const int bps = lfSlabColourBytes(slab);
  if ((bps != 3 && bps != 4) || int64_t(out_size) != int64_t(bps) * n[2] * n[3])
    return 0;
  if (!rayCastSlice(*rg.scene, slab, pos->pos_u, pos->pos_v, bps, out, rg.threads))
    return 0;
  rg.slices++;
  return 1;
}

Vec3 toVec(double x, double y, double z) { return {float(x), float(y), float(z)}; }

Vec3 cornerPoint(const LFVertex &c) {
  const double w = c.w != 0 ? c.w : 1.0;
  return toVec(c.x / w, c.y / w, c.z / w);
}

} // namespace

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

bool slabRay(const LFSlab *slab, int u, int v, int s, int t, Vec3 *origin, Vec3 *direction) {
  int n[4];
  LFVertex uv_quad[4], st_quad[4];
  if (!lfSlabSampleCounts(slab, n) || !lfSlabQuad(slab, LF_UV_PLANE, uv_quad) ||
      !lfSlabQuad(slab, LF_ST_PLANE, st_quad))
    return false;
  Vec3 uv, st;
  if (!slabPlanePoint(uv_quad, sampleCoord(u, n[0]), sampleCoord(v, n[1]), &uv) ||
      !slabPlanePoint(st_quad, sampleCoord(s, n[2]), sampleCoord(t, n[3]), &st))
    return false;
  *origin = uv;
  *direction = st - uv;
  return length(*direction) > 0;
}

void rayGeneratorInit(RayGenerator &rg, const Scene *scene, int threads) {
  rg.scene = scene;
  rg.threads = threads > 0 ? threads : std::max(1, lfRenderThreads());
  rg.slices = 0;
  rg.gen.block = generateSlice;
  rg.gen.finish = nullptr;
  rg.gen.user = &rg;
}

bool rayCastSlice(const Scene &scene, const LFSlab *slab, int u, int v, int bps, uint8_t *out,
                  int threads) {
  int count[4];
  LFVertex uv_quad[4], st_quad[4];
  if (!lfSlabSampleCounts(slab, count) || !lfSlabQuad(slab, LF_UV_PLANE, uv_quad) ||
      !lfSlabQuad(slab, LF_ST_PLANE, st_quad))
    return false;
  const int ns = count[2], nt = count[3];
  Vec3 uv, st0, st_ds, st_dt;
  // The ST points of a slice lie on a regular grid: its origin and steps along s, t.
  if (!slabPlanePoint(uv_quad, sampleCoord(u, count[0]), sampleCoord(v, count[1]), &uv) ||
      !slabPlanePoint(st_quad, 0, 0, &st0))
    return false;
  Vec3 st_s1 = st0, st_t1 = st0;
  if (ns > 1 && !slabPlanePoint(st_quad, 1, 0, &st_s1))
    return false;
  if (nt > 1 && !slabPlanePoint(st_quad, 0, 1, &st_t1))
    return false;
  st_ds = (st_s1 - st0) * float(ns > 1 ? 1.0 / (ns - 1) : 0.0);
  st_dt = (st_t1 - st0) * float(nt > 1 ? 1.0 / (nt - 1) : 0.0);

  // Rows of constant s are handed out one at a time, so threads that hit the object
  // and threads that see only background finish together.
  auto parallelRows = [&](auto &&row_fn) {
    std::atomic<int> next_row{0};
    auto work = [&]() {
      for (int s; (s = next_row.fetch_add(1)) < ns;)
        row_fn(s);
    };
    const int n = std::clamp(threads, 1, std::max(1, ns));
    std::vector<std::thread> pool;
    for (int i = 1; i < n; i++)
      pool.emplace_back(work);
    work();
    for (std::thread &th : pool)
      th.join();
  };
  auto shade = [&](float s, float t) {
    const Vec3 st = st0 + st_ds * s + st_dt * t;
    return sceneShade(scene, uv, st - uv);
  };

  // One ray per sample first.
  std::vector<Vec3> colour(size_t(ns) * nt);
  parallelRows([&](int s) {
    for (int t = 0; t < nt; t++)
      colour[size_t(s) * nt + t] = shade(float(s), float(t));
  });

  // Then, where a sample differs clearly from a neighbour (a silhouette or a sharp
  // shadow), four more rays a quarter of a sample away on the ST plane, averaged with
  // the first: edges come out smooth rather than stair-stepped.
  std::vector<Vec3> smooth = colour;
  if (scene.antialias)
    parallelRows([&](int s) {
      for (int t = 0; t < nt; t++) {
        const Vec3 c = colour[size_t(s) * nt + t];
        float step = 0;
        auto differ = [&](int s2, int t2) {
          if (s2 < 0 || s2 >= ns || t2 < 0 || t2 >= nt)
            return;
          const Vec3 d = colour[size_t(s2) * nt + t2] - c;
          step = std::max(step, std::max(std::fabs(d.x), std::max(std::fabs(d.y), std::fabs(d.z))));
        };
        differ(s - 1, t), differ(s + 1, t), differ(s, t - 1), differ(s, t + 1);
        if (step < 0.08f)
          continue;
        Vec3 sum = c;
        for (float ds : {-0.25f, 0.25f})
          for (float dt : {-0.25f, 0.25f})
            sum = sum + shade(float(s) + ds, float(t) + dt);
        smooth[size_t(s) * nt + t] = sum * 0.2f;
      }
    });

  for (int s = 0; s < ns; s++)
    for (int t = 0; t < nt; t++) {
      const Vec3 c = smooth[size_t(s) * nt + t];
      uint8_t *px = out + (int64_t(s) * nt + t) * bps;
      px[0] = toByte(c.x), px[1] = toByte(c.y), px[2] = toByte(c.z);
      if (bps == 4)
        px[3] = 255;
    }
  return true;
}

bool rayCastView(const Scene &scene, const LFView &view, int supersample, int threads,
                 std::vector<uint8_t> *rgb) {
  rgb->clear();
  const int w = view.width, h = view.height, n = std::max(1, supersample);
  if (w < 1 || h < 1 || w > 16384 || h > 16384 || !lfCameraValid(view.eye, view.center))
    return false;
  // The model-view matrix's rows are the camera's axes in world space; the projection
  // scales eye-space x and y by f before the division by -z.
  double m[16];
  lfCameraModelMatrix(view.eye, view.center, m);
  const double f = 1.0 / std::tan(view.fov * (LF_CAMERA_PI / 360.0));
  const Vec3 ax = toVec(m[0], m[1], m[2]), ay = toVec(m[4], m[5], m[6]),
             az = toVec(m[8], m[9], m[10]);
  const Vec3 eye = toVec(view.eye[0], view.eye[1], view.eye[2]);
  // Normalised device units per pixel; a side of one pixel maps -1 and +1 both to it.
  const double sx = w > 1 ? 2.0 / (w - 1) : 0.0, sy = h > 1 ? 2.0 / (h - 1) : 0.0;
  rgb->assign(size_t(w) * h * 3, 0);
  std::atomic<int> next_row{0};
  auto work = [&]() {
    for (int row; (row = next_row.fetch_add(1)) < h;) {
      const int r = h - 1 - row; // image rows run top down, frame rows bottom up
      for (int c = 0; c < w; c++) {
        Vec3 sum{};
        for (int i = 0; i < n; i++)
          for (int j = 0; j < n; j++) {
            const double x = (c + (i + 0.5) / n - 0.5) * sx - 1.0;
            const double y = (r + (j + 0.5) / n - 0.5) * sy - 1.0;
            const Vec3 dir = ax * float(x / f) + ay * float(y / f) - az;
            sum = sum + sceneShade(scene, eye, dir);
          }
        uint8_t *px = rgb->data() + (size_t(row) * w + c) * 3;
        const float k = 1.0f / float(n * n);
        px[0] = toByte(sum.x * k), px[1] = toByte(sum.y * k), px[2] = toByte(sum.z * k);
      }
    }
  };
  const int count = std::clamp(threads > 0 ? threads : lfRenderThreads(), 1, h);
  std::vector<std::thread> pool;
  for (int i = 1; i < count; i++)
    pool.emplace_back(work);
  work();
  for (std::thread &t : pool)
    t.join();
  return true;
}
