// Frame presentation: the renderer's frame becomes a 24-bit bottom-up bitmap in
// present_buffer, shown stretched over the rendering area.
#pragma once

#include <cstdint>

#include "app/platform.h"

constexpr int PRESENT_BUFFER_BYTES = 1024 * 1024 * 3;

extern uint8_t present_buffer[PRESENT_BUFFER_BYTES];
extern ViewerBitmapHeader present_header; // all zero until the first frame

// Bytes of one bitmap row of `width` pixels: 3 bytes a pixel, padded to a multiple of 4.
int viewerPresentStride(int width);

// The present_frame callback. Converts the width x height frame of 4-byte pixels (row 0
// at the bottom) into present_buffer, frame bytes 1, 2, 3 becoming red, green, blue, and
// shows it. A frame that would not fit present_buffer, or whose size is not positive, is
// not converted and nothing is shown.
void viewerPresentFrame(int x, int y, int width, int height, int reserved0, int reserved1,
                        uint8_t *frame);

// Shows present_buffer as present_header describes it, stretched over the rendering
// area; does nothing before the first frame or without a window.
void representLastFrame();
