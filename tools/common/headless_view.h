// Rendering views of the loaded light field without a window, for the tools: the
// library's view call (lf/view.h) with the frame in a vector.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lf/view.h"

using HeadlessView = LFView;

// Draws the current context's slabs from the view (lfRenderView). On success returns 0
// and fills `frame` with the frame buffer as presented (width x height pixels of 4 bytes,
// row 0 the bottom row). Otherwise returns lfRenderView's failure status after its report.
int headlessRender(const HeadlessView &view, std::vector<uint8_t> *frame);

// The frame as RGB rows, top row first: bytes 1, 2, 3 of every pixel.
std::vector<uint8_t> frameToRGB(const std::vector<uint8_t> &frame, int width, int height);

// "NAME.png" -> "NAME-007.png" for view 7 (the suffix goes before the last extension).
std::string numberedPath(const std::string &path, int i);
