// The renderer's state in the library context: the frame and span buffers, the pixel
// mapping of the viewport, and the application's graphics callbacks.
//
// The frame is view_width x view_height pixels of 4 bytes, row 0 (the bottom row)
// first, no padding; byte 0 of every pixel stays 0, bytes 1..3 hold the colour.
#pragma once

#include <cstdint>

#include "lf/draw.h" // LF_PIXEL_BYTES
#include "lf/lf.h"

// Sample coordinates of one pixel: fixed point with `frac` fraction bits (6), the
// integer part the sample index. 32 bits wide so that every sample count the loader
// accepts (up to 65536 per axis) has exact coordinates.
struct LFSpanCoord {
  int32_t u, v, s, t;
};

// Largest frame the renderer sets up, in bytes (the frame size is an int).
constexpr int64_t LF_MAX_FRAME_BYTES = 0x7fffffff;

namespace lf {

// Stores the viewport and its pixel mapping, and (re)allocates the frame
// (width x pixel_size x height bytes, contents undefined) and the span buffer
// (width LFSpanCoord entries) of the context's draw state when their byte sizes change.
// Returns false, with nothing changed, when width or height is not positive or the
// frame would exceed LF_MAX_FRAME_BYTES.
bool setupFrame(int x, int y, int width, int height);

// Sets every byte of the frame to zero.
void clearFrame();

} // namespace lf
