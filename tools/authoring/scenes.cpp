// The built-in scenes: a dragon, a human figure, a lion and a test scene, modelled from
// signed-distance solids.
#include "tools/authoring/scenes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Builders: each adds one solid with its colour and its blend into what is there.
struct Builder {
  Scene &scene;
  Solid &add(SolidKind kind, Vec3 color, float blend) {
    Solid s;
    s.kind = kind;
    s.color = color;
    s.blend = blend;
    scene.solids.push_back(s);
    return scene.solids.back();
  }
  void sphere(Vec3 c, float r, Vec3 color, float blend = 0, float shine = 0) {
    Solid &s = add(SolidKind::Sphere, color, blend);
    s.a = c, s.r1 = r, s.shine = shine;
  }
  void ellipsoid(Vec3 c, Vec3 radii, Vec3 color, float blend = 0, float shine = 0) {
    Solid &s = add(SolidKind::Ellipsoid, color, blend);
    s.a = c, s.size = radii, s.shine = shine;
  }
  // An ellipsoid whose first axis points along `dir` (second axis as near +y as it can).
  void ellipsoidAlong(Vec3 c, Vec3 dir, Vec3 radii, Vec3 color, float blend = 0) {
    Solid &s = add(SolidKind::Ellipsoid, color, blend);
    s.a = c, s.size = radii;
    s.axis_x = normalize(dir);
    Vec3 up{0, 1, 0};
    if (std::fabs(dot(up, s.axis_x)) > 0.95f)
      up = {0, 0, 1};
    s.axis_z = normalize(cross(s.axis_x, up));
    s.axis_y = cross(s.axis_z, s.axis_x);
  }
  void cone(Vec3 a, float ra, Vec3 b, float rb, Vec3 color, float blend = 0, float shine = 0) {
    Solid &s = add(SolidKind::Cone, color, blend);
    s.a = a, s.b = b, s.r1 = ra, s.r2 = rb, s.shine = shine;
  }
  void box(Vec3 c, Vec3 half, float round, Vec3 color, float blend = 0, float shine = 0) {
    Solid &s = add(SolidKind::Box, color, blend);
    s.a = c, s.size = half, s.r1 = round, s.shine = shine;
  }
  void torus(Vec3 c, float ring, float tube, Vec3 color, float blend = 0, float shine = 0) {
    Solid &s = add(SolidKind::Torus, color, blend);
    s.a = c, s.r1 = ring, s.r2 = tube, s.shine = shine;
  }
};

void studioLights(Scene &scene) {
  scene.lights = {
      {normalize({0.55f, 0.85f, 0.65f}), {1.00f, 0.93f, 0.82f}}, // key, upper right front
      {normalize({-0.8f, 0.25f, 0.35f}), {0.22f, 0.27f, 0.38f}}, // cool fill from the left
      {normalize({-0.2f, 0.45f, -0.9f}), {0.30f, 0.28f, 0.26f}}, // back light
  };
  scene.ambient = {0.10f, 0.10f, 0.12f};
  scene.background = {0, 0, 0}; // the viewer clears its frame to black: no slab outlines
}

