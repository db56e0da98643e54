// Which slabs a view sees: slab intersection alone, without drawing.
#include <cmath>
#include <cstring>

#include "lf/render/slab_intersect.h"
#include "lf/status.h"
#include "lf/view.h"

namespace {

// Area of a polygon of normalised device points, in pixels of a width x height frame.
double pixelArea(const LFPolyVertex *v, int n, int width, int height) {
  double twice = 0;
  for (int i = 0; i < n; i++) {
    const LFPolyVertex &a = v[i], &b = v[(i + 1) % n];
    twice += a.x * b.y - b.x * a.y;
  }
  // Normalised -1..1 spans width - 1 pixels (pixel centres at the ends).
  return std::fabs(twice) / 2 * (width - 1) / 2.0 * (height - 1) / 2.0;
}

} // namespace

int lfViewVisibleSlabs(const LFView *view) {
  if (lfViewFrameBytes(view) == 0)
    return -1;
  if (view->camera != LF_CAMERA_GRID && !lfCameraValid(view->eye, view->center))
    return -1;
  const LFField *field = ops ? ops->cur_field : nullptr;
  if (!field)
    return 0;
  double model_view[16], projection[16];
  if (view->camera == LF_CAMERA_GRID && !lfGridViewSlab(view))
    return -1;
  {
    const LFQuietErrors quiet; // the camera is valid (or refused quietly here)
    if (lfViewCamera(view, model_view, projection) != 0)
      return -1;
  }
  int visible = 0;
  for (int i = 0; i < LF_MAX_SLABS; i++) {
    const LFSlab *slab = field->slab[i];
    if (!slab || !slab->samples || !slab->shared)
      continue;
    LFVertex uv[4], st[4];
    std::memcpy(uv, slab->uv_quad, sizeof uv);
    std::memcpy(st, slab->st_quad, sizeof st);
    LFPolyVertex vertices[2 * LF_POLY_VERTICES];
    int counts[2] = {0, 0};
    int ok;
    {
      const LFQuietErrors quiet; // a draw of the view reports what this finds
      ok = lfSlabIntersecting(uv, st, model_view, projection, vertices, counts);
    }
    if (!ok)
      continue;
    double area = pixelArea(vertices, counts[0], view->width, view->height);
    if (counts[1] > 0)
      area += pixelArea(vertices + counts[0], counts[1], view->width, view->height);
    visible += area >= 0.5;
  }
  return visible;
}
