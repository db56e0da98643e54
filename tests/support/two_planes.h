// A light field of a scene with depth, for the focus tests: two textured planes, a front
// one over the left half of the view and a back one behind everything, between and beyond
// a slab's planes placed as the viewer's sample fields place them (UV plane +-0.65 at
// z = 1.2, ST plane +-0.56 at z = 0). Each sample is the colour of the first plane its ray
// meets.
#pragma once

#include "lf/lf.h"

namespace lftest {

constexpr double TWO_PLANES_FRONT_Z = 0.3; // x < 0 only
constexpr double TWO_PLANES_BACK_Z = -0.4; // everywhere
constexpr double TWO_PLANES_EYE_Z = 2.1;   // the starting camera's eye: depths 1.8 and 2.5

// Makes a fresh context holding the scene as slab 0 of nu x nv x ns x nt raw RGB samples.
// Returns lfStatus() of the create batch.
int makeTwoPlaneField(int nu, int nv, int ns, int nt);

// The exact disparity (lf/depth.h) of sample (u, v, s, t) of slab 0 of such a field.
double twoPlaneDisparity(const LFSlab *slab, int u, int v, int s, int t);
// Gives slab 0 of such a field its exact depth (confidence 1). Returns lfSetDepth's result.
int setTwoPlaneDepth(LFSlab *slab);

} // namespace lftest