// A dragon seen from its side (its length along x, the eye on +z).
void buildDragon(Scene &scene) {
  Builder b{scene};
  const Vec3 scales{0.16f, 0.46f, 0.20f}, belly{0.78f, 0.68f, 0.34f}, wing{0.55f, 0.14f, 0.12f},
      horn{0.92f, 0.87f, 0.72f}, dark{0.08f, 0.22f, 0.10f};
  b.ellipsoid({-0.02f, -0.02f, 0}, {0.22f, 0.14f, 0.13f}, scales, 0, 0.3f);
  b.ellipsoid({0.12f, 0.04f, 0}, {0.13f, 0.13f, 0.11f}, scales, 0.06f, 0.3f);
  b.ellipsoid({0.02f, -0.07f, 0}, {0.2f, 0.09f, 0.11f}, belly, 0.05f, 0.2f);
  // Neck and head.
  b.cone({0.15f, 0.08f, 0}, 0.085f, {0.27f, 0.25f, 0.01f}, 0.055f, scales, 0.05f, 0.3f);
  b.ellipsoid({0.32f, 0.30f, 0.01f}, {0.095f, 0.07f, 0.07f}, scales, 0.04f, 0.3f);
  b.cone({0.36f, 0.29f, 0.01f}, 0.05f, {0.47f, 0.255f, 0.01f}, 0.032f, scales, 0.03f, 0.3f);
  b.cone({0.35f, 0.255f, 0.01f}, 0.04f, {0.45f, 0.235f, 0.01f}, 0.022f, belly, 0.02f);
  for (float z : {0.045f, -0.045f}) {
    b.cone({0.29f, 0.35f, z}, 0.02f, {0.18f, 0.45f, z * 1.7f}, 0.004f, horn, 0.01f, 0.5f);
    b.sphere({0.385f, 0.325f, z * 1.05f}, 0.018f, {1.0f, 0.78f, 0.08f}, 0.0f, 0.9f);
    b.cone({0.465f, 0.27f, z * 0.35f}, 0.008f, {0.475f, 0.272f, z * 0.4f}, 0.006f, dark);
  }
  // Ridge of spines along the back and tail.
  const Vec3 ridge[] = {{0.22f, 0.22f, 0},  {0.14f, 0.16f, 0},  {0.03f, 0.13f, 0},
                        {-0.08f, 0.12f, 0}, {-0.18f, 0.08f, 0}, {-0.28f, 0.02f, 0.03f}};
  for (const Vec3 &r : ridge)
    b.cone(r, 0.022f, r + Vec3{-0.03f, 0.06f, 0}, 0.003f, dark, 0.01f);
  // Tail: a curling chain of cones ending in a spade.
  const Vec3 tail[] = {{-0.18f, -0.03f, 0},
                       {-0.31f, -0.09f, 0.05f},
                       {-0.41f, -0.06f, 0.13f},
                       {-0.47f, 0.03f, 0.17f},
                       {-0.46f, 0.12f, 0.14f}};
  const float tail_r[] = {0.09f, 0.062f, 0.042f, 0.028f, 0.016f};
  for (int i = 0; i + 1 < 5; i++)
    b.cone(tail[i], tail_r[i], tail[i + 1], tail_r[i + 1], scales, 0.03f, 0.3f);
  b.ellipsoidAlong({-0.445f, 0.16f, 0.12f}, {0.2f, 1, -0.3f}, {0.05f, 0.035f, 0.008f}, dark, 0.01f);
  // Legs: front legs straight down, hind legs with a heavy thigh.
  for (float side : {1.0f, -1.0f}) {
    b.cone({0.12f, -0.04f, 0.08f * side}, 0.05f, {0.15f, -0.25f, 0.1f * side}, 0.032f, scales,
           0.03f, 0.3f);
    b.ellipsoid({0.17f, -0.28f, 0.1f * side}, {0.055f, 0.025f, 0.04f}, scales, 0.02f);
    b.ellipsoid({-0.11f, -0.06f, 0.1f * side}, {0.1f, 0.11f, 0.055f}, scales, 0.04f, 0.3f);
    b.cone({-0.12f, -0.12f, 0.12f * side}, 0.045f, {-0.08f, -0.26f, 0.12f * side}, 0.03f, scales,
           0.03f);
    b.ellipsoid({-0.05f, -0.285f, 0.12f * side}, {0.055f, 0.022f, 0.04f}, scales, 0.02f);
    for (int k = 0; k < 3; k++) {
      const float dz = (k - 1) * 0.022f;
      b.cone({0.2f, -0.29f, 0.1f * side + dz}, 0.009f, {0.235f, -0.3f, 0.1f * side + dz * 1.3f},
             0.002f, horn);
    }
  }
  // Wings: an arm bone, finger bones and a thin membrane between them, raised and swept
  // back over the body.
  for (float side : {1.0f, -1.0f}) {
    const Vec3 shoulder{0.06f, 0.12f, 0.09f * side}, elbow{-0.02f, 0.3f, 0.2f * side},
        wrist{-0.12f, 0.43f, 0.16f * side};
    b.cone(shoulder, 0.03f, elbow, 0.02f, scales, 0.02f);
    b.cone(elbow, 0.02f, wrist, 0.012f, scales, 0.01f);
    const Vec3 tips[] = {
        {-0.40f, 0.36f, 0.12f * side}, {-0.36f, 0.2f, 0.1f * side}, {-0.26f, 0.08f, 0.09f * side}};
    for (const Vec3 &t : tips)
      b.cone(wrist, 0.01f, t, 0.004f, dark, 0.005f);
    // Membranes between neighbouring bones, each a thin ellipsoid in their plane.
    const Vec3 bones[] = {elbow, tips[0], tips[1], tips[2], shoulder + Vec3{-0.2f, -0.02f, 0}};
    for (int k = 0; k + 1 < 5; k++) {
      const Vec3 a = bones[k] - wrist, c = bones[k + 1] - wrist;
      const Vec3 mid = (a + c) * 0.5f;
      Solid &m = scene.solids.emplace_back();
      m.kind = SolidKind::Ellipsoid;
      m.color = wing;
      m.blend = 0.008f;
      m.shine = 0.1f;
      m.a = wrist + mid * 0.55f;
      m.axis_x = normalize(mid);
      m.axis_z = normalize(cross(a, c));
      m.axis_y = cross(m.axis_z, m.axis_x);
      m.size = {0.55f * length(mid), 0.42f * length(a - c), 0.005f};
    }
  }
  studioLights(scene);
}

