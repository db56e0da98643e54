// The camera-grid importer: one slab from a regular grid of rectified photographs (all
// cameras on one plane, looking the same way), streamed view by view through the
// create operator.
//
// Mapping. Images come in row-major order: image k is camera column k % cols, row
// k / cols. Camera (col, row) becomes u = col, v = row (u = cols - 1 - col with
// flip_cols, v = rows - 1 - row with flip_rows), so u runs to the right and v
// downwards. Sample (u, v, s, t) is the view's colour at pixel position
//     x = s + (u - (nu - 1) / 2) * shift,   y = t + (v - (nv - 1) / 2) * shift
// in pixels of the (resampled) view, with x to the right and y downwards; positions
// between pixels are interpolated bilinearly and positions outside repeat the edge.
// So a scene point whose disparity between neighbouring views (u to u + 1, v to v + 1)
// is `shift` pixels lands on the same (s, t) in every view: it lies on the ST plane.
//
// Geometry. The ST plane is centred on the origin at z = 0 with the view's aspect, its
// longer side 1.1 (the starting camera's view at that depth); the UV plane lies at
// z = 1.2, `baseline` times the ST plane's longer side across for the larger of the
// two camera spacings.
//
// The importer proper (grid_import.cpp, the library lumarel_grid with the image
// reader) prints nothing and runs no batch: lumarel-make's grid command (importGrid,
// grid_command.cpp) and the Python module's grid_import both stand on it.
#pragma once

#include <string>
#include <vector>

#include "image/image_read.h"
#include "tools/authoring/authoring.h"

// The ranges of --shift (pixels either way) and --baseline (above 0, below this).
constexpr double LF_GRID_MAX_SHIFT = 65536;
constexpr double LF_GRID_MAX_BASELINE = 100;

struct GridOptions {
  int cols = 0, rows = 0;    // cameras across and down
  int width = 0, height = 0; // views resampled to this size; 0: their own (at most 1024)
  double shift = 0.0;        // disparity (pixels of the resampled view) put on the ST plane
  bool flip_rows = false;    // the images' last camera row is the top one
  bool flip_cols = false;    // the images' last camera column is the leftmost one
  double baseline = 1.0;     // UV plane size relative to the ST plane
  // When above 0, the grid's disparity at infinity in pixels of the images per camera
  // step (a folder's documented geometry, grid_folder.h): the importers set `baseline`
  // from it with gridBaselineFor once the views' size is known.
  double infinity_disparity = 0;
};

// The view size a grid of `width` x `height` images gets by default: their own,
// scaled down to at most 1024 pixels per side keeping the aspect.
void gridDefaultSize(int width, int height, int *ns, int *nt);

// The slab geometry of a grid with the given options and view size.
SlabGeometry gridGeometry(const GridOptions &opts, int ns, int nt);

// Resamples an image to w x h (area average when shrinking, bilinear when enlarging).
Image resampleImage(const Image &in, int w, int h);

// Fills one slice of a grid slab from its view (already resampled to ns x nt): ns * nt
// samples of bps (3 or 4) bytes in (s, t) order.
void gridSlice(const Image &view, int u, int v, int nu, int nv, double shift, int bps,
               uint8_t *out);

// Where views come from when they are not image files: view k (row-major, as the image
// list) into *image. Returns false and sets *error (the message the import reports).
using GridViewSource = bool (*)(void *user, size_t k, Image *image, std::string *error);

// The generator over the views; it gets the view of each slice when asked (decoding the
// image file, or from `source`) and resamples it to ns x nt.
struct GridGenerator {
  LFGenerator gen{};
  const std::vector<std::string> *images = nullptr;
  GridViewSource source = nullptr; // when set, views come from here instead of images
  void *source_user = nullptr;
  GridOptions opts;
  int ns = 0, nt = 0;
  std::string error; // the first failure, with the file it concerns
};
void gridGeneratorInit(GridGenerator &g, const std::vector<std::string> *images,
                       const GridOptions &opts, int ns, int nt);
void gridGeneratorInitViews(GridGenerator &g, GridViewSource source, void *user,
                            const GridOptions &opts, int ns, int nt);

// Checks the grid against the number of views: 1 to 65536 cameras each way, as many
// views as cameras. Returns "" or the problem.
std::string gridCheckOptions(const GridOptions &opts, size_t views);
// Reads the images' headers: each must be a readable PNG or JPEG image, all of one size,
// which goes to *width, *height. Returns "" or the problem, naming the file.
std::string gridCheckImages(const std::vector<std::string> &images, int *width, int *height);

// lumarel-make's grid command: checks the options and the images and writes the slab to
// `out` through the authoring batch. Reports problems on standard error naming the file;
// returns 0, 2 for bad input, or the library's failure status.
int importGrid(const std::string &out, const std::vector<std::string> &images,
               const GridOptions &opts, const VQSettings &vq, bool quiet,
               const FieldWriteOptions &write = FieldWriteOptions{});
