// The textured scene: analytic surfaces, procedural textures, Lambertian shading.
#include "tools/authoring/textured_scene.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

#include "lf/depth.h"
#include "lf/field.h"
#include "lf/load.h"
#include "lf/samples.h"
#include "lf/status.h"
#include "tools/authoring/authoring.h"
#include "tools/common/cli.h"

namespace {

struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
V3 unit(V3 a) { return a * (1 / std::sqrt(dot(a, a))); }

// ---------------------------------------------------------------------------
// Textures: value noise on an integer lattice, summed over octaves.

uint32_t hash3(int x, int y, int z, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B9u;
  h ^= uint32_t(x) * 0x85EBCA6Bu;
  h = (h ^ (h >> 13)) * 0xC2B2AE35u;
  h ^= uint32_t(y) * 0x27D4EB2Fu;
  h = (h ^ (h >> 15)) * 0x165667B1u;
  h ^= uint32_t(z) * 0x9E3779B1u;
  h = (h ^ (h >> 16)) * 0x85EBCA77u;
  return h ^ (h >> 13);
}

double lattice(int x, int y, int z, uint32_t seed) {
  return double(hash3(x, y, z, seed) >> 8) * (1.0 / 16777216.0);
}

double smooth(double f) { return f * f * (3 - 2 * f); }

// Value noise in 0..1, smooth between the lattice points.
double noise(V3 p, uint32_t seed) {
  const double fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
  const int x = int(fx), y = int(fy), z = int(fz);
  const double a = smooth(p.x - fx), b = smooth(p.y - fy), c = smooth(p.z - fz);
  double v[2][2];
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) {
      const double l0 = lattice(x, y + i, z + j, seed), l1 = lattice(x + 1, y + i, z + j, seed);
      v[i][j] = l0 + (l1 - l0) * a;
    }
  const double w0 = v[0][0] + (v[1][0] - v[0][0]) * b, w1 = v[0][1] + (v[1][1] - v[0][1]) * b;
  return w0 + (w1 - w0) * c;
}

// Octaves from `frequency` up, each twice the last at `gain` times its weight; 0..1.
double fbm(V3 p, double frequency, int octaves, double gain, uint32_t seed) {
  double sum = 0, weight = 1, total = 0;
  for (int k = 0; k < octaves; k++) {
    sum += weight * noise(p * frequency, seed + uint32_t(k));
    total += weight;
    weight *= gain;
    frequency *= 2;
  }
  return sum / total;
}