// A standing human figure facing the eye (+z), about one unit tall.
void buildBody(Scene &scene) {
  Builder b{scene};
  const Vec3 skin{0.86f, 0.63f, 0.50f}, hair{0.18f, 0.10f, 0.06f}, cloth{0.16f, 0.30f, 0.62f},
      shoe{0.12f, 0.12f, 0.13f}, top{0.80f, 0.22f, 0.20f};
  // Head, hair and neck.
  b.ellipsoid({0, 0.395f, 0.0f}, {0.062f, 0.08f, 0.07f}, skin, 0, 0.15f);
  b.ellipsoid({0, 0.43f, -0.012f}, {0.067f, 0.06f, 0.07f}, hair, 0.015f, 0.2f);
  b.sphere({0, 0.37f, 0.062f}, 0.012f, skin, 0.02f); // nose
  for (float x : {0.022f, -0.022f})
    b.sphere({x, 0.405f, 0.058f}, 0.008f, {0.1f, 0.1f, 0.12f}, 0.0f, 0.8f);
  b.cone({0, 0.30f, 0}, 0.035f, {0, 0.35f, 0}, 0.03f, skin, 0.02f);
  // Torso in a shirt, hips in shorts.
  b.ellipsoid({0, 0.195f, 0}, {0.135f, 0.125f, 0.078f}, top, 0.04f, 0.1f);
  b.ellipsoid({0, 0.05f, 0}, {0.11f, 0.11f, 0.07f}, top, 0.06f, 0.1f);
  b.ellipsoid({0, -0.07f, 0}, {0.118f, 0.075f, 0.075f}, cloth, 0.04f, 0.1f);
  for (float side : {1.0f, -1.0f}) {
    // Arms hanging a little away from the body.
    const Vec3 shoulder{0.15f * side, 0.26f, 0}, elbow{0.19f * side, 0.07f, -0.01f},
        wrist{0.215f * side, -0.10f, 0.03f};
    b.sphere(shoulder, 0.048f, top, 0.04f);
    b.cone(shoulder, 0.042f, elbow, 0.032f, skin, 0.02f, 0.15f);
    b.cone(elbow, 0.032f, wrist, 0.024f, skin, 0.015f, 0.15f);
    b.ellipsoid(wrist + Vec3{0.005f * side, -0.05f, 0.01f}, {0.022f, 0.048f, 0.03f}, skin, 0.02f);
    // Legs: thigh in shorts, shin, foot.
    const Vec3 hip{0.065f * side, -0.09f, 0}, knee{0.07f * side, -0.31f, 0.012f},
        ankle{0.07f * side, -0.49f, -0.005f};
    b.cone(hip, 0.062f, {0.067f * side, -0.18f, 0.004f}, 0.055f, cloth, 0.03f, 0.1f);
    b.cone({0.067f * side, -0.17f, 0.004f}, 0.054f, knee, 0.04f, skin, 0.015f, 0.15f);
    b.cone(knee, 0.04f, ankle, 0.028f, skin, 0.015f, 0.15f);
    b.ellipsoid({0.072f * side, -0.515f, 0.035f}, {0.038f, 0.025f, 0.075f}, shoe, 0.02f, 0.4f);
  }
  studioLights(scene);
}

