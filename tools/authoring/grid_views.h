// A built-in scene photographed by a rectified grid of cameras and laid out as the 4D
// light-field benchmark lays out a scene: the photographs input_Cam000.png ... (row-major
// from the top-left camera), parameters.cfg with the grid and a geometry that gives its
// disparities, and the exact disparity of every camera's pixels, gt_disp_lowres.pfm for
// the centre camera and gt_disp_lowres_Cam000.pfm ... for each (the benchmark's sign:
// pixels per camera step, positive nearer than the focal plane).
//
// The cameras sit on a plane parallel to the scene's first slab's ST plane, where that
// slab's UV plane lies, spread over `baseline` times the ST plane's size; each looks
// through the ST plane (an off-axis frustum, the focal plane at the ST plane's depth), so
// photograph (row, column) is exactly sample slice (u, v) = (column, row) of the light
// field of that camera plane, and lumarel.read_grid(folder) or lumarel-make grid FOLDER
// reads the folder back into that light field, disparities at the same scale.
#pragma once

#include <string>

#include "tools/authoring/scenes.h"

struct GridViewsJob {
  std::string folder;          // made when missing
  int rows = 9, cols = 9;      // cameras
  int width = 64, height = 64; // pixels of a photograph
  double baseline = 0.08;      // the camera grid's size relative to the ST plane's
  int threads = 0;             // ray-casting threads (0: one per hardware thread)
};

// Returns 0, or 1 after one line on standard error naming the file at fault.
int writeGridViews(const BuiltinScene &scene, const GridViewsJob &job);
