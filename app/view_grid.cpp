// "Grelha de vistas": a slab's camera grid tiled, each tile the view from one camera.
#include "app/view_grid.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/present.h"
#include "app/refine.h"
#include "app/viewer_state.h"
#include "lf/camera.h"
#include "lf/draw.h"
#include "lf/field.h"
#include "lf/view.h"

namespace {

// The grid view of camera (u, v) of the lowest-numbered slab held, w x h pixels.
LFView tileView(int u, int v, int w, int h) {
  LFView view;
  view.camera = LF_CAMERA_GRID;
  view.grid_slab = -1;
  view.grid_u = u;
  view.grid_v = v;
  view.width = w;
  view.height = h;
  view.filter = viewerFilterForLerp(viewer.lerp_mode);
  return view;
}

// `tiles` cameras spread evenly over `count`, the first and the last among them.
void spread(int count, int tiles, int *out) {
  for (int i = 0; i < tiles; i++)
    out[i] = tiles == 1 ? (count - 1) / 2 : int(std::lround(double(i) * (count - 1) / (tiles - 1)));
}

void refuse(const char *why) {
  viewer.view_grid = false;
  viewer.status_note = why;
}

} // namespace

bool viewerGridLayout(int width, int height, ViewerGridLayout *layout) {
  const LFView probe = tileView(0, 0, 1, 1);
  const LFSlab *slab = lfGridViewSlab(&probe);
  int count[4];
  if (!slab || !lfSlabSampleCounts(slab, count))
    return false;
  ViewerGridLayout l;
  l.cols = std::min(count[0], VIEWER_GRID_TILES);
  l.rows = std::min(count[1], VIEWER_GRID_TILES);
  l.width = width;
  l.height = height;
  l.tile_w = width / std::max(1, l.cols);
  l.tile_h = height / std::max(1, l.rows);
  if (l.cols < 1 || l.rows < 1 || l.tile_w < 1 || l.tile_h < 1)
    return false;
  spread(count[0], l.cols, l.u);
  spread(count[1], l.rows, l.v);
  *layout = l;
  return true;
}

void viewerToggleViewGrid() {
  if (viewer.view_grid) {
    viewer.view_grid = false;
    return;
  }
  if (lfSlabCount() == 0) {
    refuse("Grelha de vistas: nenhum campo de luz aberto");
    return;
  }
  viewer.view_grid = true;
}

bool viewerDrawViewGrid() {
  int width, height;
  lfCameraViewport(viewer.win_width, viewer.win_height, viewer.pixel_zoom,
                   viewerRefineFullResolution(), &width, &height);
  ViewerGridLayout l;
  if (!viewerGridLayout(width, height, &l)) {
    refuse("Grelha de vistas: a janela \xC3\xA9 pequena demais ou nenhum plano est\xC3\xA1 "
           "aberto");
    return false;
  }
  // Frame rows count from the bottom: the grid's first row of cameras is the top row of
  // tiles; what the tiles leave over stays black.
  std::vector<uint8_t> frame(size_t(width) * height * LF_PIXEL_BYTES, 0);
  std::vector<uint8_t> tile(size_t(l.tile_w) * l.tile_h * LF_PIXEL_BYTES);
  for (int r = 0; r < l.rows; r++)
    for (int c = 0; c < l.cols; c++) {
      const LFView view = tileView(l.u[c], l.v[r], l.tile_w, l.tile_h);
      if (lfRenderView(&view, tile.data(), tile.size()) != 0) {
        refuse("Grelha de vistas: as c\xC3\xA2maras deste plano n\xC3\xA3o d\xC3\xA3o vistas");
        return false;
      }
      const int y0 = height - (r + 1) * l.tile_h, x0 = c * l.tile_w;
      for (int y = 0; y < l.tile_h; y++)
        std::copy_n(tile.data() + size_t(y) * l.tile_w * LF_PIXEL_BYTES,
                    size_t(l.tile_w) * LF_PIXEL_BYTES,
                    frame.data() + (size_t(y0 + y) * width + x0) * LF_PIXEL_BYTES);
    }
  viewerPresentFrame(0, 0, width, height, 0, 0, frame.data());
  return true;
}

bool viewerViewGridClick(int x, int y) {
  int width, height;
  lfCameraViewport(viewer.win_width, viewer.win_height, viewer.pixel_zoom,
                   viewerRefineFullResolution(), &width, &height);
  ViewerGridLayout l;
  if (x < 0 || y < 0 || x >= viewer.win_width || y >= viewer.win_height ||
      !viewerGridLayout(width, height, &l))
    return false;
  const int c = int(int64_t(x) * width / viewer.win_width) / l.tile_w;
  const int r = int(int64_t(y) * height / viewer.win_height) / l.tile_h;
  if (c >= l.cols || r >= l.rows)
    return false;
  const LFView view = tileView(l.u[c], l.v[r], l.tile_w, l.tile_h);
  double m[16], projection[16];
  LFVertex st[4];
  if (lfViewCamera(&view, m, projection) != 0 ||
      !lfSlabQuad(lfGridViewSlab(&view), LF_ST_PLANE, st))
    return false;
  // The model-view matrix is a rotation and a translation: the eye is -R^T t.
  double eye[3], center[3] = {0, 0, 0};
  for (int j = 0; j < 3; j++)
    eye[j] = -(m[j] * m[3] + m[4 + j] * m[7] + m[8 + j] * m[11]);
  for (const LFVertex &corner : st) {
    center[0] += corner.x / corner.w / 4;
    center[1] += corner.y / corner.w / 4;
    center[2] += corner.z / corner.w / 4;
  }
  if (!lfCameraValid(eye, center))
    return false;
  std::copy_n(eye, 3, viewer.observer);
  std::copy_n(center, 3, viewer.center);
  viewer.view_grid = false;
  return true;
}
