// Folders of camera-grid photographs, recognised by their names: which files are the
// views, in which order, how many rows and columns, which way the grid runs, and the
// geometry a folder documents. lumarel-make grid FOLDER and lumarel.read_grid stand on it.
//
// Layouts, tried in this order:
//   - "benchmark": the 4D light-field benchmark's scene folder: parameters.cfg (num_cams_x,
//     num_cams_y, and for the geometry baseline_mm, focal_length_mm, sensor_size_mm,
//     focus_distance_m and image_resolution_x_px / _y_px) beside input_Cam000.png ...,
//     numbered row-major from the top-left camera. The grid's disparity at infinity is
//     the benchmark's: baseline x focal length / focus distance / sensor size x the
//     longer image side, in pixels per camera step, so the light field's disparities
//     (and a focus by disparity) are the benchmark's, 0 at its focus distance.
//   - "rows and columns": names that carry the camera's row and column, as camera-array
//     archives name them: out_RR_CC_Y_X.jpg (with the camera's position), view_RR_CC.png,
//     RR_CC.png; every (row, column) of the grid once. Where the names carry positions
//     (y down, x right, as image coordinates run), a row or column order against them
//     is flipped (the knights grid runs against both).
//   - "numbered": one running number per name, in row-major order (view_000.png ...);
//     a square grid unless the caller gives the grid.
// Views are PNG or JPEG files (by their names' endings: .png, .jpg, .jpeg, any case);
// other files are not looked at.
#pragma once

#include <string>
#include <vector>

#include "tools/authoring/grid_import.h"

struct GridFolder {
  std::string layout;              // "benchmark", "rows and columns" or "numbered"
  std::vector<std::string> images; // the views, row-major as the importer takes them
  int rows = 0, cols = 0;
  bool flip_rows = false, flip_cols = false;
  // The grid's disparity at infinity in pixels of the folder's views per camera step,
  // when the folder documents its geometry; 0 when it does not.
  double infinity_disparity = 0;
};

// Reads the folder. `rows` and `cols` (0: not given) say the grid of a "numbered"
// folder and must agree with what the names say otherwise. Returns "" and fills *out,
// or the problem (naming the folder or the file).
std::string gridFolderRead(const std::string &folder, int rows, int cols, GridFolder *out);

// The `baseline` (GridOptions) that gives a grid imported at ns x nt samples from views
// `width` pixels wide the disparity at infinity `infinity_disparity` (pixels of those
// views per camera step).
double gridBaselineFor(const GridOptions &opts, int width, int ns, int nt,
                       double infinity_disparity);
