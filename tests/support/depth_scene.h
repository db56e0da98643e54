// Light fields for the depth estimator's tests, whose disparity is known sample by sample:
// a textured back plane behind everything, and in front of it, at one depth, a textured
// plane over the left of the view and a thin upright bar. A square of plain colour can
// sit on the back plane. Every sample is the colour of the point its ray meets first
// (one ray, no blur: a sample on an edge belongs wholly to one side), and the textures
// are sums of sines a few samples long or more, so that matching has no false minima
// near the true one.
#pragma once

#include "lf/lf.h"

namespace lftest {

struct DepthScene {
  int nu = 9, nv = 9, ns = 64, nt = 64;
  double uv_half = 0.2; // half the UV plane's width (at z = 1.2; the ST plane is +-0.56 at 0)
  double front_x = -1;  // the front plane covers x < front_x (-1: none)
  double bar_x0 = 0, bar_x1 = 0; // the bar, in the front plane, over bar_x0 <= x < bar_x1
  double patch_x = 0, patch_y = 0, patch_half = 0; // the plain square on the back plane
};

constexpr double DEPTH_SCENE_FRONT_Z = 0.3, DEPTH_SCENE_BACK_Z = -0.4;

// Makes a fresh context holding the scene as slab 0 (raw RGB). Returns lfStatus() of the
// create batch.
int makeDepthScene(const DepthScene &scene);

// The exact disparity (lf/depth.h) of sample (u, v, s, t) of slab 0 of such a field.
double depthSceneDisparity(const DepthScene &scene, const LFSlab *slab, int u, int v, int s, int t);

// Whether the ray of sample (u, v, s, t) meets the plain square.
bool depthScenePlain(const DepthScene &scene, int u, int v, int s, int t);

} // namespace lftest
