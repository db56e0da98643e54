// Signed-distance solids, sphere tracing and shading.
#include "tools/authoring/scene_sdf.h"

#include <algorithm>
#include <limits>

namespace {

Vec3 absv(Vec3 a) { return {std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)}; }
Vec3 maxv(Vec3 a, float k) { return {std::max(a.x, k), std::max(a.y, k), std::max(a.z, k)}; }

// Round cone between a (radius r1) and b (radius r2), exact.
float roundCone(Vec3 p, Vec3 a, Vec3 b, float r1, float r2) {
  const Vec3 ba = b - a;
  const float l2 = dot(ba, ba);
  if (l2 < 1e-12f)
    return length(p - a) - std::max(r1, r2);
  const float rr = r1 - r2;
  const float a2 = l2 - rr * rr;
  const float il2 = 1.0f / l2;
  const Vec3 pa = p - a;
  const float y = dot(pa, ba);
  const float z = y - l2;
  const Vec3 w = pa * l2 - ba * y;
  const float x2 = dot(w, w);
  const float y2 = y * y * l2;
  const float z2 = z * z * l2;
  const float k = (rr > 0 ? 1.0f : rr < 0 ? -1.0f : 0.0f) * rr * rr * x2;
  if ((z > 0 ? 1.0f : z < 0 ? -1.0f : 0.0f) * a2 * z2 > k)
    return std::sqrt(x2 + z2) * il2 - r2;
  if ((y > 0 ? 1.0f : y < 0 ? -1.0f : 0.0f) * a2 * y2 < k)
    return std::sqrt(x2 + y2) * il2 - r1;
  return (std::sqrt(x2 * a2 * il2) + y * rr) * il2 - r1;
}

float ellipsoid(Vec3 p, Vec3 r) {
  const Vec3 q{p.x / r.x, p.y / r.y, p.z / r.z};
  const Vec3 q2{q.x / r.x, q.y / r.y, q.z / r.z};
  const float k0 = length(q);
  const float k1 = length(q2);
  return k1 > 0 ? k0 * (k0 - 1.0f) / k1 : -std::min(r.x, std::min(r.y, r.z));
}

// Smooth minimum of two distances with blend radius k; h (0..1) is the share of a.
float smoothMin(float a, float b, float k, float *h) {
  if (k <= 0) {
    *h = a <= b ? 1.0f : 0.0f;
    return std::min(a, b);
  }
  const float t = std::clamp(0.5f + 0.5f * (b - a) / k, 0.0f, 1.0f);
  *h = t;
  return b + (a - b) * t - k * t * (1.0f - t);
}

float toGamma(float c) { return std::pow(std::clamp(c, 0.0f, 1.0f), 1.0f / 2.2f); }

// Softened visibility of the light from p towards l (0 in shadow, 1 lit).
float softShadow(const Scene &scene, Vec3 p, Vec3 l) {
  float res = 1.0f, t = 0.01f;
  // Past the far side of the scene's bounding sphere the ray meets nothing more.
  const Vec3 oc = p - scene.bound_center;
  const float b = dot(oc, l);
  const float t_out =
      -b + std::sqrt(std::max(0.0f, b * b - dot(oc, oc) + scene.bound_radius * scene.bound_radius));
  for (int i = 0; i < 40 && t < std::min(2.5f, t_out); i++) {
    const float d = sceneDistance(scene, p + l * t);
    if (d < 1e-4f)
      return 0.0f;
    res = std::min(res, 10.0f * d / t);
    t += std::clamp(d, 0.01f, 0.2f);
  }
  return std::clamp(res, 0.0f, 1.0f);
}

// Ambient occlusion from a few probes along the normal (1 open, towards 0 occluded).
float occlusion(const Scene &scene, Vec3 p, Vec3 n) {
  float occ = 0.0f, weight = 1.0f;
  for (int i = 1; i <= 4; i++) {
    const float h = 0.02f + 0.05f * i;
    occ += (h - sceneDistance(scene, p + n * h)) * weight;
    weight *= 0.7f;
  }
  return std::clamp(1.0f - 2.0f * occ, 0.0f, 1.0f);
}

// The smooth union of the solids numbered in [list, list_end), in scene order, or of all
// solids when list is null.
float distanceOf(const Scene &scene, const uint16_t *list, const uint16_t *list_end, Vec3 p,
                 Vec3 *color, float *shine) {
  float best = std::numeric_limits<float>::max();
  Vec3 c{};
  float sh = 0;
  bool first = true;
  const size_t count = list ? size_t(list_end - list) : scene.solids.size();
  for (size_t i = 0; i < count; i++) {
    const Solid &s = scene.solids[list ? list[i] : i];
    // Both the distance to the bounding sphere and the solid's own distance are lower
    // bounds of the true distance; the larger is the better one (an ellipsoid's falls far
    // short away from it). So a solid whose bounding sphere lies farther than the blend
    // radius beyond the best distance changes nothing: skipping it is exact.
    const float bound = length(p - s.bound_center) - s.bound_radius;
    if (!first && bound >= best + s.blend)
      continue;
    const float d = std::max(solidDistance(s, p), bound);
    if (first) {
      best = d, c = s.color, sh = s.shine, first = false;
      continue;
    }
    float h;
    best = smoothMin(d, best, s.blend, &h);
    if (color) {
      c = mix(c, s.color, h);
      sh = sh + (s.shine - sh) * h;
    }
  }
  if (color)
    *color = c;
  if (shine)
    *shine = sh;
  return best;
}

