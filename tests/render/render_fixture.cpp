/*
 * Lets tests draw through the library's public calls and keep the resulting images in memory.
 * installCamera stores a camera and registers two callbacks: one hands that camera to the library,
 * the other appends a copy of the presented frame to a list. The draw helpers then run a begin,
 * draw and end sequence and return the newest entry. Camera and list are shared by the whole
 * program, so install a camera before drawing.
 */
#include "tests/render/render_fixture.h"

#include <cstdlib>
#include <cstring>

#include "lf/camera.h"
#include "lf/context.h"

namespace rtest {

namespace {

Camera g_camera;
std::vector<std::vector<uint8_t>> g_frames;

void getView(double *mv, double *proj, int *x, int *y, int *w, int *h) {
  std::memcpy(mv, g_camera.model_view, sizeof g_camera.model_view);
  std::memcpy(proj, g_camera.projection, sizeof g_camera.projection);
  *x = 0;
  *y = 0;
  *w = g_camera.width;
  *h = g_camera.height;
}

void presentFrame(int, int, int w, int h, int, int, uint8_t *frame) {
  // A deep copy at four bytes per pixel, so later draws into the same buffer don't alter frames
  // already recorded.
  g_frames.emplace_back(frame, frame + size_t(w) * h * 4);
}

LFGraphicsCallbacks g_callbacks = {getView, presentFrame};

} // namespace

Camera viewerCamera(const double eye[3], const double center[3], double fov, int width,
                    int height) {
  Camera c;
  lfCameraModelMatrix(eye, center, c.model_view);
  lfCameraProjection(fov, c.projection);
  c.width = width;
  c.height = height;
  return c;
}

void installCamera(const Camera &camera) {
  g_camera = camera;
  // Empties the list that presented() refers to, so references to earlier frames end here.
  g_frames.clear();
  lfSetGraphics(&g_callbacks);
}

const std::vector<std::vector<uint8_t>> &presented() { return g_frames; }

std::vector<uint8_t> drawFrame(int mask, const double *attrs) {
  return drawFrameWith(LF_METHOD_DRAW, mask, attrs);
}

std::vector<uint8_t> drawFrameWith(int method, int mask, const double *attrs) {
  // Remembered so that a draw that presents nothing returns an empty vector instead of an older
  // frame.
  const size_t before = g_frames.size();
  // A null attrs becomes a list holding just the end marker.
  const double empty[] = {LF_ATTR_END};
  lfBegin(mask, nullptr);
  lfDraw(method, attrs ? attrs : empty, nullptr);
  lfEnd();
  if (g_frames.size() == before)
    return {};
  return g_frames.back();
}

void setPlane(LFVertex *quad, double x0, double y0, double x1, double y1, double z) {
  // Corners run counter-clockwise from (x0, y0) when x0 < x1 and y0 < y1, and the plane
  // coordinates below follow the same order.
  const double xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  const double st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int k = 0; k < 4; k++) {
    quad[k] = LFVertex{};
    quad[k].x = xy[k][0];
    quad[k].y = xy[k][1];
    quad[k].z = z;
    quad[k].w = 1;
    quad[k].coord[0] = st[k][0];
    quad[k].coord[1] = st[k][1];
  }
}

void setOverlappingSlabs(LFSlab **slab) {
  // Fills entries 1 and 2 and leaves entry 0 alone, so the array needs at least three.
  setPlane(slab[1]->uv_quad, -0.5, -1.2, 1.4, 0.9, 1.1);
  setPlane(slab[1]->st_quad, -0.3, -0.8, 0.9, 0.5, -0.2);
  setPlane(slab[2]->uv_quad, -0.3, -0.3, 0.3, 0.3, 1.0);
  setPlane(slab[2]->st_quad, -0.2, -0.25, 0.2, 0.25, 0.1);
}

void setExampleGeometry(LFSlab *slab, double st_half) {
  setPlane(slab->uv_quad, -1, -1, 1, 1, 1);
  setPlane(slab->st_quad, -st_half, -st_half, st_half, st_half, 0);
}

} // namespace rtest
