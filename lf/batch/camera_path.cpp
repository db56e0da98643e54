// Camera paths: arcs of the orbit, paths over the camera plane, and sheared views.
#include "lf/camera_path.h"

#include <cmath>
#include <cstring>

#include "lf/camera.h"
#include "lf/field.h"

void lfOrbitArcEye(const double eye[3], const double center[3], double arc, int i, int n,
                   double out[3]) {
  if (arc >= 360.0) {
    lfOrbitEye(eye, center, i, n, out);
    return;
  }
  std::memcpy(out, eye, 3 * sizeof(double));
  if (n <= 1)
    return;
  const double zx = eye[0] - center[0], zz = eye[2] - center[2];
  const double r = std::sqrt(zx * zx + zz * zz);
  // A lower heading is to the left of the eye as it looks at the centre.
  const double heading = lfCameraHeading(eye, center) - arc / 2 + arc * i / (n - 1);
  out[0] = center[0] + r * std::sin(heading * LF_RAD_PER_DEG);
  out[2] = center[2] + r * std::cos(heading * LF_RAD_PER_DEG);
}

namespace {

double distance(const LFVertex &a, const LFVertex &b) {
  const double dx = a.x / a.w - b.x / b.w, dy = a.y / a.w - b.y / b.w, dz = a.z / a.w - b.z / b.w;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

bool lfCameraPlaneReach(double *across, double *up) {
  *across = *up = 0;
  for (int n = 0; n < LF_MAX_SLABS; n++) {
    const LFSlab *slab = lfSlab(n);
    LFVertex c[4];
    if (lfSlabKind(slab) == LF_SLAB_NONE || !lfSlabQuad(slab, LF_UV_PLANE, c))
      continue;
    // Corners in the LIF order go round the quad: 0-1 and 3-2 along u, 0-3 and 1-2 along v.
    *across = 0.8 * 0.25 * (distance(c[0], c[1]) + distance(c[3], c[2]));
    *up = 0.8 * 0.25 * (distance(c[0], c[3]) + distance(c[1], c[2]));
    return std::isfinite(*across) && std::isfinite(*up);
  }
  return false;
}

void lfCameraPathOffset(int path, double across, double up, int i, int n, double *right,
                        double *raise) {
  *right = *raise = 0;
  if (n < 1 || i < 0 || i >= n)
    return;
  if (path == LF_CAMERA_PATH_CIRCLE) {
    const double angle = 2 * 3.14159265358979323846 * i / n;
    *right = across * std::cos(angle);
    *raise = up * std::sin(angle);
    return;
  }
  const int cols = int(std::ceil(std::sqrt(double(n))));
  const int rows = (n + cols - 1) / cols;
  const int row = i / cols;
  const int col = row % 2 == 0 ? i % cols : cols - 1 - i % cols;
  *right = cols > 1 ? across * (2.0 * col / (cols - 1) - 1) : 0;
  *raise = rows > 1 ? up * (1 - 2.0 * row / (rows - 1)) : 0;
}

double lfTrackOffset(double distance, double arc, int i, int n) {
  if (n <= 1)
    return 0;
  return distance * std::tan(arc / 2 * LF_RAD_PER_DEG) * (2.0 * i / (n - 1) - 1);
}

int lfShiftedView(const LFView *view, double right, double raise, LFView *out) {
  double m[16];
  if (view->width < 1 || view->height < 1 || !lfCameraValid(view->eye, view->center) ||
      !(view->fov > 0 && view->fov < 180))
    return 1;
  lfCameraModelMatrix(view->eye, view->center, m);
  const double d[3] = {view->eye[0] - view->center[0], view->eye[1] - view->center[1],
                       view->eye[2] - view->center[2]};
  const double dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // Pixels per unit of the image plane at distance 1, across and up.
  double p[16];
  lfViewProjection(view, p);
  const double across = p[0] * view->width / 2, up = p[5] * view->height / 2;
  *out = *view;
  // Rows 0 and 1 of the model-view matrix are the camera's right and up axes in the world.
  for (int k = 0; k < 3; k++) {
    const double move = right * m[k] + raise * m[4 + k];
    out->eye[k] = view->eye[k] + move;
    out->center[k] = view->center[k] + move;
  }
  // Seen from the moved eye the centre lies right * across / dist pixels to the left.
  out->shift_x = view->shift_x + right * across / dist;
  out->shift_y = view->shift_y + raise * up / dist;
  return 0;
}