// Cells of the grid along each axis: fine enough that a cell near the surface lists a
// handful of solids, coarse enough to build in a few milliseconds.
constexpr int kGridCells = 48;

// The grid spans the cube [lo, hi] (the scene's bounding sphere's, so that every
// point a trace or a shadow ray measures lies inside). For every cell, the solids that
// can matter inside it. No point of a cell (centre c,
// half diagonal h) is farther from the nearest solid than the nearest solid's distance
// at c plus h, so a solid whose bounding sphere stays farther than that, plus its blend
// radius, changes neither the distance nor the colour anywhere in the cell. The margin
// covers the distance bounds that are not exact (ellipsoids, blends).
void buildGrid(Scene &scene, Vec3 lo, Vec3 hi) {
  scene.grid_cell = 0;
  scene.grid_n = 0;
  scene.grid_first.clear();
  scene.grid_solids.clear();
  if (scene.solids.size() > 65535)
    return;
  const float side = std::max(hi.x - lo.x, std::max(hi.y - lo.y, hi.z - lo.z));
  if (!(side > 0))
    return;
  const int n = kGridCells;
  const float cell = side / float(n);
  const float h = 0.5f * cell * std::sqrt(3.0f);
  scene.grid_origin = lo;
  scene.grid_first.reserve(size_t(n) * n * n + 1);
  // A solid's distance stays in the sum through every later blend: what it can change
  // reaches as far as the widest blend from it on.
  std::vector<float> reach_blend(scene.solids.size());
  float widest = 0;
  for (size_t i = scene.solids.size(); i-- > 0;)
    reach_blend[i] = widest = std::max(widest, scene.solids[i].blend);
  for (int z = 0; z < n; z++)
    for (int y = 0; y < n; y++)
      for (int x = 0; x < n; x++) {
        scene.grid_first.push_back(int(scene.grid_solids.size()));
        const Vec3 c = lo + Vec3{float(x) + 0.5f, float(y) + 0.5f, float(z) + 0.5f} * cell;
        // Some distances (thin ellipsoids) fall far short of the truth away from the
        // surface; the bounding sphere's is then the better of the two bounds.
        float nearest = std::numeric_limits<float>::max();
        for (const Solid &s : scene.solids)
          nearest = std::min(
              nearest, std::max(solidDistance(s, c), length(c - s.bound_center) - s.bound_radius));
        const float reach = nearest + 2.0f * h + 0.25f * cell;
        for (size_t i = 0; i < scene.solids.size(); i++) {
          const Solid &s = scene.solids[i];
          if (length(c - s.bound_center) - s.bound_radius - h < reach + reach_blend[i])
            scene.grid_solids.push_back(uint16_t(i));
        }
      }
  scene.grid_first.push_back(int(scene.grid_solids.size()));
  scene.grid_cell = cell;
  scene.grid_n = n;
}

} // namespace

float solidDistance(const Solid &s, Vec3 p) {
  // Boxes and ellipsoids are measured in their own frame.
  auto local = [&](Vec3 q) {
    const Vec3 d = q - s.a;
    return Vec3{dot(d, s.axis_x), dot(d, s.axis_y), dot(d, s.axis_z)};
  };
  switch (s.kind) {
  case SolidKind::Sphere: return length(p - s.a) - s.r1;
  case SolidKind::Ellipsoid: return ellipsoid(local(p), s.size);
  case SolidKind::Cone: return roundCone(p, s.a, s.b, s.r1, s.r2);
  case SolidKind::Box: {
    const Vec3 q = absv(local(p)) - s.size;
    return length(maxv(q, 0.0f)) + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f) - s.r1;
  }
  case SolidKind::Torus: {
    const Vec3 d = p - s.a;
    const float qx = std::sqrt(d.x * d.x + d.z * d.z) - s.r1;
    return std::sqrt(qx * qx + d.y * d.y) - s.r2;
  }
  }
  return std::numeric_limits<float>::max();
}