// A lion standing side-on (length along x), to be seen from every side.
void buildLion(Scene &scene) {
  Builder b{scene};
  const Vec3 coat{0.80f, 0.58f, 0.30f}, mane{0.45f, 0.24f, 0.09f}, pale{0.92f, 0.80f, 0.58f},
      dark{0.12f, 0.07f, 0.05f};
  b.ellipsoid({-0.02f, 0.02f, 0}, {0.27f, 0.13f, 0.13f}, coat, 0, 0.1f);
  b.ellipsoid({0.15f, 0.05f, 0}, {0.13f, 0.14f, 0.12f}, coat, 0.06f, 0.1f);
  b.ellipsoid({-0.16f, 0.03f, 0}, {0.12f, 0.12f, 0.12f}, coat, 0.06f, 0.1f);
  // Mane: a ruff of blobs around the neck and head.
  b.ellipsoid({0.23f, 0.14f, 0}, {0.11f, 0.17f, 0.16f}, mane, 0.04f);
  for (int k = 0; k < 10; k++) {
    const double a = 2 * kPi * k / 10;
    const Vec3 c{0.24f, 0.15f + 0.15f * float(std::cos(a)), 0.14f * float(std::sin(a))};
    b.sphere(c, 0.06f, mane, 0.04f);
  }
  // Head, muzzle, nose, eyes and ears.
  b.sphere({0.33f, 0.15f, 0}, 0.09f, coat, 0.03f, 0.1f);
  b.ellipsoid({0.41f, 0.11f, 0}, {0.06f, 0.05f, 0.06f}, pale, 0.03f);
  b.ellipsoid({0.465f, 0.135f, 0}, {0.014f, 0.014f, 0.022f}, dark, 0.01f, 0.5f);
  for (float z : {0.045f, -0.045f}) {
    b.sphere({0.405f, 0.19f, z}, 0.014f, {0.95f, 0.72f, 0.12f}, 0.0f, 0.9f);
    b.sphere({0.30f, 0.245f, z * 1.5f}, 0.03f, coat, 0.02f);
  }
  // Legs with paws.
  const Vec3 feet[] = {{0.16f, -0.38f, 0.075f},
                       {0.16f, -0.38f, -0.075f},
                       {-0.17f, -0.38f, 0.08f},
                       {-0.17f, -0.38f, -0.08f}};
  for (const Vec3 &f : feet) {
    const Vec3 top{f.x * 0.95f, -0.02f, f.z};
    b.cone(top, 0.06f, f + Vec3{0, 0.03f, 0}, 0.035f, coat, 0.04f, 0.1f);
    b.ellipsoid(f + Vec3{0.02f, 0.0f, 0}, {0.048f, 0.028f, 0.04f}, pale, 0.02f);
  }
  // Tail: a curve up and back, ending in a dark tuft.
  const Vec3 tail[] = {
      {-0.28f, 0.06f, 0}, {-0.38f, 0.0f, 0.02f}, {-0.45f, 0.06f, 0.03f}, {-0.48f, 0.17f, 0.02f}};
  for (int i = 0; i + 1 < 4; i++)
    b.cone(tail[i], 0.022f - 0.004f * i, tail[i + 1], 0.018f - 0.004f * i, coat, 0.01f);
  b.ellipsoid({-0.48f, 0.2f, 0.02f}, {0.03f, 0.045f, 0.03f}, mane, 0.02f);
  studioLights(scene);
  // Seen from every side: the back gets a light of its own, nearly as strong as the key.
  scene.lights[2] = {normalize({-0.45f, 0.7f, -0.75f}), {0.62f, 0.58f, 0.52f}};
}

