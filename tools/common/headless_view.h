// Rendering views of the loaded light field without a window: the viewer's camera
// model and draw batch, with the frame kept in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lf/camera.h"
#include "lf/lf.h"

// One view, as the viewer would draw it.
struct HeadlessView {
  double eye[3] = {LF_START_OBSERVER[0], LF_START_OBSERVER[1], LF_START_OBSERVER[2]};
  double center[3] = {LF_START_CENTER[0], LF_START_CENTER[1], LF_START_CENTER[2]};
  double fov = LF_START_FOV;     // square field of view, degrees
  int width = 384, height = 384; // frame size in pixels
  int filter = LF_INTERP_UVST;   // LF_INTERP value: 529 none, 530 st, 531 uv, 532 uvst
  bool plane_view = false;       // tint vector-quantised slabs
};

// Draws the current context's slabs from the view. On success returns 0 and fills
// `frame` with the frame buffer as presented (width x height pixels of 4 bytes, row 0 the
// bottom row). Otherwise returns the failure status after the library's report: 16..18
// for a camera that cannot be oriented, the draw batch's status otherwise. The library's
// messages on standard error pass through; nothing is written to standard output.
int headlessRender(const HeadlessView &view, std::vector<uint8_t> *frame);

// The frame as RGB rows, top row first: bytes 1, 2, 3 of every pixel.
std::vector<uint8_t> frameToRGB(const std::vector<uint8_t> &frame, int width, int height);

// The viewer's orbit: the eye of view i of n on the horizontal circle around `center`
// through `eye`, turning as a drag to the right does (view 0 is `eye`).
void orbitEye(const double eye[3], const double center[3], int i, int n, double out[3]);

// "NAME.png" -> "NAME-007.png" for view 7 (the suffix goes before the last extension).
std::string numberedPath(const std::string &path, int i);
