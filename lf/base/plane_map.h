// A slab plane as a map between space and plane coordinates, and the camera as seen from
// space: what drawing with a focus and an eye on (or next to) a slab plane need beyond
// the clip-space work of the slab intersection.
//
// A plane's map is the affine one that the corners 0, 1 and 2 give (positions divided by
// w): X = X0 + a (X1 - X0) + b (X2 - X0) has coordinates c0 + a (c1 - c0) + b (c2 - c0).
// For a point off the plane, coordOf gives the coordinates of its orthogonal projection
// onto it, so coordOf is affine on all of space.
#pragma once

#include "lf/lf.h"

namespace lf {

struct LFPlaneMap {
  bool valid = false;   // corners with w != 0, not collinear, with independent coordinates
  double origin[3];     // X0
  double normal[3];     // unit normal (X1 - X0) x (X2 - X0), normalised
  double offset;        // normal . X0
  double e1[3], e2[3];  // X1 - X0, X2 - X0
  double c0[2];         // coordinates of X0
  double d1[2], d2[2];  // c1 - c0, c2 - c0
  double gram_inv[4];   // inverse of the Gram matrix of e1, e2 (row-major 2 x 2)
  double coord_inv[4];  // inverse of the matrix with columns d1, d2
  double corners[4][2]; // coordinates of the four corners, in order
};

// The map of a quad (four corners; only x, y, z, w and coord are read).
LFPlaneMap planeMap(const LFVertex *quad);

// Plane coordinates of the point X (of its orthogonal projection onto the plane).
void coordOf(const LFPlaneMap &m, const double X[3], double coord[2]);
// The point of the plane with coordinates `coord`.
void pointOf(const LFPlaneMap &m, const double coord[2], double X[3]);
// Signed distance of X from the plane along its normal.
double distanceTo(const LFPlaneMap &m, const double X[3]);
// True when `coord` lies inside the quad's corners' coordinates or on its edges, to a
// tolerance of 1e-6 of the quad's extent; the quad is taken as convex.
bool insideQuad(const LFPlaneMap &m, const double coord[2]);

// The eye's position in object coordinates for an affine model-view matrix (row 3 is
// 0 0 0 1 and the 3 x 3 part invertible). Returns false otherwise.
bool eyePosition(const double *model_view, double eye[3]);
// True for a perspective projection centred at the eye: w = -k z_eye with k > 0 (the
// viewer's camera and every camera of lf/camera.h).
bool perspectiveAtEye(const double *projection);
// For such a projection, the depth in front of the eye at which its front plane
// z + w = 0 meets its axis (0.001 for the viewer's camera), or 0 when there is none.
double nearDistance(const double *projection);

// The camera of a frame seen from object space: for the pixel (column c, row r, row 0 at
// the bottom) the point of its ray at a depth in front of the eye, measured along the
// viewing direction. Available (valid) for an affine model-view matrix and a projection
// whose w does not depend on x or y, with an invertible x-y part: every camera of
// lf/camera.h. For a fixed depth the point is then an affine function of (c, r).
struct LFPixelRays {
  bool valid = false;
  double eye[3];
  double model_view[16], projection[16];
  double inverse[16]; // of model_view
  double center_x, half_width, center_y, half_height;
};

// The rays of the draw state's camera and viewport.
LFPixelRays pixelRays(const double *model_view, const double *projection, double center_x,
                      double half_width, double center_y, double half_height);
// The point of pixel (c, r)'s ray at depth `depth` in front of the eye. Returns false
// when the projection cannot place it (the rays are invalid, or w is not positive there).
bool pointAt(const LFPixelRays &rays, double c, double r, double depth, double X[3]);
// Depth of X in front of the eye along the viewing direction.
double depthOf(const LFPixelRays &rays, const double X[3]);

} // namespace lf