void sceneFinish(Scene &scene) {
  Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (Solid &s : scene.solids) {
    switch (s.kind) {
    case SolidKind::Sphere: s.bound_center = s.a, s.bound_radius = s.r1; break;
    case SolidKind::Ellipsoid:
      s.bound_center = s.a, s.bound_radius = std::max(s.size.x, std::max(s.size.y, s.size.z));
      break;
    case SolidKind::Cone:
      s.bound_center = (s.a + s.b) * 0.5f;
      s.bound_radius = 0.5f * length(s.b - s.a) + std::max(s.r1, s.r2);
      break;
    case SolidKind::Box: s.bound_center = s.a, s.bound_radius = length(s.size) + s.r1; break;
    case SolidKind::Torus: s.bound_center = s.a, s.bound_radius = s.r1 + s.r2; break;
    }
    const Vec3 c = s.bound_center;
    const float r = s.bound_radius;
    lo = {std::min(lo.x, c.x - r), std::min(lo.y, c.y - r), std::min(lo.z, c.z - r)};
    hi = {std::max(hi.x, c.x + r), std::max(hi.y, c.y + r), std::max(hi.z, c.z + r)};
  }
  if (scene.solids.empty()) {
    scene.bound_center = {};
    scene.bound_radius = 0;
    return;
  }
  scene.bound_center = (lo + hi) * 0.5f;
  scene.bound_radius = 0.0f;
  for (const Solid &s : scene.solids)
    scene.bound_radius =
        std::max(scene.bound_radius, length(s.bound_center - scene.bound_center) + s.bound_radius);
  const Vec3 r{scene.bound_radius, scene.bound_radius, scene.bound_radius};
  buildGrid(scene, scene.bound_center - r, scene.bound_center + r);
}

float sceneDistance(const Scene &scene, Vec3 p, Vec3 *color, float *shine) {
  if (scene.grid_cell > 0) {
    const Vec3 g = (p - scene.grid_origin) * (1.0f / scene.grid_cell);
    const int n = scene.grid_n;
    if (g.x >= 0 && g.y >= 0 && g.z >= 0 && g.x < n && g.y < n && g.z < n) {
      const size_t cell = (size_t(g.z) * n + size_t(g.y)) * n + size_t(g.x);
      const uint16_t *first = scene.grid_solids.data() + scene.grid_first[cell];
      return distanceOf(scene, first, scene.grid_solids.data() + scene.grid_first[cell + 1], p,
                        color, shine);
    }
  }
  return distanceOf(scene, nullptr, nullptr, p, color, shine);
}

float sceneTrace(const Scene &scene, Vec3 origin, Vec3 dir, float t_min, float t_max) {
  if (scene.solids.empty())
    return -1.0f;
  // Clip the ray to the scene's bounding sphere.
  const Vec3 oc = origin - scene.bound_center;
  const float b = dot(oc, dir);
  const float c = dot(oc, oc) - scene.bound_radius * scene.bound_radius;
  const float disc = b * b - c;
  if (disc < 0)
    return -1.0f;
  const float root = std::sqrt(disc);
  float t = std::max(t_min, -b - root);
  t_max = std::min(t_max, -b + root);
  for (int i = 0; i < 160 && t <= t_max; i++) {
    const float d = sceneDistance(scene, origin + dir * t);
    if (d < 2e-4f * (1.0f + t))
      return t;
    t += d * 0.9f; // the ellipsoid and blended distances are bounds, not exact
  }
  return -1.0f;
}

Vec3 sceneNormal(const Scene &scene, Vec3 p) {
  const float e = 5e-4f;
  const Vec3 k1{1, -1, -1}, k2{-1, -1, 1}, k3{-1, 1, -1}, k4{1, 1, 1};
  return normalize(k1 * sceneDistance(scene, p + k1 * e) + k2 * sceneDistance(scene, p + k2 * e) +
                   k3 * sceneDistance(scene, p + k3 * e) + k4 * sceneDistance(scene, p + k4 * e));
}

Vec3 sceneShade(const Scene &scene, Vec3 origin, Vec3 dir, float t_min) {
  dir = normalize(dir);
  const float t = sceneTrace(scene, origin, dir, t_min, 1e30f);
  if (t < 0)
    return scene.background;
  const Vec3 p = origin + dir * t;
  Vec3 albedo;
  float shine;
  sceneDistance(scene, p, &albedo, &shine);
  const Vec3 n = sceneNormal(scene, p);
  const Vec3 view = dir * -1.0f;
  const float ao = occlusion(scene, p, n);

  Vec3 light = scene.ambient * ao;
  Vec3 specular{};
  for (size_t i = 0; i < scene.lights.size(); i++) {
    const Light &l = scene.lights[i];
    const float diffuse = dot(n, l.direction);
    if (diffuse <= 0)
      continue;
    float vis = 1.0f;
    if (i == 0 && scene.shadows)
      vis = softShadow(scene, p + n * 2e-3f, l.direction);
    light = light + l.color * (diffuse * vis);
    const Vec3 h = normalize(l.direction + view);
    const float s = std::pow(std::max(dot(n, h), 0.0f), 40.0f) * shine * vis;
    specular = specular + l.color * s;
  }
  // A soft rim keeps silhouettes readable against the dark background.
  const float rim = std::pow(1.0f - std::clamp(dot(n, view), 0.0f, 1.0f), 3.0f) * scene.rim * ao;
  const Vec3 lit = mul(albedo, light) + specular + Vec3{rim, rim, rim * 1.1f};
  return {toGamma(lit.x), toGamma(lit.y), toGamma(lit.z)};
}
