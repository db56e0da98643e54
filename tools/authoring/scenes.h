// The built-in scenes of lumarel-make and the slab geometry they are seen through.
//
// Geometry follows the viewer's starting camera (eye at z = 2.1 looking at the
// origin, field of view 30 degrees, +y up): each object fits in a sphere of radius
// about 0.55 around the origin, so it fills most of that view. A slab's ST plane runs
// through the object's centre facing the eye; its UV plane lies between the object and
// the eye, parallel to it. The dragon and the body have three slabs fitted to the object
// (fitSlabs) with their UV planes near the eyes they serve, so that an orbit of 66
// degrees either way and 30 degrees up or down keeps the whole object in view, the front
// one drawn last (where their views overlap, the slab whose ST plane lies in the plane
// the object is flattest in wins); the lion has eight fitted slabs all round, each ST
// plane through the surface its eyes see. Plane coordinates run 0..1 across each plane: s and u to
// the viewer's right, t and v downwards, coordinate (0, 0) at the top-left corner.
#pragma once

#include <string>
#include <vector>

#include "lf/vq_plan.h"
#include "tools/authoring/scene_sdf.h"

// The corners of one slab as lfSlabGeometry takes them: per corner x, y, z, w and the
// two plane coordinates; corners in order top-left, top-right, bottom-right,
// bottom-left as seen from the front.
struct SlabGeometry {
  double uv[24];
  double st[24];
};

struct BuiltinScene {
  std::string name;                 // "dragon", "body", "lion", "test"
  std::string sample_file;          // the viewer's sample file it makes ("app.lif"), or ""
  std::vector<LFVQGroup> sample_vq; // how the sample is vector-quantised
  Scene scene;                      // ready to trace (sceneFinish done)
  std::vector<SlabGeometry> slabs;  // slab 0, 1, ... of the light field
  int nu, nv, ns, nt;               // default sample counts per slab
  bool textured = false;            // the textured scene (textured_scene.h): `scene` is empty
};

// Names of the built-in scenes, in the order lumarel-make lists them.
std::vector<std::string> builtinSceneNames();
// The scene called `name`; false for an unknown name.
bool builtinScene(const std::string &name, BuiltinScene *out);

// A slab looking at the origin from `heading_degrees` around the y axis (0: from +z,
// 90: from +x): the ST plane through (0, center_y, 0) with half width st_half, the UV
// plane uv_distance in front of it with half width uv_half.
SlabGeometry slabAround(double heading_degrees, double center_y, double st_half, double uv_half,
                        double uv_distance);

// A rectangle in a slab's plane, in the slab's own frame: x to the viewer's right, y up,
// both from the point where the slab's axis (through the origin, along its heading)
// crosses the plane.
struct PlaneRect {
  double x0, x1, y0, y1;
};

// A slab facing `heading_degrees` (as slabAround) with rectangular planes: the ST plane
// st_distance and the UV plane uv_distance in front of the origin along its heading.
SlabGeometry slabRect(double heading_degrees, const PlaneRect &st, const PlaneRect &uv,
                      double uv_distance, double st_distance = 0);

// The eyes a slab is made for: `distance` from the origin, looking at it, from headings
// heading_min to heading_max and elevations -elevation to +elevation (degrees).
struct EyeRange {
  double heading_min, heading_max;
  double elevation;
  double distance;
};

// How to fit a slab to an object: its heading, the eyes it serves, its UV plane's
// distance, sample counts and the largest spacing of UV samples (plane units).
struct SlabFit {
  double heading;
  EyeRange eyes;
  double uv_distance;
  int nu, nv;
  double uv_spacing;
  bool st_on_surface = false; // the ST plane through the surface its eyes see, not the origin
};

// The slabs of `fits` sized to `scene`: each ST plane just holds every point where a ray
// from one of the eyes to the object's surface crosses it, and the UV plane every point
// where such a ray crosses the UV plane, so each of those eyes sees the whole object
// through the slab. The UV samples are `fit.uv_spacing` apart (more when nu x nv of them
// could not cover the plane otherwise), with one sample on the slab's axis so that an eye
// on that axis sees mostly that sample rather than a blend of neighbours.
std::vector<SlabGeometry> fitSlabs(const Scene &scene, const std::vector<SlabFit> &fits);