// Simple coloured solids for quick checks.
void buildTest(Scene &scene) {
  Builder b{scene};
  b.sphere({-0.25f, 0.14f, 0.05f}, 0.17f, {0.85f, 0.15f, 0.12f}, 0, 0.6f);
  b.box({0.24f, 0.16f, -0.05f}, {0.11f, 0.11f, 0.11f}, 0.02f, {0.15f, 0.7f, 0.2f}, 0, 0.3f);
  b.torus({0.0f, -0.24f, 0.0f}, 0.22f, 0.06f, {0.15f, 0.3f, 0.85f}, 0, 0.5f);
  b.cone({-0.05f, -0.05f, 0.2f}, 0.05f, {0.1f, 0.35f, -0.1f}, 0.03f, {0.9f, 0.8f, 0.15f}, 0, 0.4f);
  studioLights(scene);
}

void setCorner(double *corner, Vec3 p, double c0, double c1) {
  corner[0] = p.x, corner[1] = p.y, corner[2] = p.z, corner[3] = 1.0;
  corner[4] = c0, corner[5] = c1;
}

// Light fields around one object: the front slab for the single-slab scenes.
std::vector<SlabGeometry> frontSlab() { return {slabAround(0.0, 0.0, 0.56, 0.65, 1.2)}; }

// The slabs of the dragon and the body: one facing the starting camera, one on each
// side 45 degrees round. Together they serve eyes at the starting distance from 66
// degrees left to 66 right and from 30 degrees below to 30 above, each slab the eyes up
// to 24 degrees from its heading towards the front and 21 degrees outwards: the
// neighbours overlap by 3 degrees. The UV planes lie near the eyes, so the rays of one
// view cross a UV plane close together and a view needs few UV samples; neighbouring
// UV samples are 3.3 degrees apart across as seen from the object (a little more up and
// down, where the sample counts leave fewer rows; a view between them blends
// neighbours that see a point off the ST plane apart: the closer they are, the less the
// picture doubles). The side slabs come first and the front one last, so that where
// they overlap the front slab draws: its ST plane lies in the plane both objects are
// flattest in, nearer everything the eye sees than a side slab's.
std::vector<SlabFit> sampleSlabs(int nu, int nv) {
  constexpr double eye = 2.1, uv = 1.9, spacing = 0.0578 * uv;
  return {{45.0, {21.0, 66.0, 30.0, eye}, uv, nu, nv, spacing},
          {-45.0, {-66.0, -21.0, 30.0, eye}, uv, nu, nv, spacing},
          {0.0, {-24.0, 24.0, 30.0, eye}, uv, nu, nv, spacing}};
}

// The lion's slabs: eight all round, 45 degrees apart, each serving the eyes within 24
// degrees of its heading (neighbours overlap by 3) and 30 degrees up and down, its UV
// samples 3.3 degrees apart near the eyes and its ST plane through the surface those eyes
// see (the face and the mane from the front, the haunches from behind), not through the
// lion's middle: what a view sees then lies near the ST plane.
std::vector<SlabFit> lionSlabs(int nu, int nv) {
  constexpr double eye = 2.1, uv = 1.9, spacing = 0.0578 * uv;
  std::vector<SlabFit> fits;
  for (int k : {1, 2, 3, 4, 5, 6, 7, 0}) {
    SlabFit f{45.0 * k, {45.0 * k - 24, 45.0 * k + 24, 30.0, eye}, uv, nu, nv, spacing};
    f.st_on_surface = true;
    fits.push_back(f);
  }
  return fits;
}

