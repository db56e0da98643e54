// One view of the loaded light field without a window: the viewer's pinhole camera
// (lf/camera.h), or the camera of a slab's own camera grid, and the draw batch, with the
// frame handed back in the caller's buffer. For programs, bindings and pages that want
// images rather than a window.
//
// Grid views. A slab made from a grid of photographs (the camera-grid importer) is
// sampled at the cameras' positions on its UV plane, one UV sample per camera, and at the
// photographs' pixels on its ST plane. The grid camera at (u, v), in UV sample steps
// (column u, row v; fractions allowed, 0 .. nu - 1 and 0 .. nv - 1 inside the grid), is a
// pinhole at that point of the UV plane whose frame is the ST quad: an off-axis frustum
// looking along the ST plane's normal, with the first and last pixel centres of each row
// and column on the first and last ST samples (column x at s = x (ns - 1) / (width - 1),
// row y from the top at t = y (nt - 1) / (height - 1)), so a frame of ns x nt pixels is
// the slab's own ST pixel grid. At a camera of the grid it is that camera's samples, the
// photograph, byte for byte under the filters that interpolate only in u and v; between
// cameras, the photographs interpolated in that same frame (or depth-corrected, or
// focused, by the focus method). The eye sits 1e-7 UV steps past (u, v) in both
// directions so that the fixed-point coordinates of a camera's own position round to
// that camera; the quad test of an eye on the UV plane allows a millionth of the quad's
// size, so cameras on its corners and edges (as the importer places the grid's outer
// cameras) see every pixel.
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
constexpr int LF_CAMERA_PINHOLE = 0; // the viewer's camera: eye, center, fov
constexpr int LF_CAMERA_GRID = 1;    // a camera of a slab's grid: grid_slab, grid_u, grid_v

struct LFView {
  int camera = LF_CAMERA_PINHOLE;
  int grid_slab = -1;            // LF_CAMERA_GRID: the slab (-1: the lowest-numbered held)
  double grid_u = 0, grid_v = 0; // LF_CAMERA_GRID: camera column and row in UV sample steps
  double eye[3] = {LF_START_OBSERVER[0], LF_START_OBSERVER[1], LF_START_OBSERVER[2]};
  double center[3] = {LF_START_CENTER[0], LF_START_CENTER[1], LF_START_CENTER[2]};
  double fov = LF_START_FOV;       // square field of view, degrees
  int width = 384, height = 384;   // frame size in pixels
  int filter = LF_INTERP_UVST;     // LF_INTERP value: 529 none, 530 st, 531 uv, 532 uvst
  bool plane_view = false;         // tint vector-quantised slabs ("Ver Plano")
  double focus = 0;                // focus distance in front of the eye; 0: each slab's ST plane
  bool focus_by_disparity = false; // focus where the disparity is focus_disparity instead
  double focus_disparity = 0;      // pixels per camera step, positive nearer than the ST
                                   // plane (lfFocusOfDisparity)
  double aperture = 0;             // aperture radius in UV sample steps; 0: pinhole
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

// True when `view` is drawn by LF_METHOD_DRAW_FOCUS: a focus distance or disparity, an
// aperture, depth correction or the depth view.
bool lfViewUsesFocus(const LFView *view);

// The camera of `view` as the draw batch gets it: its model-view and projection matrices
// (16 doubles each, row-major). Returns 0; 16..18 for a pinhole lfCameraModelMatrix cannot
// orient (reported); LF_VIEW_NO_GRID for a grid camera whose slab is not in memory, whose
// planes are degenerate or whose eye would lie on the ST plane, or whose position is not
// finite (reported).
constexpr int LF_VIEW_NO_GRID = 1;
int lfViewCamera(const LFView *view, double model_view[16], double projection[16]);

// The slab a grid camera of `view` looks through (grid_slab, or the lowest-numbered slab
// the current context holds), or null. For a pinhole, null.
const LFSlab *lfGridViewSlab(const LFView *view);

// The ST samples of that slab, ns x nt: the frame size of a grid view in the slab's own
// pixel grid. False, leaving them, when there is no such slab.
bool lfGridViewSize(const LFView *view, int *width, int *height);

// The focus distance (LF_FOCUS, lf/focus.h) of the focal plane at disparity `disparity`
// in the sign of light-field depth benchmarks: pixels (ST samples) per camera (UV) step,
// positive nearer than the ST plane, negative beyond it; the library's own disparity
// (lf/depth.h) is its negative. The plane is taken where the ray through the frame's
// centre crosses the slab seen there (the last in slab order whose planes it crosses
// inside their quads, else the lowest-numbered slab held): the point at that disparity
// on the ray's way from its UV point to its ST point; the distance is that point's depth
// in front of the eye. For a grid camera it is exact: the focal plane parallel to the ST
// plane at that disparity. Returns 0 and sets *distance; 1 after a report when no slab
// is held, the ray misses the slab's planes, or the distance lies outside LF_MIN_FOCUS ..
// LF_MAX_FOCUS (a disparity at or beyond the slab's limit at infinity, or one that puts
// the plane behind the eye); else lfViewCamera's status.
int lfFocusOfDisparity(const LFView *view, double disparity, double *distance);

// Bytes of the frame of `view`: width x height pixels of 4 bytes; 0 when either side is
// not positive or the frame would be larger than the renderer draws.
size_t lfViewFrameBytes(const LFView *view);

// Draws the current context's slabs as seen from `view` into `frame` (frame_bytes must be
// lfViewFrameBytes(view)): width x height pixels of 4 bytes, row 0 the bottom row, byte 0
// of each pixel 0 and bytes 1..3 the colour (lf/draw.h converts it to RGB rows). Pixels no
// slab covers are 0; with no slab in memory the whole frame is. Writes nothing to standard
// output and keeps the process's graphics callbacks, plane view and exit-on-failure
// setting (the batch uses its own), so threads may draw views of their own contexts at
// once. Returns 0; lfViewCamera's status for a camera it cannot make (reported); 1 for a
// frame size of 0 bytes or a buffer of another size, a focus or aperture out of the
// ranges of lf/focus.h, or a focus disparity lfFocusOfDisparity refuses (reported); else
// the draw batch's failure status (LF_STATUS_CANCELLED after lfCancel).
int lfRenderView(const LFView *view, uint8_t *frame, size_t frame_bytes);

// The eye of view i of n on the horizontal circle around `center` through `eye`, turning
// as a drag to the right turns the viewer (view 0 is `eye` itself).
void lfOrbitEye(const double eye[3], const double center[3], int i, int n, double out[3]);

// How many of the current context's slabs with samples the view sees part of: slabs whose
// image region of rays crossing both planes (what a draw fills) covers at least about
// one pixel of the frame. 0 when the eye is outside every slab's field of view (a frame
// of that view is all background); -1 for a camera lfViewCamera refuses or a frame size
// of 0 bytes. Draws and reports nothing.
int lfViewVisibleSlabs(const LFView *view);
