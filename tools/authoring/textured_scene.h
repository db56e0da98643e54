// The "textured" scene of lumarel-make: a light field of the kind light-field depth
// benchmarks are made of, with its exact depth. Textured Lambertian solids (planes, slanted
// boards, a sphere, a box, thin rods) in front of a textured wall, lit by one directional
// light, seen from a 9 x 9 grid of cameras whose ST plane (the focal plane) runs through
// the middle of the scene: at 512 x 512 samples the disparities span about -3.4 to +1.9 ST
// samples per UV step. One board holds a patch of plain colour (no texture), another a
// fine texture; the rods are 2 to 4 samples wide.
//
// Every surface is intersected analytically, so the depth of a sample's ray is exact; the
// colour of a sample is a blur of many rays around it (from the same UV point), as a
// camera's pixel sees. Colours depend on the point hit only
// (Lambertian), never on the view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lf/lf.h"
#include "tools/authoring/authoring.h"
#include "tools/authoring/scenes.h"

struct TexturedScene; // built once, read by any number of threads

// The scene (built on the first call, shared afterwards).
const TexturedScene &texturedScene();

// What the ray origin + x dir (x > 0; dir need not be unit length) meets first: its
// distance x in units of dir, or -1 when it meets nothing (which no ray of the slab does:
// the wall is everywhere behind).
double texturedTrace(const TexturedScene &scene, const double origin[3], const double dir[3]);

// The colour seen along the ray, each channel 0..1.
void texturedShade(const TexturedScene &scene, const double origin[3], const double dir[3],
                   float rgb[3]);

// Fills slice (u, v) of `slab` (ns * nt samples of `bps` = 3 or 4 bytes, alpha 255) with
// the scene's colours: 4 x 4 rays per sample (each jittered within its own part of the
// sample's cell of the ST plane), weighted by a Gaussian of half a sample's width, as a
// camera's lens and pixels blur what they see. False for a degenerate slab.
bool texturedSlice(const TexturedScene &scene, const LFSlab *slab, int u, int v, int bps,
                   uint8_t *out, int threads);

// The exact disparity of every sample of `slab` (lf/depth.h; nu * nv * ns * nt values in
// sample order): the surface that the ray through the sample's ST point meets first.
// False for a slab whose planes give no disparity.
bool texturedDepth(const TexturedScene &scene, const LFSlab *slab, int threads,
                   std::vector<float> *disparity);

// Authors the scene into `out` through one slab (builtinScene("textured") gives the scene's
// own: the UV plane at z = 1.2, the ST plane through z = 0, both facing +z) with `nu` x
// `nv` x `ns` x `nt` samples, vector-quantised as `vq` asks, and with `depth` its exact
// depth (every sample known: no confidence channel). Returns 0, or a failure status after
// a one-line report.
int makeTexturedScene(const std::string &out, const SlabGeometry &slab_geometry, int nu, int nv,
                      int ns, int nt, const VQSettings &vq, bool depth, int threads, bool quiet);