// Points on the surface of the scene's solids: the centres of the cells of a grid over
// its bounding sphere that the surface passes through.
std::vector<Vec3> surfacePoints(const Scene &scene) {
  constexpr int n = 96;
  const float r = scene.bound_radius, cell = 2 * r / n;
  const Vec3 corner = scene.bound_center - Vec3{r, r, r};
  std::vector<Vec3> points;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      for (int k = 0; k < n; k++) {
        const Vec3 p = corner + Vec3{i + 0.5f, j + 0.5f, k + 0.5f} * cell;
        if (std::fabs(sceneDistance(scene, p)) < 0.87f * cell) // within half a cell diagonal
          points.push_back(p);
      }
  return points;
}

// The extent of a set of plane points, in the slab's frame.
struct Extent {
  double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
  void add(double x, double y) {
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  // Grown on every side by `margin` and by `frac` of its size.
  PlaneRect grown(double margin, double frac) const {
    const double mx = margin + frac * (x1 - x0), my = margin + frac * (y1 - y0);
    return {x0 - mx, x1 + mx, y0 - my, y1 + my};
  }
};

// n samples `step` apart along an axis, one of them at 0, covering [lo, hi] (lo <= 0 <=
// hi): returns the first sample's position. The step grows beyond `step` only when n
// samples cannot reach both ends otherwise; spare reach is shared as evenly as the
// sample at 0 allows.
double alignedStart(double lo, double hi, int n, double *step) {
  double best_step = 0, best_start = 0, best_unevenness = 0;
  for (int k = 0; k < n; k++) { // sample k at 0
    const int after = n - 1 - k;
    if ((k == 0 && lo < 0) || (after == 0 && hi > 0))
      continue;
    const double d = std::max({*step, k ? -lo / k : 0.0, after ? hi / after : 0.0});
    const double unevenness = std::fabs((lo + k * d) - (after * d - hi));
    if (best_step == 0 || d < best_step - 1e-12 ||
        (d < best_step + 1e-12 && unevenness < best_unevenness)) {
      best_step = d;
      best_start = -k * d;
      best_unevenness = unevenness;
    }
  }
  *step = best_step;
  return best_start;
}

} // namespace

SlabGeometry slabAround(double heading_degrees, double center_y, double st_half, double uv_half,
                        double uv_distance) {
  const double h = heading_degrees * kPi / 180.0;
  const Vec3 normal{float(std::sin(h)), 0, float(std::cos(h))}; // towards the eye
  const Vec3 right{float(std::cos(h)), 0, float(-std::sin(h))};
  const Vec3 up{0, 1, 0};
  const Vec3 centre{0, float(center_y), 0};
  SlabGeometry g{};
  auto plane = [&](double *corners, Vec3 c, double half) {
    const Vec3 r = right * float(half), u = up * float(half);
    setCorner(corners + 0, c - r + u, 0, 0);
    setCorner(corners + 6, c + r + u, 1, 0);
    setCorner(corners + 12, c + r - u, 1, 1);
    setCorner(corners + 18, c - r - u, 0, 1);
  };
  plane(g.st, centre, st_half);
  plane(g.uv, centre + normal * float(uv_distance), uv_half);
  return g;
}

SlabGeometry slabRect(double heading_degrees, const PlaneRect &st, const PlaneRect &uv,
                      double uv_distance, double st_distance) {
  const double h = heading_degrees * kPi / 180.0;
  const Vec3 normal{float(std::sin(h)), 0, float(std::cos(h))}; // towards the eye
  const Vec3 right{float(std::cos(h)), 0, float(-std::sin(h))};
  const Vec3 up{0, 1, 0};
  SlabGeometry g{};
  auto plane = [&](double *corners, Vec3 c, const PlaneRect &r) {
    auto at = [&](double x, double y) { return c + right * float(x) + up * float(y); };
    setCorner(corners + 0, at(r.x0, r.y1), 0, 0);
    setCorner(corners + 6, at(r.x1, r.y1), 1, 0);
    setCorner(corners + 12, at(r.x1, r.y0), 1, 1);
    setCorner(corners + 18, at(r.x0, r.y0), 0, 1);
  };
  plane(g.st, normal * float(st_distance), st);
  plane(g.uv, normal * float(uv_distance), uv);
  return g;
}

