// The built-in scenes of lumarel-make and the slab geometry they are seen through.
//
// Geometry follows the viewer's starting camera (eye at z = 2.1 looking at the
// origin, field of view 30 degrees, +y up): each object fits in a sphere of radius
// about 0.55 around the origin, so it fills most of that view. A slab's ST plane runs
// through the object's centre facing the eye; its UV plane lies between the object and
// the eye, parallel to it. Plane coordinates run 0..1 across each plane: s and u to the
// viewer's right, t and v downwards, coordinate (0, 0) at the top-left corner.
#pragma once

#include <string>
#include <vector>

#include "tools/authoring/scene_sdf.h"

// The corners of one slab as lfSlabGeometry takes them: per corner x, y, z, w and the
// two plane coordinates; corners in order top-left, top-right, bottom-right,
// bottom-left as seen from the front.
struct SlabGeometry {
  double uv[24];
  double st[24];
};

struct BuiltinScene {
  std::string name;                // "dragon", "body", "lion", "test"
  std::string sample_file;         // the viewer's sample file it makes ("app.lif"), or ""
  Scene scene;                     // ready to trace (sceneFinish done)
  std::vector<SlabGeometry> slabs; // slab 0, 1, ... of the light field
  int nu, nv, ns, nt;              // default sample counts per slab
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
