// The two-plane scene of the focus tests, made by the create operator.
#include "tests/support/two_planes.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "lf/depth.h"
#include "lf/lf.h"
#include "tests/support/lf_test.h"

namespace lftest {

namespace {

constexpr double UV_Z = 1.2, UV_HALF = 0.65, ST_HALF = 0.56;

// Sines of a few periods (0.06 to 0.11 world units: three or more ST samples of the test
// fields as seen on either plane), a different phase for each plane.
uint8_t texture(double x, double y, int plane, int channel) {
  const double pi2 = 6.283185307179586, phase = 1.7 * plane + 0.9 * channel;
  const double v = 128 + 50 * std::sin(pi2 * x / 0.08 + phase) +
                   40 * std::sin(pi2 * y / 0.06 + 2 * phase) +
                   25 * std::sin(pi2 * (x + y) / 0.11 + 3 * phase);
  return uint8_t(std::lround(std::fmin(255, std::fmax(0, v))));
}

int generate(const LFSlab *slab, const LFPosition *pos, uint8_t *out, int, void *) {
  const LFShared *sh = slab->shared;
  const double au = -UV_HALF + 2 * UV_HALF * pos->pos_u / (sh->nu - 1);
  const double av = UV_HALF - 2 * UV_HALF * pos->pos_v / (sh->nv - 1);
  for (int s = 0; s < sh->ns; s++)
    for (int t = 0; t < sh->nt; t++) {
      const double bx = -ST_HALF + 2 * ST_HALF * s / (sh->ns - 1);
      const double by = ST_HALF - 2 * ST_HALF * t / (sh->nt - 1);
      // The ray from (au, av, UV_Z) through (bx, by, 0), at height z.
      auto at = [&](double z, double *x, double *y) {
        const double k = (UV_Z - z) / UV_Z;
        *x = au + (bx - au) * k;
        *y = av + (by - av) * k;
      };
      double x, y;
      int plane = 0;
      at(TWO_PLANES_FRONT_Z, &x, &y);
      if (x >= 0) {
        plane = 1;
        at(TWO_PLANES_BACK_Z, &x, &y);
      }
      uint8_t *p = out + 3 * (size_t(s) * sh->nt + t);
      for (int k = 0; k < 3; k++)
        p[k] = texture(x, y, plane, k);
    }
  return 1;
}

// Where the ray of sample (u, v, s, t) meets height z, and which plane it sees first.
struct SampleRay {
  double au, av, bx, by;
  SampleRay(const LFShared *sh, int u, int v, int s, int t)
      : au(-UV_HALF + 2 * UV_HALF * u / (sh->nu - 1)), av(UV_HALF - 2 * UV_HALF * v / (sh->nv - 1)),
        bx(-ST_HALF + 2 * ST_HALF * s / (sh->ns - 1)),
        by(ST_HALF - 2 * ST_HALF * t / (sh->nt - 1)) {}
  void at(double z, double *x, double *y) const {
    const double k = (UV_Z - z) / UV_Z;
    *x = au + (bx - au) * k;
    *y = av + (by - av) * k;
  }
  bool front() const {
    double x, y;
    at(TWO_PLANES_FRONT_Z, &x, &y);
    return x < 0;
  }
};

} // namespace

double twoPlaneDisparity(const LFSlab *slab, int u, int v, int s, int t) {
  const SampleRay ray(slab->shared, u, v, s, t);
  const double z = ray.front() ? TWO_PLANES_FRONT_Z : TWO_PLANES_BACK_Z;
  return lfDisparityOfFraction(slab, (UV_Z - z) / UV_Z);
}

int setTwoPlaneDepth(LFSlab *slab) {
  const LFShared *sh = slab->shared;
  std::vector<float> disparity;
  for (int u = 0; u < sh->nu; u++)
    for (int v = 0; v < sh->nv; v++)
      for (int s = 0; s < sh->ns; s++)
        for (int t = 0; t < sh->nt; t++)
          disparity.push_back(float(twoPlaneDisparity(slab, u, v, s, t)));
  std::vector<float> confidence(disparity.size(), 1.0f);
  return lfSetDepth(slab, disparity.data(), confidence.data());
}

int makeTwoPlaneField(int nu, int nv, int ns, int nt) {
  // Corner order and plane coordinates of the viewer's sample fields: u to the right,
  // v downwards.
  const double uv[24] = {-UV_HALF, UV_HALF,  UV_Z, 1, 0, 0, UV_HALF,  UV_HALF,  UV_Z, 1, 1, 0,
                         UV_HALF,  -UV_HALF, UV_Z, 1, 1, 1, -UV_HALF, -UV_HALF, UV_Z, 1, 0, 1};
  const double st[24] = {-ST_HALF, ST_HALF,  0, 1, 0, 0, ST_HALF,  ST_HALF,  0, 1, 1, 0,
                         ST_HALF,  -ST_HALF, 0, 1, 1, 1, -ST_HALF, -ST_HALF, 0, 1, 0, 1};
  lfInit();
  LFKeepGoing keep_going;
  lfBegin(0x1, nullptr);
  lfSlabGeometry(LF_UV_PLANE, uv);
  lfSlabGeometry(LF_ST_PLANE, st);
  lfEnd();
  LFGenerator gen{generate, nullptr, nullptr};
  const auto attrs = createAttrs(nu, nv, ns, nt, 3);
  lfBegin(0x1, nullptr);
  lfGenerate(LF_METHOD_CREATE_SLICE, attrs.data(), &gen);
  lfEnd();
  return lfStatus();
}

} // namespace lftest
