// Views without a window: one draw batch with the view's camera, the frame copied into
// the caller's buffer.
#include "lf/view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lf/base/thread_pool.h"
#include "lf/context_state.h"
#include "lf/depth.h"
#include "lf/draw.h"
#include "lf/render/draw_state.h"

namespace {

// The view of the running batch and where its frame goes, kept with the context for the
// graphics callbacks (which take no user data).
struct ViewCall : LFOpState {
  const LFView *view = nullptr;
  uint8_t *frame = nullptr;
  bool presented = false; // the batch handed its frame over
  double model_view[16], projection[16];
};

void getView(double *model_view, double *projection, int *x, int *y, int *width, int *height) {
  const ViewCall &call = lfOpState<ViewCall>(ops);
  std::memcpy(model_view, call.model_view, sizeof call.model_view);
  std::memcpy(projection, call.projection, sizeof call.projection);
  *x = 0;
  *y = 0;
  *width = call.view->width;
  *height = call.view->height;
}

// The frame copied into the caller's buffer on the drawing threads, a band of rows each (one
// thread alone would make the copy a large part of a frame drawn on several).
struct Copy {
  uint8_t *to;
  const uint8_t *from;
  size_t bytes;
};

void copyPart(int part, int parts, void *user) {
  const Copy &c = *static_cast<const Copy *>(user);
  const size_t step = (c.bytes / size_t(parts) + 63) & ~size_t(63);
  const size_t begin = std::min(c.bytes, size_t(part) * step);
  const size_t end = std::min(c.bytes, begin + step);
  std::memcpy(c.to + begin, c.from + begin, end - begin);
}

void presentFrame(int, int, int width, int height, int, int, uint8_t *frame) {
  ViewCall &call = lfOpState<ViewCall>(ops);
  Copy copy{call.frame, frame, size_t(width) * size_t(height) * LF_PIXEL_BYTES};
  constexpr size_t kParallelCopyBytes = size_t(1) << 20;
  const int parts = copy.bytes < kParallelCopyBytes ? 1 : lfRenderThreads();
  lfRunParts(parts, copyPart, &copy);
  call.presented = true;
}

LFGraphicsCallbacks g_callbacks = {getView, presentFrame};

// The batch's own callbacks and plane view for its lifetime (the process's stay as they
// are, for other threads' batches).
struct OwnDrawSettings {
  OwnDrawSettings(bool plane_view) : state(lfState(ops)) {
    state.graphics = &g_callbacks;
    state.plane_view = plane_view ? 1 : 0;
  }
  ~OwnDrawSettings() {
    state.graphics = nullptr;
    state.plane_view = -1;
  }
  LFContextState &state;
};

} // namespace

int lfRenderView(const LFView *view, uint8_t *frame, size_t frame_bytes) {
  const size_t bytes = lfViewFrameBytes(view);
  if (bytes == 0 || frame_bytes != bytes || !frame) {
    lfError("lfRenderView: a %d x %d view needs a frame of %zu bytes, not %zu\n", view->width,
            view->height, bytes, frame_bytes);
    return 1;
  }
  if (!lfFocusInRange(view->focus) || !lfApertureInRange(view->aperture) ||
      (view->aperture_shape != LF_APERTURE_DISC && view->aperture_shape != LF_APERTURE_GAUSS)) {
    lfError("lfRenderView: focus %g, aperture %g and shape %d are not a focus of 0 or %g to %g, "
            "a radius of 0 to %g and LF_APERTURE_DISC or LF_APERTURE_GAUSS\n",
            view->focus, view->aperture, view->aperture_shape, LF_MIN_FOCUS, LF_MAX_FOCUS,
            LF_MAX_APERTURE);
    return 1;
  }
  // Without a context there is nothing to draw (nor a grid to take a camera from).
  double model_view[16], projection[16];
  if (view->camera != LF_CAMERA_GRID || ops)
    if (int status = lfViewCamera(view, model_view, projection))
      return status;
  double focus = view->focus;
  if (ops && view->focus_by_disparity)
    if (int status = lfFocusOfDisparity(view, view->focus_disparity, &focus))
      return status;
  if (!ops) {
    std::memset(frame, 0, bytes);
    return 0;
  }
  ViewCall &call = lfOpState<ViewCall>(ops);
  std::memcpy(call.model_view, model_view, sizeof model_view);
  std::memcpy(call.projection, projection, sizeof projection);
  call.view = view;
  call.frame = frame;
  call.presented = false;
  const double attrs[] = {double(LF_INTERP), double(view->filter), LF_ATTR_END};
  const double focus_attrs[] = {double(LF_FOCUS),
                                focus,
                                double(LF_APERTURE),
                                view->aperture,
                                double(LF_APERTURE_SHAPE),
                                double(view->aperture_shape),
                                double(LF_DEPTH_CORRECT),
                                view->depth_correct ? 1.0 : 0.0,
                                double(LF_DEPTH_VIEW),
                                view->depth_view ? 1.0 : 0.0,
                                view->depth_lo < view->depth_hi ? double(LF_DEPTH_RANGE)
                                                                : LF_ATTR_END,
                                view->depth_lo,
                                view->depth_hi,
                                LF_ATTR_END};
  int status;
  {
    const OwnDrawSettings own(view->plane_view);
    const int banner = lfSetDrawBanner(0);
    lfBegin(LF_ALL_SLABS, nullptr);
    if (lfViewUsesFocus(view))
      lfDraw(LF_METHOD_DRAW_FOCUS, focus_attrs, nullptr);
    else
      lfDraw(LF_METHOD_DRAW, attrs, nullptr);
    status = lfEndStatus();
    if (!call.presented) // no slab in memory to draw: nothing was presented
      std::memset(frame, 0, bytes);
    lfSetDrawBanner(banner);
  }
  call.view = nullptr;
  call.frame = nullptr;
  return status;
}