// The eye at `heading` and `elevation` (degrees) of `eyes`, looking at the origin.
Vec3 eyeAt(const EyeRange &eyes, double heading, double elevation) {
  const double h = heading * kPi / 180.0, e = elevation * kPi / 180.0;
  return Vec3{float(std::sin(h) * std::cos(e)), float(std::sin(e)),
              float(std::cos(h) * std::cos(e))} *
         float(eyes.distance);
}

// How far along `normal` from the origin the surface that the eyes see lies, as the
// median over rays from a few of the eyes through the scene's bounding sphere: the depth
// an ST plane through it keeps nearest to most of what is seen (the farther the surface
// from the ST plane, the more neighbouring UV samples disagree about it).
double visibleDepth(const Scene &scene, const EyeRange &eyes, Vec3 normal) {
  std::vector<float> depths;
  constexpr int eye_steps = 4, ray_steps = 40;
  for (int i = 0; i <= eye_steps; i++)
    for (int j = 0; j <= eye_steps; j++) {
      const double heading =
          eyes.heading_min + (eyes.heading_max - eyes.heading_min) * i / eye_steps;
      const Vec3 eye = eyeAt(eyes, heading, eyes.elevation * (2.0 * j / eye_steps - 1.0));
      const Vec3 ahead = normalize(scene.bound_center - eye);
      Vec3 side = normalize(cross(ahead, Vec3{0, 1, 0}));
      const Vec3 up = cross(side, ahead);
      const float spread = scene.bound_radius / length(scene.bound_center - eye);
      for (int a = 0; a < ray_steps; a++)
        for (int b = 0; b < ray_steps; b++) {
          const float x = spread * (2.0f * (a + 0.5f) / ray_steps - 1),
                      y = spread * (2.0f * (b + 0.5f) / ray_steps - 1);
          const Vec3 dir = normalize(ahead + side * x + up * y);
          const float t = sceneTrace(scene, eye, dir, 0.0f, 1e9f);
          if (t > 0)
            depths.push_back(dot(eye + dir * t, normal));
        }
    }
  if (depths.empty())
    return 0;
  std::nth_element(depths.begin(), depths.begin() + long(depths.size() / 2), depths.end());
  return depths[depths.size() / 2];
}

std::vector<SlabGeometry> fitSlabs(const Scene &scene, const std::vector<SlabFit> &fits) {
  const std::vector<Vec3> points = surfacePoints(scene);
  std::vector<SlabGeometry> slabs;
  for (const SlabFit &f : fits) {
    const double h = f.heading * kPi / 180.0;
    const Vec3 normal{float(std::sin(h)), 0, float(std::cos(h))};
    const Vec3 right{float(std::cos(h)), 0, float(-std::sin(h))};
    const double st_distance = f.st_on_surface ? visibleDepth(scene, f.eyes, normal) : 0.0;
    Extent st, uv;
    constexpr int steps = 12; // the eye range is tried at 13 x 13 eyes
    for (int i = 0; i <= steps; i++)
      for (int j = 0; j <= steps; j++) {
        const Vec3 eye = eyeAt(
            f.eyes, f.eyes.heading_min + (f.eyes.heading_max - f.eyes.heading_min) * i / steps,
            f.eyes.elevation * (2.0 * j / steps - 1.0));
        const float eye_n = dot(eye, normal);
        for (const Vec3 &p : points) {
          const Vec3 dir = p - eye;
          const float dir_n = dot(dir, normal);
          if (std::fabs(dir_n) < 1e-6f)
            continue;
          const Vec3 s = eye + dir * ((float(st_distance) - eye_n) / dir_n);
          const Vec3 u = eye + dir * ((float(f.uv_distance) - eye_n) / dir_n);
          st.add(dot(s, right), s.y);
          uv.add(dot(u, right), u.y);
        }
      }
    // The margins cover the surface between the grid's points.
    const PlaneRect st_rect = st.grown(0.01, 0.01);
    PlaneRect uv_rect = uv.grown(0.01, 0.01);
    double du = f.uv_spacing, dv = f.uv_spacing;
    const double u0 = alignedStart(std::min(uv_rect.x0, 0.0), std::max(uv_rect.x1, 0.0), f.nu, &du);
    // v runs downwards: sample 0 at the top.
    const double v0 =
        alignedStart(std::min(-uv_rect.y1, 0.0), std::max(-uv_rect.y0, 0.0), f.nv, &dv);
    uv_rect = {u0, u0 + du * (f.nu - 1), -(v0 + dv * (f.nv - 1)), -v0};
    slabs.push_back(slabRect(f.heading, st_rect, uv_rect, f.uv_distance, st_distance));
  }
  return slabs;
}

