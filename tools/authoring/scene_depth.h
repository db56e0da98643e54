// The exact depth of a ray-cast scene's light field, for measuring estimates against: for
// every sample, the surface its ray meets first, as a disparity (lf/depth.h).
#pragma once

#include <vector>

#include "lf/lf.h"
#include "tools/authoring/scene_sdf.h"
#include "tools/common/write_options.h"

// Fills disparity and confidence (nu * nv * ns * nt values each, in sample order) for
// `slab` over `scene`: the disparity of the point where each sample's ray (from its UV
// point towards its ST point) first meets a surface, with confidence 1; rays that meet
// nothing get the disparity of infinity with confidence 0. `threads` workers (0: one per
// hardware thread). Returns false for a slab whose planes give no disparity.
bool sceneDepth(const Scene &scene, const LFSlab *slab, int threads, std::vector<float> *disparity,
                std::vector<float> *confidence);

// Gives every slab of the LIF file at `path` (written from `scene`) its exact depth
// (sceneDepth) and writes the field to `out` (which may be `path`) as
// `write` says. Reports problems on standard error; returns 0 or the library's failure
// status.
int addSceneDepth(const Scene &scene, const char *path, const char *out, int threads,
                  const FieldWriteOptions &write);