struct Colour {
  double r, g, b;
};
Colour mix(Colour a, Colour b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A palette of four colours spread over 0..1.
struct Palette {
  Colour c[4];
  Colour at(double x) const {
    x = std::clamp(x, 0.0, 1.0) * 3;
    const int i = std::min(int(x), 2);
    return mix(c[i], c[i + 1], x - i);
  }
};

enum class Texture {
  Wall,    // large blotches over a mid-scale grain (the background)
  Checker, // a coloured checkerboard with grain (the floor)
  Fine,    // noise down to the size of a sample (a board)
  Marble,  // veined solid texture (the sphere)
  Granite, // speckled solid texture (the box, the small sphere)
  Stripes, // bands along a rod
};

Colour texture(Texture kind, V3 p, double a, double b) {
  switch (kind) {
  case Texture::Wall: {
    static const Palette pal{
        {{0.55, 0.25, 0.18}, {0.80, 0.62, 0.35}, {0.35, 0.50, 0.62}, {0.90, 0.88, 0.80}}};
    const V3 q{a, b, 0.37};
    const double big = fbm(q, 3.0, 3, 0.5, 11), grain = fbm(q, 40.0, 4, 0.6, 23);
    const Colour c = pal.at(1.6 * big - 0.3);
    const double k = 0.65 + 0.7 * (grain - 0.5);
    return {c.r * k, c.g * k, c.b * k};
  }
  case Texture::Checker: {
    const int cell = int(std::floor(a * 14)) + int(std::floor(b * 14));
    const double grain = fbm({a, b, 0.91}, 60.0, 3, 0.6, 41);
    const Colour c = (cell & 1) ? Colour{0.85, 0.80, 0.62} : Colour{0.30, 0.38, 0.25};
    const double k = 0.75 + 0.5 * (grain - 0.5);
    return {c.r * k, c.g * k, c.b * k};
  }
  case Texture::Fine: {
    const double n1 = fbm({a, b, 0.13}, 180.0, 3, 0.7, 57),
                 n2 = fbm({a, b, 0.71}, 25.0, 2, 0.5, 61);
    static const Palette pal{
        {{0.15, 0.20, 0.45}, {0.35, 0.60, 0.70}, {0.85, 0.85, 0.55}, {0.95, 0.55, 0.30}}};
    return pal.at(0.6 * n1 + 0.6 * n2 - 0.1);
  }
  case Texture::Marble: {
    const double n = fbm(p, 9.0, 5, 0.55, 71);
    const double vein = 0.5 + 0.5 * std::sin(40 * p.x + 25 * p.y + 12 * n);
    static const Palette pal{
        {{0.25, 0.10, 0.35}, {0.70, 0.35, 0.55}, {0.95, 0.80, 0.85}, {0.98, 0.95, 0.90}}};
    return pal.at(0.7 * vein + 0.5 * (n - 0.5));
  }
  case Texture::Granite: {
    const double n = fbm(p, 30.0, 4, 0.65, 83), spots = noise(p * 140.0, 97);
    static const Palette pal{
        {{0.12, 0.12, 0.10}, {0.45, 0.42, 0.38}, {0.70, 0.65, 0.55}, {0.92, 0.90, 0.85}}};
    return pal.at(0.8 * n + 0.5 * (spots - 0.5) + 0.1);
  }
  case Texture::Stripes: {
    const double band = std::floor(a * 45);
    return (int(band) & 1) ? Colour{0.95, 0.92, 0.30} : Colour{0.20, 0.15, 0.55};
  }
  }
  return {0.5, 0.5, 0.5};
}

// ---------------------------------------------------------------------------
// Surfaces.

enum class Kind { Plane, Board, Sphere, Box, Rod };

struct Surface {
  Kind kind;
  Texture tex;
  V3 o;                           // plane point, board centre, sphere or box centre, rod start
  V3 e1, e2, e3;                  // frame: plane and board axes (e3 the normal), box axes
  double h1 = 0, h2 = 0, h3 = 0;  // board and box half sizes; sphere and rod radius in h1
  V3 end;                         // rod end
  double plain[4] = {0, 0, 0, 0}; // a board's untextured rectangle a0, a1, b0, b1 (empty: none)
  Colour plain_colour{0, 0, 0};
};

Surface surface(Kind kind, Texture tex, V3 o) {
  Surface s{};
  s.kind = kind, s.tex = tex, s.o = o;
  return s;
}

struct Hit {
  double x = -1; // distance along the ray in units of its direction
  V3 normal;
  double a = 0, b = 0; // surface coordinates
};

bool closer(double x, const Hit &best) { return x > 1e-9 && (best.x < 0 || x < best.x); }

void hitPlane(const Surface &s, V3 o, V3 d, bool bounded, Hit *best) {
  const double dn = dot(d, s.e3);
  if (std::fabs(dn) < 1e-15)
    return;
  const double x = dot(s.o - o, s.e3) / dn;
  if (!closer(x, *best))
    return;
  const V3 q = o + d * x - s.o;
  const double a = dot(q, s.e1), b = dot(q, s.e2);
  if (bounded && (std::fabs(a) > s.h1 || std::fabs(b) > s.h2))
    return;
  *best = {x, dn < 0 ? s.e3 : s.e3 * -1.0, a, b};
}

void hitSphere(const Surface &s, V3 o, V3 d, Hit *best) {
  const V3 oc = o - s.o;
  const double A = dot(d, d), B = dot(oc, d), C = dot(oc, oc) - s.h1 * s.h1;
  const double disc = B * B - A * C;
  if (disc < 0)
    return;
  const double root = std::sqrt(disc);
  for (const double x : {(-B - root) / A, (-B + root) / A})
    if (closer(x, *best)) {
      const V3 n = unit(o + d * x - s.o);
      *best = {x, n, 0, 0};
      return;
    }
}

void hitBox(const Surface &s, V3 o, V3 d, Hit *best) {
  const V3 q = o - s.o;
  const V3 axes[3] = {s.e1, s.e2, s.e3};
  const double half[3] = {s.h1, s.h2, s.h3};
  double lo = -1e300, hi = 1e300;
  int lo_axis = 0;
  double lo_sign = 1;
  for (int k = 0; k < 3; k++) {
    const double ok = dot(q, axes[k]), dk = dot(d, axes[k]);
    if (std::fabs(dk) < 1e-15) {
      if (std::fabs(ok) > half[k])
        return;
      continue;
    }
    double x0 = (-half[k] - ok) / dk, x1 = (half[k] - ok) / dk;
    double sign = -1;
    if (x0 > x1) {
      std::swap(x0, x1);
      sign = 1;
    }
    if (x0 > lo) {
      lo = x0;
      lo_axis = k;
      lo_sign = sign;
    }
    hi = std::min(hi, x1);
  }
  if (lo > hi || !closer(lo, *best))
    return;
  *best = {lo, axes[lo_axis] * lo_sign, 0, 0};
}

// A capsule from o to end of radius h1; its coordinate a runs 0..1 along it.
void hitRod(const Surface &s, V3 o, V3 d, Hit *best) {
  const V3 ba = s.end - s.o, oa = o - s.o;
  const double baba = dot(ba, ba), bard = dot(ba, d), baoa = dot(ba, oa);
  const double rdoa = dot(d, oa), oaoa = dot(oa, oa), dd = dot(d, d);
  const double r = s.h1;
  const double A = baba * dd - bard * bard;
  const double B = baba * rdoa - baoa * bard;
  const double C = baba * oaoa - baoa * baoa - r * r * baba;
  const double disc = B * B - A * C;
  if (A <= 0 || disc < 0)
    return;
  const double x = (-B - std::sqrt(disc)) / A;
  const double y = baoa + x * bard;
  if (y > 0 && y < baba) {
    if (closer(x, *best)) {
      const V3 p = o + d * x;
      *best = {x, unit(p - (s.o + ba * (y / baba))), y / baba, 0};
    }
    return;
  }
  // The rounded ends.
  Surface cap = s;
  cap.o = y <= 0 ? s.o : s.end;
  Hit h;
  hitSphere(cap, o, d, &h);
  if (h.x > 0 && closer(h.x, *best)) {
    h.a = y <= 0 ? 0 : 1;
    *best = h;
  }
}

} // namespace

