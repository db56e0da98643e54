// The depth tests' scene, made by the create operator.
#include "tests/support/depth_scene.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "lf/depth.h"
#include "tests/support/lf_test.h"

namespace lftest {

namespace {

constexpr double UV_Z = 1.2, ST_HALF = 0.56;

// Sines of periods 0.05 to 0.13 (three samples or more on either plane), in several
// directions, their phases by plane and channel.
uint8_t texture(double x, double y, int plane, int channel) {
  const double pi2 = 6.283185307179586, phase = 1.3 * plane + 2.1 * channel;
  struct Wave {
    double dx, dy, period, amplitude;
  } const waves[] = {{1, 0.2, 0.071, 34},
                     {-0.3, 1, 0.095, 30},
                     {0.7, 0.7, 0.13, 26},
                     {0.9, -0.45, 0.053, 22},
                     {0.2, -1, 0.061, 18}};
  double v = 128;
  int k = 0;
  for (const Wave &w : waves) {
    // Dividing by the direction's length makes each period a true distance in the plane, though
    // vectors such as (1, 0.2) are not of unit length.
    const double along = (w.dx * x + w.dy * y) / std::hypot(w.dx, w.dy);
    v += w.amplitude * std::sin(pi2 * along / w.period + phase * (1 + 0.37 * k++));
  }
  // The amplitudes add up to 130, so v can run from -2 to 258; without the clamp those ends would
  // wrap round in a byte.
  return uint8_t(std::lround(std::fmin(255, std::fmax(0, v))));
}

// The ray of sample (u, v, s, t): from (au, av) on the UV plane through (bx, by) on the ST
// plane.
struct Ray {
  double au, av, bx, by;
  // Sample v = 0 lies at +uv_half and t = 0 at +ST_HALF, as both run downwards. The fmax lets nu
  // or nv be 1, which puts the one view at the edge, not the middle; ns and nt have no such guard
  // and must be at least 2.
  Ray(const DepthScene &sc, int u, int v, int s, int t)
      : au(-sc.uv_half + 2 * sc.uv_half * u / std::fmax(1, sc.nu - 1)),
        av(sc.uv_half - 2 * sc.uv_half * v / std::fmax(1, sc.nv - 1)),
        bx(-ST_HALF + 2 * ST_HALF * s / (sc.ns - 1)), by(ST_HALF - 2 * ST_HALF * t / (sc.nt - 1)) {}
  void at(double z, double *x, double *y) const {
    // k is 0 on the UV plane and 1 on the ST plane, and passes 1 beyond it: z = 0.3 gives 0.75, z
    // = -0.4 gives 1.333.
    const double k = (UV_Z - z) / UV_Z;
    *x = au + (bx - au) * k;
    *y = av + (by - av) * k;
  }
};

bool hitsFront(const DepthScene &sc, const Ray &ray) {
  double x, y;
  ray.at(DEPTH_SCENE_FRONT_Z, &x, &y);
  // With bar_x0 equal to bar_x1 the half-open range is empty, so the default scene has no bar.
  return x < sc.front_x || (x >= sc.bar_x0 && x < sc.bar_x1);
}

int generate(const LFSlab *slab, const LFPosition *pos, uint8_t *out, int, void *user) {
  const DepthScene &sc = *static_cast<const DepthScene *>(user);
  (void)slab;
  for (int s = 0; s < sc.ns; s++)
    for (int t = 0; t < sc.nt; t++) {
      const Ray ray(sc, pos->pos_u, pos->pos_v, s, t);
      const int plane = hitsFront(sc, ray) ? 0 : 1;
      double x, y;
      ray.at(plane == 0 ? DEPTH_SCENE_FRONT_Z : DEPTH_SCENE_BACK_Z, &x, &y);
      const bool plain = plane == 1 && sc.patch_half > 0 &&
                         std::fabs(x - sc.patch_x) < sc.patch_half &&
                         std::fabs(y - sc.patch_y) < sc.patch_half;
      // Samples are stored with t running fastest: for nt = 64, sample (1, 2) starts at byte 3 *
      // 66 = 198.
      uint8_t *p = out + 3 * (size_t(s) * sc.nt + t);
      for (int k = 0; k < 3; k++)
        p[k] = plain ? uint8_t(120 + 30 * k) : texture(x, y, plane, k);
    }
  return 1;
}

} // namespace

double depthSceneDisparity(const DepthScene &sc, const LFSlab *slab, int u, int v, int s, int t) {
  // Uses the same hitsFront test as generate, so the disparity belongs to the plane whose colour
  // was written.
  const double z = hitsFront(sc, Ray(sc, u, v, s, t)) ? DEPTH_SCENE_FRONT_Z : DEPTH_SCENE_BACK_Z;
  return lfDisparityOfFraction(slab, (UV_Z - z) / UV_Z);
}

bool depthScenePlain(const DepthScene &sc, int u, int v, int s, int t) {
  const Ray ray(sc, u, v, s, t);
  // A front plane hides the square, so its samples count as textured even where the square lies
  // behind them.
  if (hitsFront(sc, ray) || sc.patch_half <= 0)
    return false;
  double x, y;
  ray.at(DEPTH_SCENE_BACK_Z, &x, &y);
  return std::fabs(x - sc.patch_x) < sc.patch_half && std::fabs(y - sc.patch_y) < sc.patch_half;
}

int makeDepthScene(const DepthScene &sc) {
  const double h = sc.uv_half;
  // Each corner is x, y, z, w and its two plane coordinates. (0, 0) is the upper left corner,
  // which must agree with the directions in Ray.
  const double uv[24] = {-h, h,  UV_Z, 1, 0, 0, h,  h,  UV_Z, 1, 1, 0,
                         h,  -h, UV_Z, 1, 1, 1, -h, -h, UV_Z, 1, 0, 1};
  const double st[24] = {-ST_HALF, ST_HALF,  0, 1, 0, 0, ST_HALF,  ST_HALF,  0, 1, 1, 0,
                         ST_HALF,  -ST_HALF, 0, 1, 1, 1, -ST_HALF, -ST_HALF, 0, 1, 0, 1};
  lfInit();
  LFKeepGoing keep_going;
  lfBegin(0x1, nullptr);
  lfSlabGeometry(LF_UV_PLANE, uv);
  lfSlabGeometry(LF_ST_PLANE, st);
  lfEnd();
  // The cast only fits the untyped user pointer; generate reads the scene as const.
  LFGenerator gen{generate, nullptr, const_cast<DepthScene *>(&sc)};
  const auto attrs = createAttrs(sc.nu, sc.nv, sc.ns, sc.nt, 3);
  lfBegin(0x1, nullptr);
  lfGenerate(LF_METHOD_CREATE_SLICE, attrs.data(), &gen);
  lfEnd();
  return lfStatus();
}

} // namespace lftest