std::vector<std::string> builtinSceneNames() {
  return {"dragon", "body", "lion", "test", "textured"};
}

namespace {

// One codebook for the slabs of `mask`. The samples' settings are what
// lfPlanVQ chose (lumarel-convert RAW.lif OUT.lif.zst --vq --quality DB, RAW made by
// lumarel-make scene NAME) for the PSNR the earlier samples had: 35.2 dB (dragon), 38.9 dB
// (body), 35.7 dB (lion); scripts/rd-curves.sh makes the table of docs/compression.md.
LFVQGroup sampleGroup(int mask, int tu, int tv, int ts, int tt, int codewords) {
  LFVQGroup g{};
  g.mask = mask;
  g.settings.tile[0] = tu, g.settings.tile[1] = tv, g.settings.tile[2] = ts,
  g.settings.tile[3] = tt;
  g.settings.codewords = codewords;
  g.settings.train_frac = 0; // automatic, as the plan's trials had it
  return g;
}

} // namespace

bool builtinScene(const std::string &name, BuiltinScene *out) {
  BuiltinScene s;
  s.name = name;
  if (name == "dragon") {
    buildDragon(s.scene);
    s.sample_file = "app.lif";
    s.nu = 20, s.nv = 20, s.ns = 256, s.nt = 272; // the page's first visit within 3 MB
    s.sample_vq = {sampleGroup(0x7, 1, 1, 4, 4, 2048)};
  } else if (name == "body") {
    buildBody(s.scene);
    s.sample_file = "app2.lif";
    s.nu = 20, s.nv = 28, s.ns = 144, s.nt = 272;
    s.sample_vq = {sampleGroup(0x7, 2, 2, 2, 2, 8192)};
  } else if (name == "lion") {
    buildLion(s.scene);
    s.sample_file = "app3.lif";
    s.nu = 20, s.nv = 22, s.ns = s.nt = 160; // within 15 MB with its depth
    s.sample_vq = {sampleGroup(0xff, 1, 1, 4, 4, 2048)};
  } else if (name == "test") {
    buildTest(s.scene);
    s.slabs = frontSlab();
    s.nu = s.nv = 8, s.ns = s.nt = 128;
  } else if (name == "textured") {
    // UV samples 2 x 0.047 / 8 apart: a point at infinity moves 6 ST samples (of 512 across
    // the ST plane's width of 1) from one camera to the next.
    s.slabs = {slabAround(0.0, 0.0, 0.5, 0.047, 1.2)};
    s.nu = s.nv = 9, s.ns = s.nt = 512;
    s.textured = true;
    *out = std::move(s);
    return true;
  } else {
    return false;
  }
  sceneFinish(s.scene);
  if (s.slabs.empty())
    s.slabs = fitSlabs(s.scene, name == "lion" ? lionSlabs(s.nu, s.nv) : sampleSlabs(s.nu, s.nv));
  *out = std::move(s);
  return true;
}