struct TexturedScene {
  std::vector<Surface> surfaces;
  V3 light;              // towards the light
  double ambient = 0.42; // the rest of the light, from everywhere
};

namespace {

Surface board(Texture tex, V3 centre, V3 e1, V3 e2, double h1, double h2) {
  Surface s = surface(Kind::Board, tex, centre);
  s.e1 = unit(e1);
  s.e2 = unit(e2 - s.e1 * dot(e2, s.e1));
  s.e3 = cross(s.e1, s.e2);
  s.h1 = h1, s.h2 = h2;
  return s;
}

Surface rod(V3 a, V3 b, double radius) {
  Surface s = surface(Kind::Rod, Texture::Stripes, a);
  s.end = b;
  s.h1 = radius;
  return s;
}

TexturedScene build() {
  TexturedScene sc;
  sc.light = unit({-0.45, 0.65, 0.75});
  std::vector<Surface> &list = sc.surfaces;
  // The wall behind everything: disparity +1.9 at 512 samples.
  Surface wall = surface(Kind::Plane, Texture::Wall, {0, 0, -0.55});
  wall.e1 = {1, 0, 0}, wall.e2 = {0, 1, 0}, wall.e3 = {0, 0, 1};
  list.push_back(wall);
  // The floor: a board rising away from the cameras across the bottom of the view, with
  // a patch of plain colour.
  Surface floor =
      board(Texture::Checker, {0.0, -0.33, -0.05}, {1, 0, 0}, {0, 0.25, -0.75}, 0.6, 0.4);
  floor.plain[0] = -0.16, floor.plain[1] = 0.02, floor.plain[2] = -0.02, floor.plain[3] = 0.12;
  floor.plain_colour = {0.62, 0.55, 0.48};
  list.push_back(floor);
  // A board turned 45 degrees about the vertical, its left edge nearer: the fine texture.
  list.push_back(board(Texture::Fine, {-0.27, 0.12, -0.15}, {1, 0, -1}, {0, 1, 0}, 0.16, 0.17));
  // A box turned about two axes, half behind the sphere.
  {
    Surface box = surface(Kind::Box, Texture::Granite, {0.07, 0.06, -0.22});
    const double h = 0.5, e = 0.35; // 29 degrees about y, 20 about x
    const V3 x1{std::cos(h), 0, -std::sin(h)}, z1{std::sin(h), 0, std::cos(h)};
    box.e1 = x1;
    box.e2 = unit(V3{0, std::cos(e), 0} + z1 * std::sin(e));
    box.e3 = cross(box.e1, box.e2);
    box.h1 = 0.09, box.h2 = 0.09, box.h3 = 0.09;
    list.push_back(box);
  }
  // The sphere in front of the box, and a small one nearer than anything else.
  Surface ball = surface(Kind::Sphere, Texture::Marble, {0.2, 0.12, 0.12});
  ball.h1 = 0.11;
  list.push_back(ball);
  Surface pebble = surface(Kind::Sphere, Texture::Granite, {0.22, -0.21, 0.37});
  pebble.h1 = 0.05;
  list.push_back(pebble);
  // Thin rods: an upright 3 samples wide, a slanting one 2 samples wide, and a lattice
  // of crossing wires in front of the wall.
  list.push_back(rod({0.33, -0.40, 0.2}, {0.33, 0.45, 0.2}, 0.0025));
  list.push_back(rod({-0.42, 0.36, 0.28}, {0.08, 0.27, 0.22}, 0.0013));
  for (int k = 0; k < 3; k++) {
    const double x = 0.36 + 0.045 * k;
    list.push_back(rod({x, 0.27, 0.02}, {x, 0.47, 0.02}, 0.0018));
  }
  for (int k = 0; k < 2; k++) {
    const double y = 0.32 + 0.09 * k;
    list.push_back(rod({0.33, y, 0.01}, {0.48, y, 0.01}, 0.0018));
  }
  return sc;
}

Hit trace(const TexturedScene &sc, V3 o, V3 d, const Surface **what) {
  Hit best;
  *what = nullptr;
  for (const Surface &s : sc.surfaces) {
    const double before = best.x;
    switch (s.kind) {
    case Kind::Plane: hitPlane(s, o, d, false, &best); break;
    case Kind::Board: hitPlane(s, o, d, true, &best); break;
    case Kind::Sphere: hitSphere(s, o, d, &best); break;
    case Kind::Box: hitBox(s, o, d, &best); break;
    case Kind::Rod: hitRod(s, o, d, &best); break;
    }
    if (best.x != before)
      *what = &s;
  }
  return best;
}

V3 toV3(const double p[3]) { return {p[0], p[1], p[2]}; }

uint8_t toByte(double c) { return uint8_t(std::lround(std::clamp(c, 0.0, 1.0) * 255.0)); }

void cornerPoint(const LFVertex &c, V3 *p) {
  const double w = c.w != 0 ? c.w : 1.0;
  *p = {c.x / w, c.y / w, c.z / w};
}

// The affine map of a slab plane from sample indices: point = p0 + i di + j dj.
struct PlaneGrid {
  V3 p0, di, dj;
};

bool planeGrid(const LFVertex quad[4], int ni, int nj, PlaneGrid *g) {
  const LFVertex &c0 = quad[0], &c1 = quad[1], &c3 = quad[3];
  const double e1a = c1.coord[0] - c0.coord[0], e1b = c1.coord[1] - c0.coord[1];
  const double e3a = c3.coord[0] - c0.coord[0], e3b = c3.coord[1] - c0.coord[1];
  const double det = e1a * e3b - e3a * e1b;
  if (std::fabs(det) < 1e-12)
    return false;
  V3 p0, p1, p3;
  cornerPoint(c0, &p0), cornerPoint(c1, &p1), cornerPoint(c3, &p3);
  // Plane coordinates (a, b) -> the corners' affine combination.
  auto at = [&](double a, double b) {
    const double da = a - c0.coord[0], db = b - c0.coord[1];
    const double alpha = (da * e3b - e3a * db) / det, beta = (e1a * db - da * e1b) / det;
    return p0 + (p1 - p0) * alpha + (p3 - p0) * beta;
  };
  g->p0 = at(0, 0);
  g->di = (at(1, 0) - g->p0) * (ni > 1 ? 1.0 / (ni - 1) : 0.0);
  g->dj = (at(0, 1) - g->p0) * (nj > 1 ? 1.0 / (nj - 1) : 0.0);
  return true;
}

// A slab's sample counts and the grids of its two planes.
bool slabGrids(const LFSlab *slab, int n[4], PlaneGrid *uv, PlaneGrid *st) {
  LFVertex uv_quad[4], st_quad[4];
  return lfSlabSampleCounts(slab, n) && lfSlabQuad(slab, LF_UV_PLANE, uv_quad) &&
         lfSlabQuad(slab, LF_ST_PLANE, st_quad) && planeGrid(uv_quad, n[0], n[1], uv) &&
         planeGrid(st_quad, n[2], n[3], st);
}

// Runs fn(row) for rows 0 .. rows - 1 on `threads` threads.
template <class Fn> void parallelRows(int rows, int threads, Fn &&fn) {
  std::atomic<int> next{0};
  auto work = [&] {
    for (int r; (r = next.fetch_add(1)) < rows;)
      fn(r);
  };
  const int n = std::clamp(threads > 0 ? threads : int(std::thread::hardware_concurrency()), 1,
                           std::max(1, rows));
  std::vector<std::thread> pool;
  for (int k = 1; k < n; k++)
    pool.emplace_back(work);
  work();
  for (std::thread &t : pool)
    t.join();
}

// A sample's colour: rays kSuper x kSuper per sample, weighted by a Gaussian of kSigma
// samples reaching kReach samples beyond the sample's own cell each way (the blur of a
// camera's lens and sensor).
constexpr int kSuper = 4;
constexpr int kReach = 1;
constexpr double kSigma = 0.5;

struct Generator {
  LFGenerator gen{};
  const TexturedScene *scene;
  int threads;
};

int generateSlice(const LFSlab *slab, const LFPosition *pos, uint8_t *out, int out_size,
                  void *user) {
  const Generator &g = *static_cast<Generator *>(user);
  int n[4];
  const int bps = lfSlabColourBytes(slab);
  if (!lfSlabSampleCounts(slab, n) || (bps != 3 && bps != 4) ||
      int64_t(out_size) != int64_t(bps) * n[2] * n[3])
    return 0;
  return texturedSlice(*g.scene, slab, pos->pos_u, pos->pos_v, bps, out, g.threads) ? 1 : 0;
}

} // namespace

