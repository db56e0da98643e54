// The rays of a slab through a surface point: plane maps, the disparity unit and the shift.
#include "lf/base/depth_geometry.h"

#include <cmath>

namespace lf {

namespace {

double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double sampleStep(int n) { return n > 1 ? 1.0 / (n - 1) : 0.0; }

} // namespace

void uvPoint(const LFDepthGeometry &g, double u, double v, double X[3]) {
  const double c[2] = {u * sampleStep(g.n[0]), v * sampleStep(g.n[1])};
  pointOf(g.uv, c, X);
}

void stPoint(const LFDepthGeometry &g, double s, double t, double X[3]) {
  const double c[2] = {s * sampleStep(g.n[2]), t * sampleStep(g.n[3])};
  pointOf(g.st, c, X);
}

bool stThrough(const LFDepthGeometry &g, double u, double v, const double X[3], double *s,
               double *t) {
  double Q[3];
  uvPoint(g, u, v, Q);
  const double d[3] = {X[0] - Q[0], X[1] - Q[1], X[2] - Q[2]};
  const double along = dot3(g.st.normal, d);
  const double mu = (g.st.offset - dot3(g.st.normal, Q)) / along;
  if (!std::isfinite(mu) || !(mu > 0))
    return false;
  const double P[3] = {Q[0] + mu * d[0], Q[1] + mu * d[1], Q[2] + mu * d[2]};
  double c[2];
  coordOf(g.st, P, c);
  *s = c[0] * (g.n[2] - 1);
  *t = c[1] * (g.n[3] - 1);
  return std::isfinite(*s) && std::isfinite(*t);
}

LFDepthGeometry depthGeometry(const LFSlab *slab) {
  LFDepthGeometry g;
  const LFShared *sh = slab ? slab->shared : nullptr;
  if (!sh || sh->nu < 1 || sh->nv < 1 || sh->ns < 1 || sh->nt < 1)
    return g;
  g.n[0] = sh->nu, g.n[1] = sh->nv, g.n[2] = sh->ns, g.n[3] = sh->nt;
  g.uv = planeMap(slab->uv_quad);
  g.st = planeMap(slab->st_quad);
  if (!g.uv.valid || !g.st.valid)
    return g;
  g.parallel = std::fabs(dot3(g.uv.normal, g.st.normal)) >= 1 - 1e-9;

  // Where one UV step along u and along v moves a point at infinity on the ST plane: the
  // step itself, projected onto the plane, in ST samples.
  double q0[3], qu[3], qv[3], c0[2], cu[2], cv[2];
  uvPoint(g, 0, 0, q0);
  uvPoint(g, 1, 0, qu);
  uvPoint(g, 0, 1, qv);
  coordOf(g.st, q0, c0);
  coordOf(g.st, qu, cu);
  coordOf(g.st, qv, cv);
  const double ks = g.n[2] - 1, kt = g.n[3] - 1;
  const double k[4] = {(cu[0] - c0[0]) * ks, (cv[0] - c0[0]) * ks, (cu[1] - c0[1]) * kt,
                       (cv[1] - c0[1]) * kt};
  double kappa;
  if (g.n[0] > 1 && g.n[1] > 1)
    kappa = std::sqrt(std::fabs(k[0] * k[3] - k[1] * k[2]));
  else // a single row or column of views: the length of the one step there is
    kappa = std::hypot(k[0] + k[1], k[2] + k[3]);
  if (!(kappa > 0) || !std::isfinite(kappa))
    return g;
  g.kappa = kappa;
  for (int i = 0; i < 4; i++)
    g.m[i] = k[i] / kappa;
  g.valid = true;
  return g;
}

} // namespace lf
