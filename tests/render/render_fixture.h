// Helpers of the renderer tests: hand-made slabs, a camera behind the graphics
// callbacks, and a draw batch that returns the presented frame.
#pragma once

#include <cstdint>
#include <vector>

#include "lf/lf.h"

namespace rtest {

// The camera the test callbacks hand to the draw operator.
struct Camera {
  double model_view[16];
  double projection[16];
  int width = 32, height = 32;
};

// The viewer's camera: observer, centre, field of view in degrees.
Camera viewerCamera(const double eye[3], const double center[3], double fov, int width, int height);

// Installs callbacks that answer get_view with `camera` and keep the presented frame.
void installCamera(const Camera &camera);
// Frames presented since installCamera, oldest first.
const std::vector<std::vector<uint8_t>> &presented();

// Runs one draw batch on the slabs of `mask` with the attribute list (null: empty) and
// returns the presented frame (empty when none was presented).
std::vector<uint8_t> drawFrame(int mask, const double *attrs = nullptr);
// The same with draw method `method` (LF_METHOD_DRAW or LF_METHOD_DRAW_FOCUS).
std::vector<uint8_t> drawFrameWith(int method, int mask, const double *attrs = nullptr);

// Sets one plane of a slab: corners (x, y, z) with w = 1 and plane coordinates
// (0,0), (1,0), (1,1), (0,1) for the corners (x0,y0), (x1,y0), (x1,y1), (x0,y1) at depth z.
void setPlane(LFVertex *quad, double x0, double y0, double x1, double y1, double z);

// The three-slab test geometry around slab[0] set as the worked example with an ST square
// of +-0.7: slab[1] a tilted pair of planes and slab[2] a small one, both overlapping it.
void setOverlappingSlabs(LFSlab **slab);

// The worked-example geometry: UV plane the square +-1 at z = 1, ST plane the square
// +-st_half at z = 0.
void setExampleGeometry(LFSlab *slab, double st_half = 1.0);

} // namespace rtest