const TexturedScene &texturedScene() {
  static const TexturedScene scene = build();
  return scene;
}

double texturedTrace(const TexturedScene &scene, const double origin[3], const double dir[3]) {
  const Surface *what;
  return trace(scene, toV3(origin), toV3(dir), &what).x;
}

void texturedShade(const TexturedScene &scene, const double origin[3], const double dir[3],
                   float rgb[3]) {
  const Surface *s;
  const V3 o = toV3(origin), d = toV3(dir);
  const Hit h = trace(scene, o, d, &s);
  if (!s) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    return;
  }
  const V3 p = o + d * h.x;
  Colour c = texture(s->tex, p, h.a, h.b);
  if (s->kind == Kind::Board && h.a >= s->plain[0] && h.a <= s->plain[1] && h.b >= s->plain[2] &&
      h.b <= s->plain[3])
    c = s->plain_colour;
  const double light =
      scene.ambient + (1 - scene.ambient) * std::max(0.0, dot(h.normal, scene.light));
  rgb[0] = float(c.r * light), rgb[1] = float(c.g * light), rgb[2] = float(c.b * light);
}

bool texturedSlice(const TexturedScene &scene, const LFSlab *slab, int u, int v, int bps,
                   uint8_t *out, int threads) {
  int n[4];
  PlaneGrid uv, st;
  if (!slabGrids(slab, n, &uv, &st))
    return false;
  const int ns = n[2], nt = n[3];
  const V3 eye = uv.p0 + uv.di * u + uv.dj * v;
  const double e[3] = {eye.x, eye.y, eye.z};
  // The rays: kSuper x kSuper per sample, each jittered inside its own cell of that
  // grid, over the samples and kReach more each side.
  constexpr int pad = kSuper * kReach;
  const int ws = ns * kSuper + 2 * pad, wt = nt * kSuper + 2 * pad;
  std::vector<float> rays(size_t(ws) * wt * 3);
  parallelRows(ws, threads, [&](int i) {
    for (int j = 0; j < wt; j++) {
      const uint32_t h = hash3(i, j, u * 4099 + v, 7);
      const double js = double(h & 0xFFFF) / 65536.0, jt = double(h >> 16) / 65536.0;
      const double ps = (i - pad + js) / kSuper - 0.5, pt = (j - pad + jt) / kSuper - 0.5;
      const V3 p = st.p0 + st.di * ps + st.dj * pt - eye;
      const double d[3] = {p.x, p.y, p.z};
      texturedShade(scene, e, d, rays.data() + (size_t(i) * wt + j) * 3);
    }
  });
  // A Gaussian of kSigma samples over them, along t then along s.
  constexpr int taps = 2 * pad + kSuper;
  double w[taps], total = 0;
  for (int k = 0; k < taps; k++) {
    const double x = (k + 0.5 - taps / 2.0) / kSuper;
    w[k] = std::exp(-x * x / (2 * kSigma * kSigma));
    total += w[k];
  }
  for (double &x : w)
    x /= total;
  std::vector<float> across(size_t(ws) * nt * 3);
  parallelRows(ws, threads, [&](int i) {
    for (int t = 0; t < nt; t++)
      for (int c = 0; c < 3; c++) {
        double sum = 0;
        for (int k = 0; k < taps; k++)
          sum += w[k] * rays[(size_t(i) * wt + size_t(t * kSuper + k)) * 3 + c];
        across[(size_t(i) * nt + t) * 3 + c] = float(sum);
      }
  });
  parallelRows(ns, threads, [&](int s) {
    for (int t = 0; t < nt; t++) {
      uint8_t *px = out + (int64_t(s) * nt + t) * bps;
      for (int c = 0; c < 3; c++) {
        double sum = 0;
        for (int k = 0; k < taps; k++)
          sum += w[k] * across[(size_t(s * kSuper + k) * nt + t) * 3 + c];
        px[c] = toByte(sum);
      }
      if (bps == 4)
        px[3] = 255;
    }
  });
  return true;
}

