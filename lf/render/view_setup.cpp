// What a view asks of the renderer before any drawing: the size of its frame, whether the
// focus method draws it, and the eyes of an orbit around its centre.
#include <cmath>
#include <cstring>

#include "lf/base/checked_size.h"
#include "lf/draw.h"
#include "lf/render/draw_state.h"
#include "lf/view.h"

bool lfViewUsesFocus(const LFView *view) {
  return view->focus != 0 || view->focus_by_disparity || view->aperture != 0 ||
         view->depth_correct || view->depth_view;
}

size_t lfViewFrameBytes(const LFView *view) {
  if (view->width <= 0 || view->height <= 0)
    return 0;
  const int64_t bytes = lfSaturatedProduct({view->width, view->height, LF_PIXEL_BYTES});
  return bytes <= LF_MAX_FRAME_BYTES ? size_t(bytes) : 0;
}

void lfViewProjection(const LFView *view, double m[16]) {
  lfCameraProjection(view->fov, m);
  if (view->width <= 0 || view->height <= 0)
    return;
  if (view->square_pixels)
    m[0] = m[5] * view->height / view->width;
  // x_ndc = (m0 xe + m2 ze) / -ze: m2 = -2 shift / width moves the picture right by shift.
  m[2] = -2 * view->shift_x / view->width;
  m[6] = -2 * view->shift_y / view->height;
}

void lfOrbitEye(const double eye[3], const double center[3], int i, int n, double out[3]) {
  const double zx = eye[0] - center[0], zz = eye[2] - center[2];
  const double r = std::sqrt(zx * zx + zz * zz);
  const double theta = (lfCameraHeading(eye, center) - 360.0 * i / n) * LF_RAD_PER_DEG;
  out[0] = center[0] + r * std::sin(theta);
  out[1] = eye[1];
  out[2] = center[2] + r * std::cos(theta);
  if (i == 0)
    std::memcpy(out, eye, 3 * sizeof(double));
}
