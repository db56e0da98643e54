// Headless draw batches for the tools.
#include "tools/common/headless_view.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "lf/camera.h"
#include "lf/draw.h"
#include "lf/lf.h"

namespace {

// The view of the running batch and the frame it presented.
const HeadlessView *g_view = nullptr;
std::vector<uint8_t> *g_frame = nullptr;
double g_model_view[16];

void getView(double *model_view, double *projection, int *x, int *y, int *width, int *height) {
  std::memcpy(model_view, g_model_view, sizeof g_model_view);
  lfCameraProjection(g_view->fov, projection);
  *x = 0;
  *y = 0;
  *width = g_view->width;
  *height = g_view->height;
}

void presentFrame(int, int, int width, int height, int, int, uint8_t *frame) {
  g_frame->assign(frame, frame + size_t(width) * size_t(height) * 4);
}

LFGraphicsCallbacks g_callbacks = {getView, presentFrame};

} // namespace

int headlessRender(const HeadlessView &view, std::vector<uint8_t> *frame) {
  if (int status = lfCameraModelMatrix(view.eye, view.center, g_model_view))
    return status;
  g_view = &view;
  g_frame = frame;
  frame->clear();
  LFGraphicsCallbacks *previous = lf_graphics;
  const bool previous_plane_view = plane_view;
  lfSetGraphics(&g_callbacks);
  plane_view = view.plane_view;
  const double attrs[] = {double(LF_INTERP), double(view.filter), LF_ATTR_END};
  const int banner = lfSetDrawBanner(0);
  lfBegin(LF_ALL_SLABS, nullptr);
  lfDraw(LF_METHOD_DRAW, attrs, nullptr);
  const int status = lfEndStatus();
  lfSetDrawBanner(banner);
  plane_view = previous_plane_view;
  lfSetGraphics(previous);
  g_view = nullptr;
  g_frame = nullptr;
  if (status)
    return status;
  if (frame->empty()) // no slab in memory: nothing was drawn, the frame is black
    frame->assign(size_t(view.width) * size_t(view.height) * 4, 0);
  return 0;
}

std::vector<uint8_t> frameToRGB(const std::vector<uint8_t> &frame, int width, int height) {
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  if (frame.size() >= size_t(width) * size_t(height) * LF_PIXEL_BYTES)
    lfFrameToRGB(frame.data(), width, height, rgb.data(), 3 * width, LF_RGB_TOP_DOWN);
  return rgb;
}

void orbitEye(const double eye[3], const double center[3], int i, int n, double out[3]) {
  const double zx = eye[0] - center[0], zz = eye[2] - center[2];
  const double r = std::sqrt(zx * zx + zz * zz);
  const double theta = (lfCameraHeading(eye, center) - 360.0 * i / n) * LF_RAD_PER_DEG;
  out[0] = center[0] + r * std::sin(theta);
  out[1] = eye[1];
  out[2] = center[2] + r * std::cos(theta);
  if (i == 0)
    std::memcpy(out, eye, 3 * sizeof(double));
}

std::string numberedPath(const std::string &path, int i) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "-%03d", i);
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1))
    return path + suffix;
  return path.substr(0, dot) + suffix + path.substr(dot);
}