bool texturedDepth(const TexturedScene &scene, const LFSlab *slab, int threads,
                   std::vector<float> *disparity) {
  int n[4];
  PlaneGrid uv, st;
  if (!(lfDisparityUnit(slab) > 0) || !slabGrids(slab, n, &uv, &st))
    return false;
  const int nv = n[1], ns = n[2], nt = n[3];
  const size_t slice = size_t(ns) * nt;
  disparity->assign(slice * size_t(n[0]) * nv, float(lfDisparityUnit(slab)));
  parallelRows(n[0] * nv, threads, [&](int i) {
    const int u = i / nv, v = i % nv;
    const V3 eye = uv.p0 + uv.di * u + uv.dj * v;
    const double e[3] = {eye.x, eye.y, eye.z};
    for (int s = 0; s < ns; s++)
      for (int t = 0; t < nt; t++) {
        const V3 p = st.p0 + st.di * s + st.dj * t - eye;
        const double d[3] = {p.x, p.y, p.z};
        const double x = texturedTrace(scene, e, d);
        if (x > 0)
          (*disparity)[size_t(i) * slice + size_t(s) * nt + t] =
              float(lfDisparityOfFraction(slab, x));
      }
  });
  return true;
}

int makeTexturedScene(const std::string &out, const SlabGeometry &slab_geometry, int nu, int nv,
                      int ns, int nt, const VQSettings &vq, bool depth, int threads, bool quiet) {
  Generator g;
  g.scene = &texturedScene();
  g.threads = threads;
  g.gen.block = generateSlice;
  g.gen.user = &g;
  AuthorJob job;
  job.out_path = out;
  job.slabs = {slab_geometry};
  job.nu = nu, job.nv = nv, job.ns = ns, job.nt = nt;
  job.generator = &g.gen;
  job.vq = vq;
  job.progress = !quiet;
  job.label = "textured";
  if (int status = authorLightField(job))
    return status;
  if (!depth)
    return 0;
  lfInit();
  if (int status = lfLoadFile(out.c_str())) {
    cliError("%s: cannot read it back: %s", out.c_str(), lfFailureReason());
    return status;
  }
  LFSlab *slab = lfSlab(0);
  std::vector<float> disparity;
  if (!slab || !texturedDepth(*g.scene, slab, threads, &disparity)) {
    cliError("%s: the slab's planes give no disparity", out.c_str());
    return 1;
  }
  if (lfSetDepth(slab, disparity.data(), nullptr) != 0)
    return 1;
  const double end[] = {LF_ATTR_END};
  lfBegin(LF_ALL_SLABS, nullptr);
  lfWrite(LF_METHOD_WRITE_LIF, end, out.c_str());
  return lfEndStatus();
}
