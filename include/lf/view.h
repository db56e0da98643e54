// One view of the loaded light field without a window: the viewer's pinhole camera
// (lf/camera.h) and draw batch, with the frame handed back in the caller's buffer. For
// programs, bindings and pages that want images rather than a window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lf/camera.h"
#include "lf/focus.h"
#include "lf/lf.h"

// A view as the viewer would draw it; the defaults are the viewer's starting camera.
// With the default focus and aperture and no depth the view is drawn by LF_METHOD_DRAW
// with `filter`; otherwise by LF_METHOD_DRAW_FOCUS (lf/focus.h), which blends as its
// aperture says and takes no filter, with LF_DEPTH_CORRECT and LF_DEPTH_VIEW (lf/depth.h)
// as depth_correct and depth_view say.
struct LFView {
  double eye[3] = {LF_START_OBSERVER[0], LF_START_OBSERVER[1], LF_START_OBSERVER[2]};
  double center[3] = {LF_START_CENTER[0], LF_START_CENTER[1], LF_START_CENTER[2]};
  double fov = LF_START_FOV;     // square field of view, degrees
  int width = 384, height = 384; // frame size in pixels
  int filter = LF_INTERP_UVST;   // LF_INTERP value: 529 none, 530 st, 531 uv, 532 uvst
  bool plane_view = false;       // tint vector-quantised slabs ("Ver Plano")
  double focus = 0;              // focus distance in front of the eye; 0: each slab's ST plane
  double aperture = 0;           // aperture radius in UV sample steps; 0: pinhole
  int aperture_shape = LF_APERTURE_DISC; // LF_APERTURE_DISC or LF_APERTURE_GAUSS
  bool depth_correct = false;            // draw the slabs with depth depth-corrected
  bool depth_view = false;               // draw their disparity in false colour instead
  double depth_lo = 0, depth_hi = 0;     // the depth view's colour range (LF_DEPTH_RANGE);
                                         // lo >= hi: lfDepthRange
  // Off-axis views (lf/camera_path.h): the picture moved this many pixels right and up
  // in the frame, the view's axis then off the frame's middle; and pixels that are square
  // (fov spans the height, the width as many pixels of that size) rather than fov across
  // and up whatever the frame's shape.
  double shift_x = 0, shift_y = 0;
  bool square_pixels = false;
};

// The projection matrix of `view` (16 doubles, row-major): lfCameraProjection of its fov,
// with its square pixels and its shift.
void lfViewProjection(const LFView *view, double m[16]);

// True when `view` is drawn by LF_METHOD_DRAW_FOCUS: a focus distance, an aperture, depth
// correction or the depth view.
bool lfViewUsesFocus(const LFView *view);

// Bytes of the frame of `view`: width x height pixels of 4 bytes; 0 when either side is
// not positive or the frame would be larger than the renderer draws.
size_t lfViewFrameBytes(const LFView *view);

// Draws the current context's slabs as seen from `view` into `frame` (frame_bytes must be
// lfViewFrameBytes(view)): width x height pixels of 4 bytes, row 0 the bottom row, byte 0
// of each pixel 0 and bytes 1..3 the colour (lf/draw.h converts it to RGB rows). Pixels no
// slab covers are 0; with no slab in memory the whole frame is. Writes nothing to standard
// output and keeps the caller's graphics callbacks, plane view and exit-on-failure
// setting. Returns 0; 16..18 for a camera lfCameraModelMatrix cannot orient (reported);
// 1 for a frame size of 0 bytes or a buffer of another size, or a focus or aperture out
// of the ranges of lf/focus.h (reported); else the draw batch's failure status.
int lfRenderView(const LFView *view, uint8_t *frame, size_t frame_bytes);

// The eye of view i of n on the horizontal circle around `center` through `eye`, turning
// as a drag to the right turns the viewer (view 0 is `eye` itself).
void lfOrbitEye(const double eye[3], const double center[3], int i, int n, double out[3]);

// How many of the current context's slabs with samples the view sees part of: slabs whose
// image region of rays crossing both planes (what a draw fills) covers at least about
// one pixel of the frame. 0 when the eye is outside every slab's field of view (a frame
// of that view is all background); -1 for a camera lfCameraValid refuses or a frame size
// of 0 bytes. Draws and reports nothing.
int lfViewVisibleSlabs(const LFView *view);
