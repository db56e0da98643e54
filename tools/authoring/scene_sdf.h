// Signed-distance solids, their smooth union, sphere tracing and shading: the ray
// caster behind the built-in scenes of lumarel-make.
//
// A scene is a list of solids joined by smooth union, in order. Each solid carries its
// colour; where two blend, so do their colours. Distances are in world units; colours
// are linear RGB in 0..1. Everything here is pure and thread-safe: a Scene is only read.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline Vec3 operator*(float k, Vec3 a) { return a * k; }
inline Vec3 mul(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
inline Vec3 normalize(Vec3 a) {
  float l = length(a);
  return l > 0 ? a * (1.0f / l) : a;
}
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 mix(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

enum class SolidKind {
  Sphere,    // centre a, radius r1
  Ellipsoid, // centre a, radii size
  Cone,      // round cone from a (radius r1) to b (radius r2); r1 == r2 is a capsule
  Box,       // centre a, half extents size, corners rounded by r1
  Torus,     // centre a, axis along y, ring radius r1, tube radius r2
};

struct Solid {
  SolidKind kind = SolidKind::Sphere;
  Vec3 a, b; // centre, or the two ends of a cone
  Vec3 size; // ellipsoid radii or box half extents, along the frame below
  Vec3 axis_x{1, 0, 0}, axis_y{0, 1, 0}, axis_z{0, 0, 1}; // orthonormal frame of a box or ellipsoid
  float r1 = 0, r2 = 0;
  Vec3 color;      // albedo, 0..1
  float blend = 0; // smooth-union radius with the solids before it (0: hard union)
  float shine = 0; // specular strength, 0..1
  // Bounding sphere, filled by sceneFinish: the solid lies within it.
  Vec3 bound_center;
  float bound_radius = 0;
};

struct Light {
  Vec3 direction; // towards the light, unit length
  Vec3 color;     // intensity per channel
};

struct Scene {
  std::vector<Solid> solids;
  std::vector<Light> lights; // the first one casts shadows
  Vec3 ambient{0.12f, 0.12f, 0.14f};
  Vec3 background; // colour of rays that miss everything
  bool shadows = true;
  bool antialias = true; // the ray generator smooths edges with extra rays
  float rim = 0.25f;     // strength of the soft rim light on silhouettes (it depends on the view)
  // Bounding sphere of all solids, filled by sceneFinish.
  Vec3 bound_center;
  float bound_radius = 0;
  // A grid of cells over the bounding sphere's cube, filled by sceneFinish: each cell
  // lists, in scene order, the solids that can change the distance anywhere inside it,
  // so a point in the grid measures a few solids rather than all of them.
  Vec3 grid_origin;                  // corner of cell (0, 0, 0)
  float grid_cell = 0;               // cell side; 0 when there is no grid
  int grid_n = 0;                    // cells along each axis
  std::vector<int> grid_first;       // grid_n^3 + 1 offsets into grid_solids
  std::vector<uint16_t> grid_solids; // solid numbers of every cell, cell after cell
};

// Fills the bounding spheres of the solids and of the scene and builds its grid. Call
// once after the solids are added and before tracing.
void sceneFinish(Scene &scene);

// Signed distance from p to one solid (negative inside).
float solidDistance(const Solid &solid, Vec3 p);
// Distance from p to the scene and, when `color` is not null, the colour there.
float sceneDistance(const Scene &scene, Vec3 p, Vec3 *color = nullptr, float *shine = nullptr);
// Marches the ray origin + t dir (dir unit length) through the scene between t_min and
// t_max. Returns the hit distance, or a negative value when the ray misses.
float sceneTrace(const Scene &scene, Vec3 origin, Vec3 dir, float t_min, float t_max);
// Unit surface normal at p (by central differences of the distance).
Vec3 sceneNormal(const Scene &scene, Vec3 p);
// Colour seen along the ray origin + t dir, t >= t_min (dir need not be unit length):
// lit surface or background, gamma-encoded, each channel in 0..1.
Vec3 sceneShade(const Scene &scene, Vec3 origin, Vec3 dir, float t_min = 0.0f);
